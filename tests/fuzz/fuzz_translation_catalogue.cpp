// Language files as the program reads them at start-up: any bytes, any line lengths, quotes and
// escapes anywhere. Every text that comes out is what Translate gives for its key.
#include "fuzz_support.h"
#include "i18n/translation_catalogue.h"

using namespace vla;

namespace {
fuzz::MemoryFile g_file;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_file.write(data, size)) return 0;
  i18n::TranslationCatalogue catalogue;
  VLA_FUZZ_REQUIRE(catalogue.Load(g_file.path()));
  for (const auto& [key, text] : catalogue.Entries()) {
    if (!key.empty() && !text.empty()) VLA_FUZZ_REQUIRE(catalogue.Translate(key) == text);
  }
  VLA_FUZZ_REQUIRE(catalogue.Translate(u"").empty());
  catalogue.Translate(static_cast<const char16_t*>(nullptr));
  return 0;
}
