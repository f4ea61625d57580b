// The program's own UTF-8 decoder (language files, recorder names): it reads nothing past the
// terminating NUL, whatever lead bytes promise, and gives at most one unit per byte.
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "i18n/translation_catalogue.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy with its terminator: a read past it is reported by AddressSanitizer.
  auto bytes = std::make_unique<char[]>(size + 1);
  std::memcpy(bytes.get(), data, size);
  bytes[size] = '\0';
  std::u16string out;
  VLA_FUZZ_REQUIRE(i18n::DecodeUtf8(bytes.get(), out) == 0);
  VLA_FUZZ_REQUIRE(out.size() <= size);
  VLA_FUZZ_REQUIRE(i18n::DecodeUtf8(bytes.get()) == out);
  return 0;
}
