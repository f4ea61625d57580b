// The translation catalogue's file rules, each shown by a small language file, Translate's
// fallbacks, and DecodeUtf8 at its edges (run it under ASan: inputs sit in exact-size buffers).
#include "i18n/translation_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace {

using vla::i18n::DecodeUtf8;
using vla::i18n::TranslationCatalogue;
using vla::platform::Utf8ToUtf16;

// Makes a fresh directory under the system temp directory for one test and removes it, with
// everything in it, when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern lives in a
    // std::string whose data() is writable. If it fails, path_ stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "vla-i18n-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload of remove_all reports failure through ec and does not throw, so the
    // destructor cannot throw.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted so that two objects never own, and remove, the same directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes the bytes exactly as given (no newline translation) and returns the UTF-16 path.
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = path_ / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function with a value. A
    // failed open is recorded and the path is still returned, so the caller's Load meets a file
    // that does not exist.
    EXPECT_NE(f, nullptr) << p;
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    // Returned as UTF-16 because the catalogue's Load takes a UTF-16 path.
    return Utf8ToUtf16(p.string());
  }
  // Gives a path in the directory without creating the file, for loading a file that is not there.
  std::u16string PathOf(const std::string& name) const { return Utf8ToUtf16((path_ / name).string()); }

 private:
  std::filesystem::path path_;
};

std::string Units(const std::u16string& s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// --- the file rules ---------------------------------------------------------------------------

struct FileCase {
  // Becomes the gtest parameter name through the lambda below, so it must stay a valid test-name
  // identifier and be unique within the suite.
  const char* name;
  std::string file;
  // key -> what Translate gives for it
  std::vector<std::pair<std::u16string, std::u16string>> expect;
};

// The fixture gives each parameter its own TempDir, so every case can write the same file name
// "case.po".
class CatalogueFileRules : public ::testing::TestWithParam<FileCase> {
 protected:
  TempDir dir_;
};

TEST_P(CatalogueFileRules, TranslateGivesWhatTheFileSays) {
  const FileCase& c = GetParam();
  TranslationCatalogue catalogue;
  // Load's result is not checked. Each case judges the file only through what Translate returns.
  catalogue.Load(dir_.Write("case.po", c.file));
  for (const auto& [key, text] : c.expect) {
    EXPECT_EQ(Units(catalogue.Translate(key)), Units(text)) << "key " << Units(key);
  }
}

// 290 'a's. With the eight bytes of `msgstr "` before them and a quote and a line feed after them,
// the physical line is 300 bytes long.
const std::string k300 = std::string(290, 'a');

// Worked lengths for the cut cases. A 256-byte cut leaves 256 − 8 = 248 'a's after `msgstr "`, and
// 256 − 7 = 249 'k's after `msgid "`. With 247 'a's, the 0xC3 lead is the last byte kept, and it
// decodes alone as (0xC3 & 0x1F) << 6 = U+00C0. "# " plus 1021 'x's fills 1023 bytes, so `msgstr`
// starts the next piece. "# " plus 1020 'x's plus CR also fills 1023 bytes, leaving the LF for the
// next piece.
INSTANTIATE_TEST_SUITE_P(
    Rules, CatalogueFileRules,
    ::testing::Values(
        FileCase{"PlainEntries",
                 "msgid \"Close\"\nmsgstr \"Schlie\xc3\x9f"
                 "en\"\nmsgid \"Error\"\nmsgstr \"\xe9\x94\x99\xe8\xaf\xaf\"\n",
                 {{u"Close", u"Schlie\u00dfen"}, {u"Error", u"\u9519\u8bef"}, {u"Other", u"Other"}}},
        FileCase{"EmptyTextFallsBackToTheKey", "msgid \"Close\"\nmsgstr \"\"\n", {{u"Close", u"Close"}}},
        FileCase{"KeysAreCaseSensitive",
                 "msgid \"Close\"\nmsgstr \"Shut\"\n",
                 {{u"close", u"close"}, {u"Close ", u"Close "}, {u"Close", u"Shut"}}},
        FileCase{"CrLfLineEndsAreTextMode", "msgid \"A\"\r\nmsgstr \"B\"\r\n", {{u"A", u"B"}}},
        FileCase{"CrLfWithoutClosingQuoteKeepsOnlyTheLf", "msgid \"A\"\r\nmsgstr \"B\r\n", {{u"A", u"B\n"}}},
        FileCase{"LoneCrIsKept", "msgid \"A\"\nmsgstr \"x\ry\"\n", {{u"A", u"x\ry"}}},
        FileCase{"CrCrLfKeepsTheFirstCr", "msgid \"A\"\nmsgstr \"x\r\r\n", {{u"A", u"x\r\n"}}},
        FileCase{"NoLineFeedAtTheEnd", "msgid \"A\"\nmsgstr \"B\"", {{u"A", u"B"}}},
        FileCase{"LineBreakEscapeInTheMiddle", "msgid \"A\"\nmsgstr \"A\\r\\nB\"\n", {{u"A", u"A\r\nB"}}},
        FileCase{"LineBreakEscapeAtTheStartAndTwice",
                 "msgid \"A\"\nmsgstr \"\\r\\nB\\r\\n\\r\\nC\"\n",
                 {{u"A", u"\r\nB\r\n\r\nC"}}},
        FileCase{"OtherEscapesStayLiteral",
                 "msgid \"A\"\nmsgstr \"1\\n2\\t3\\\\4\\r5\\\"6\"\n",
                 {{u"A", u"1\\n2\\t3\\\\4\\r5\\\"6"}}},
        FileCase{"EscapesInKeysStayLiteral",
                 "msgid \"K\\r\\nL\"\nmsgstr \"v\"\n",
                 {{u"K\\r\\nL", u"v"}, {u"K\r\nL", u"K\r\nL"}}},
        FileCase{"TheLastQuoteEndsTheString",
                 "msgid \"say \"hi\"\"\nmsgstr \"a \"b\" c\" # note\n",
                 {{u"say \"hi\"", u"a \"b\" c"}}},
        FileCase{"OnlyTheOpeningQuoteTakesTheRestWithTheLineFeed",
                 "msgid \"Key\nmsgstr \"Text\n",
                 {{u"Key\n", u"Text\n"}, {u"Key", u"Key"}}},
        FileCase{"WrongMsgidPrefixesAreIgnored",
                 "msgid \"K\"\nmsgstr \"one\"\nmsgid  \"X\"\nmsgstr \"two\"\nMSGID \"Y\"\nmsgstr "
                 "\"three\"\n msgid \"Z\"\nmsgstr \"four\"\nmsgid\t\"W\"\nmsgstr \"five\"\n",
                 {{u"K", u"five"}, {u"X", u"X"}, {u"Y", u"Y"}, {u"Z", u"Z"}, {u"W", u"W"}}},
        FileCase{"WrongMsgstrPrefixesAreIgnored",
                 "msgid \"K\"\nmsgstr \"v\"\nmsgstr  \"w\"\nMSGSTR \"x\"\n msgstr \"y\"\nmsgstr\"z\"\n",
                 {{u"K", u"v"}}},
        FileCase{"OtherLinesAreIgnored",
                 "# comment\n\nmsgid \"K\"\n#, flag\nmsgctxt \"c\"\nmsgstr \"v\"\n\"continued\"\n",
                 {{u"K", u"v"}}},
        FileCase{
            "TheLaterTextWins", "msgid \"K\"\nmsgstr \"1\"\nmsgid \"K\"\nmsgstr \"2\"\n", {{u"K", u"2"}}},
        FileCase{"TwoMsgstrAfterOneMsgid", "msgid \"K\"\nmsgstr \"1\"\nmsgstr \"2\"\n", {{u"K", u"2"}}},
        FileCase{"TheKeyCarriesOver", "msgid \"K\"\n\n# gap\nmsgstr \"v\"\n", {{u"K", u"v"}}},
        FileCase{"MsgstrBeforeAnyMsgidChangesNothingVisible",
                 "msgstr \"orphan\"\nmsgid \"K\"\nmsgstr \"v\"\n",
                 {{u"", u""}, {u"K", u"v"}, {u"orphan", u"orphan"}}},
        FileCase{
            "GettextHeaderIsHarmless",
            "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"K\"\nmsgstr "
            "\"v\"\n",
            {{u"K", u"v"},
             {u"Content-Type: text/plain; charset=UTF-8\\n", u"Content-Type: text/plain; charset=UTF-8\\n"}}},
        FileCase{"ByteOrderMarkSpoilsTheFirstLine",
                 "\xef\xbb\xbfmsgid \"A\"\nmsgstr \"B\"\nmsgid \"C\"\nmsgstr \"D\"\n",
                 {{u"A", u"A"}, {u"\ufeffA", u"\ufeffA"}, {u"C", u"D"}}},
        FileCase{"LongLineIsCutAt256Bytes",
                 "msgid \"K\"\nmsgstr \"" + k300 + "\"\n",
                 {{u"K", std::u16string(248, u'a')}}},
        FileCase{"LongLineEndsAtTheLastQuoteBeforeTheCut",
                 "msgid \"K\"\nmsgstr \"" + std::string(100, 'a') + "\"" + std::string(190, 'b') + "\"\n",
                 {{u"K", std::u16string(100, u'a')}}},
        FileCase{"LongKeyIsCutAt256Bytes",
                 "msgid \"" + std::string(260, 'k') + "\"\nmsgstr \"v\"\n",
                 {{std::u16string(249, u'k'), u"v"}}},
        FileCase{"AMultiByteCharacterCutByTheLimit",
                 // byte 255 starts a two-byte character whose second byte is cut off
                 "msgid \"K\"\nmsgstr \"" + std::string(247, 'a') + "\xc3\xa9\"\n",
                 {{u"K", std::u16string(247, u'a') + u"\u00c0"}}},
        FileCase{"ALineOver1023BytesArrivesInPieces",
                 // the first 1023 bytes are a comment; the rest of the physical line is its own piece
                 "msgid \"K\"\n# " + std::string(1021, 'x') + "msgstr \"Tail\"\n",
                 {{u"K", u"Tail"}}},
        FileCase{"CrLfAtThePieceLimit",
                 "msgid \"K\"\n# " + std::string(1020, 'x') + "\r\nmsgstr \"v\"\n",
                 {{u"K", u"v"}}}),
    [](const ::testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

// Load replaces the catalogue and does not merge into it. X disappears after the second file, and
// a missing file leaves no entries at all.
TEST(Catalogue, LoadReplacesTheContentAndAMissingFileEmptiesIt) {
  TempDir dir;
  TranslationCatalogue catalogue;
  catalogue.Load(dir.Write("a.po", "msgid \"X\"\nmsgstr \"x\"\nmsgid \"Y\"\nmsgstr \"y\"\n"));
  EXPECT_EQ(catalogue.Translate(u"X"), u"x");
  catalogue.Load(dir.Write("b.po", "msgid \"Y\"\nmsgstr \"why\"\n"));
  EXPECT_EQ(catalogue.Translate(u"X"), u"X");
  EXPECT_EQ(catalogue.Translate(u"Y"), u"why");
  catalogue.Load(dir.PathOf("missing.po"));
  EXPECT_EQ(catalogue.size(), 0u);
  EXPECT_EQ(catalogue.Translate(u"Y"), u"Y");
}

// The empty key is stored as an entry, but Translate answers empty for a null, empty or default
// string_view key without using that entry.
TEST(Catalogue, NullAndEmptyKeysGiveEmptyTextEvenWithAnEntryForTheEmptyKey) {
  TempDir dir;
  TranslationCatalogue catalogue;
  catalogue.Load(dir.Write("e.po", "msgid \"\"\nmsgstr \"not for you\"\n"));
  ASSERT_EQ(catalogue.Entries().count(u""), 1u);
  EXPECT_EQ(catalogue.Entries().at(u""), u"not for you");
  // The cast selects the const char16_t* overload. Together with the two lines below, it covers
  // each way of passing a key.
  EXPECT_EQ(catalogue.Translate(static_cast<const char16_t*>(nullptr)), u"");
  EXPECT_EQ(catalogue.Translate(u""), u"");
  EXPECT_EQ(catalogue.Translate(std::u16string_view()), u"");
}

// Uses the process-wide catalogue. Until LoadProcessCatalogue runs, keys come back unchanged.
// "{0}" in the text stays literal, so Translate substitutes nothing.
TEST(Catalogue, TheProcessCatalogueGivesKeysUntilLoaded) {
  TempDir dir;
  EXPECT_EQ(vla::i18n::Translate(u"WindowTitle"), u"WindowTitle");
  EXPECT_EQ(vla::i18n::Translate(static_cast<const char16_t*>(nullptr)), u"");
  vla::i18n::LoadProcessCatalogue(dir.Write("p.po", "msgid \"WindowTitle\"\nmsgstr \"VLAssistant {0}\"\n"));
  EXPECT_EQ(vla::i18n::Translate(u"WindowTitle"), u"VLAssistant {0}");
  EXPECT_EQ(vla::i18n::Translate(std::u16string(u"WindowTitle")), u"VLAssistant {0}");
  // The loaded file holds exactly one entry.
  EXPECT_EQ(vla::i18n::ProcessCatalogue().size(), 1u);
}

// --- DecodeUtf8 -----------------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  std::string bytes;  // without the terminator
  std::u16string units;
};

// Has no state of its own. Each parameter brings its bytes and the expected units.
class DecodeUtf8Cases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Cases, DecodesOneUnitPerSequence) {
  const DecodeCase& c = GetParam();
  // An exact-size heap copy: under ASan any read past the terminator is reported.
  auto input = std::make_unique<char[]>(c.bytes.size() + 1);
  // Copies size() + 1 bytes so that the buffer ends with c_str's terminator and has no byte after
  // it.
  std::memcpy(input.get(), c.bytes.c_str(), c.bytes.size() + 1);
  // Starting from "previous" shows that DecodeUtf8 replaces the output rather than appending to
  // it.
  std::u16string out = u"previous";
  // 0 marks a decoded input. The null test below gets -1.
  EXPECT_EQ(DecodeUtf8(input.get(), out), 0);
  EXPECT_EQ(Units(out), Units(c.units));
  // The overload that returns the text must give the same units as the one that fills an
  // out-parameter.
  EXPECT_EQ(Units(DecodeUtf8(input.get())), Units(c.units));
}

// Worked values. A lone 0xE4 gives 4 << 12 = U+4000, because missing continuation bytes count as
// zero when a unit is still produced. 0xC3 0x29 gives 0xC0 | 0x29 = U+00E9, because continuation
// bits are taken without checking their 10 prefix. A five-byte form keeps only the low 16 bits:
// for 0x80 then 'a' 'b' 'c' 'd', (0x22 << 12) + (0x23 << 6) + 0x24 = 0x28E4, and the bits of 'a'
// fall above bit 15.
INSTANTIATE_TEST_SUITE_P(
    Edges, DecodeUtf8Cases,
    ::testing::Values(DecodeCase{"Empty", "", u""}, DecodeCase{"Ascii", "abc", u"abc"},
                      DecodeCase{"TwoBytes", "\xc3\xa9", u"\u00e9"},
                      DecodeCase{"ThreeBytes", "\xe4\xb8\xad\xe6\x96\x87", u"\u4e2d\u6587"},
                      DecodeCase{"FourBytesKeepTheLow16Bits", "\xf0\x9f\x98\x80!",
                                 std::u16string(1, char16_t(0xF600)) + u"!"},
                      DecodeCase{"LoneContinuationSwallowsFourMore",
                                 "\x80"
                                 "abcdX",
                                 std::u16string(1, char16_t(0x28E4)) + u"X"},
                      DecodeCase{"F8LeadsAFiveByteForm", "\xf8\x01\x82\x83\x84Z",
                                 std::u16string(1, char16_t(0x20C4)) + u"Z"},
                      DecodeCase{"ContinuationBytesAreNotValidated", "\xc3\x29", u"\u00e9"},
                      DecodeCase{"OverlongSlash", "\xc0\xaf", u"/"},
                      DecodeCase{"OverlongNulInTheMiddle",
                                 "a\xc0\x80"
                                 "b",
                                 std::u16string(u"a\0b", 3)},
                      DecodeCase{"TwoByteCutShort", "a\xc3", u"a\u00c0"},
                      DecodeCase{"ThreeByteCutShort", "a\xe4\xb8", u"a\u4e00"},
                      DecodeCase{"ThreeByteCutAfterLead", "a\xe4", u"a\u4000"},
                      DecodeCase{"FourByteCutShort", "a\xf0\x9f", u"a\uf000"},
                      DecodeCase{"FiveByteCutShort",
                                 "a\x80"
                                 "bc",
                                 u"a\u3000"},
                      DecodeCase{"FiveByteWithNothingAfterGivesNoUnit", "a\x80", u"a"},
                      DecodeCase{"FiveByteWithOneAfterGivesNoUnit",
                                 "a\xfe"
                                 "b",
                                 u"a"}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

// A null input fails with -1 and still clears the output, so no earlier text survives.
TEST(DecodeUtf8, NullInputGivesMinusOneAndAnEmptyText) {
  std::u16string out = u"previous";
  EXPECT_EQ(DecodeUtf8(nullptr, out), -1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(DecodeUtf8(nullptr), u"");
}

TEST(DecodeUtf8, StopsAtTheFirstNul) {
  // The array literal keeps the embedded NUL. Decoding stops there, so "cd" is never read.
  const char bytes[] = "ab\0cd";
  EXPECT_EQ(DecodeUtf8(bytes), u"ab");
}

}  // namespace
