/*
 * Little-endian byte serialization. ByteWriter appends integers, raw bytes and fixed-width
 * zero-padded text to a growing buffer. ByteReader walks a view with a cursor and an ok flag that
 * stays false once set. Every read goes through take, so after one short read all later reads
 * return zero or empty, and a caller can read a whole record and check ok() once at the end.
 */
#include "vla/wire/bytes.h"

#include <cstring>

namespace vla::wire {

// Low byte first, so 0x1234 is written as 34 12.
void ByteWriter::u16(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v));
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::raw(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out_.insert(out_.end(), p, p + size);
}

// Cuts s to width or pads with zero bytes; a string exactly width long is written with no
// terminating zero.
void ByteWriter::text(std::string_view s, std::size_t width) {
  std::size_t len = s.size() < width ? s.size() : width;
  out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
  out_.insert(out_.end(), width - len, 0);
}

bool ByteReader::take(std::size_t n) {
  // Compares n with the bytes left instead of computing pos_ + n, which cannot overflow; take only
  // checks and never advances pos_.
  if (!ok_ || n > in_.size() - pos_) {
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t ByteReader::u8() {
  if (!take(1)) return 0;
  return in_[pos_++];
}

std::uint16_t ByteReader::u16() {
  if (!take(2)) return 0;
  std::uint16_t v = static_cast<std::uint16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::uint32_t ByteReader::u32() {
  if (!take(4)) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(in_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
  pos_ += 4;
  return v;
}

std::uint64_t ByteReader::u64() {
  if (!take(8)) return 0;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<std::uint64_t>(in_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
  pos_ += 8;
  return v;
}

ByteView ByteReader::bytes(std::size_t n) {
  if (!take(n)) return {};
  ByteView v = in_.subspan(pos_, n);
  pos_ += n;
  return v;
}

// On a short read, out is filled with zeros instead of being left as it was.
void ByteReader::raw(void* out, std::size_t n) {
  ByteView v = bytes(n);
  if (v.size() == n && n > 0)
    std::memcpy(out, v.data(), n);
  else if (n > 0)
    std::memset(out, 0, n);
}

// Stops at the first zero byte, or takes the whole field if it has none; a short read gives an
// empty view and so an empty string.
std::string ByteReader::text(std::size_t width) {
  ByteView v = bytes(width);
  std::size_t len = 0;
  while (len < v.size() && v[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(v.data()), len);
}

ByteView ByteReader::rest() {
  return bytes(remaining());
}

}  // namespace vla::wire
