// vla-mkimage: makes a firmware image (128-byte header + payload) for the simulated devices.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "vla/wire/crypto.h"
#include "vla/wire/image.h"

namespace {

const char kUsage[] =
    "usage: vla-mkimage --family decoder|recorder|camera|onvif [--model CODE] --version V\n"
    "                   (--payload FILE | --size N) -o OUT\n";

// Prints the message and the offending text, then returns 2, so every caller can exit with return
// fail(...).
int fail(const char* msg, const std::string& what = {}) {
  std::fprintf(stderr, "vla-mkimage: %s%s\n", msg, what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vla::wire;
  ImageHeader header;
  bool have_family = false, have_size = false;
  std::string payload_path, out_path;
  unsigned long long size = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Every option except --help takes the next argument as its value, so an option given last
    // fails here.
    if (i + 1 >= argc) return fail("missing value for ", a);
    std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--family") {
      auto f = image_family_from_name(v);
      if (!f) return fail("unknown family ", v);
      header.family = *f;
      have_family = true;
    } else if (a == "--model") {
      // Base 0 accepts decimal, 0x hex or leading-0 octal, so 26 and 0x1A give the same model
      // code.
      unsigned long m = std::strtoul(v.c_str(), &end, 0);
      if (v.empty() || *end != '\0' || m > 0xFFFFFFFFul) return fail("bad model code ", v);
      header.model_code = static_cast<std::uint32_t>(m);
    } else if (a == "--version") {
      header.version = v;
    } else if (a == "--payload") {
      payload_path = v;
    } else if (a == "--size") {
      size = std::strtoull(v.c_str(), &end, 0);
      // A value starting with '-' is refused outright, since strtoull would accept it and wrap it
      // to a huge number.
      if (v.empty() || *end != '\0' || v[0] == '-') return fail("bad size ", v);
      have_size = true;
    } else if (a == "-o" || a == "--output") {
      out_path = v;
    } else {
      return fail("unknown argument ", a);
    }
  }
  // Needs a family, an output path and exactly one of --payload and --size: the equality holds
  // when both or neither are given.
  if (!have_family || out_path.empty() || payload_path.empty() == !have_size) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<std::uint8_t> payload;
  if (!payload_path.empty()) {
    // Opening at the end makes tellg the file size; seekg(0) then rewinds before the read.
    std::ifstream in(payload_path, std::ios::binary | std::ios::ate);
    if (!in) return fail("cannot read ", payload_path);
    auto end = in.tellg();
    if (end < 0 || static_cast<unsigned long long>(end) > kMaxImagePayload)
      return fail("payload too large or unreadable: ", payload_path);
    payload.resize(static_cast<std::size_t>(end));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size())))
      return fail("cannot read ", payload_path);
  } else {
    if (size == 0 || size > kMaxImagePayload) return fail("size must be 1..268435456");
    payload.resize(size);
    // Deterministic content, so that two images of one size and version are the same bytes.
    std::uint32_t x = 0x9E3779B9u;
    // Each byte is the low byte of a 32-bit shift-and-xor sequence from a fixed start, so the
    // content depends only on the size.
    for (auto& b : payload) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
  }
  header.payload_length = payload.size();
  header.sha256 = sha256(payload);
  // Returns nothing when the header is invalid, for example when the version is empty or too long.
  auto bytes = encode_image_header(header);
  if (!bytes) return fail("invalid header (version must be 1..31 printable characters, payload 1..256 MiB)");
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  // Closing flushes the stream before the check, so a failed write or flush also shows in out's
  // state.
  out.close();
  if (!out) return fail("cannot write ", out_path);
  std::printf("%s: family=%s model=%u version=%s payload=%zu\n", out_path.c_str(),
              image_family_name(header.family), header.model_code, header.version.c_str(), payload.size());
  return 0;
}
