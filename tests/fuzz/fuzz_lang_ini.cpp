// lang.ini as the program reads it: the first line is the language code (never empty: "en" when
// there is none), and the file names made from it stay names (no line break gets into them).
#include "fuzz_support.h"
#include "i18n/language.h"
#include "platform/text.h"

using namespace vla;

namespace {
fuzz::MemoryFile g_file;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_file.write(data, size)) return 0;
  const std::u16string code = i18n::ReadLanguageCode(g_file.path());
  VLA_FUZZ_REQUIRE(!code.empty());
  VLA_FUZZ_REQUIRE(code.find(u'\n') == std::u16string::npos);
  const std::string path = i18n::LanguageFilePath("/nonexistent-vla-fuzz/", code);
  VLA_FUZZ_REQUIRE(path.rfind("/nonexistent-vla-fuzz/", 0) == 0);
  i18n::LanguageFileCandidates("/nonexistent-vla-fuzz/", code);
  i18n::ConfigLanguageFileFor(code);
  return 0;
}
