// Bounded little-endian byte writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vla::wire {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::size_t reserve) { out_.reserve(reserve); }

  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u64(std::uint64_t v);
  void bytes(ByteView v) { out_.insert(out_.end(), v.begin(), v.end()); }
  void raw(const void* data, std::size_t size);
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  // A fixed-width, NUL-padded text field; a longer text is cut at the width.
  void text(std::string_view s, std::size_t width);

  std::size_t size() const { return out_.size(); }
  Bytes& data() { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

// Reads from a view and never past its end. The first short read marks the reader failed; every
// later read then yields zero values, so a decoder can read a whole message and check ok() once.
class ByteReader {
 public:
  explicit ByteReader(ByteView in) : in_(in) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64();
  // n bytes as a view into the input (empty view after a failed read).
  ByteView bytes(std::size_t n);
  // Copies n bytes into out; zero-fills out on a failed read.
  void raw(void* out, std::size_t n);
  // A fixed-width text field: the bytes up to the first NUL or the full width.
  std::string text(std::size_t width);
  void skip(std::size_t n) { (void)bytes(n); }
  ByteView rest();

  bool ok() const { return ok_; }
  std::size_t remaining() const { return ok_ ? in_.size() - pos_ : 0; }
  bool at_end() const { return ok_ && pos_ == in_.size(); }

 private:
  bool take(std::size_t n);

  ByteView in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Text of a fixed-width char field, up to its first NUL or its full width.
template <std::size_t N>
std::string field_text(const char (&field)[N]) {
  std::size_t len = 0;
  while (len < N && field[len] != '\0') ++len;
  return std::string(field, len);
}

// Writes s into a fixed char field, NUL-padded; keeps a terminating NUL (at most N-1 characters).
template <std::size_t N>
void set_field(char (&field)[N], std::string_view s) {
  std::size_t len = s.size() < N - 1 ? s.size() : N - 1;
  for (std::size_t i = 0; i < N; ++i) field[i] = i < len ? s[i] : '\0';
}

// True when the field holds a NUL within its width (a C text).
template <std::size_t N>
bool field_is_c_text(const char (&field)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (field[i] == '\0') return true;
  return false;
}

}  // namespace vla::wire
