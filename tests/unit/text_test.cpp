// The text layer: bounded conversions at their edges, named code pages configured by environment,
// replacement of invalid input, and the leading-number parsers.
#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/parse.h"

namespace {

using vla::platform::CharsetOf;
using vla::platform::CodePage;
using vla::platform::LeadingDouble;
using vla::platform::LeadingInt;
using vla::platform::NarrowFieldToWide;
using vla::platform::NarrowToWide;
using vla::platform::NarrowToWideString;
using vla::platform::U16;
using vla::platform::Utf16ToUtf8;
using vla::platform::Utf8ToUtf16;
using vla::platform::WideToNarrow;
using vla::platform::WideToNarrowString;

// Maps each code page to the environment variable that configures its charset. CharsetOf reads the
// setting back.
const char* EnvOf(CodePage cp) {
  switch (cp) {
    case CodePage::Oem:
      return "VLA_CODEPAGE_OEM";
    case CodePage::Ansi:
      return "VLA_CODEPAGE_ANSI";
    case CodePage::System:
      return "VLA_CODEPAGE_SYSTEM";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}

// Sets one code page's charset for the life of the object and restores the previous value.
class ScopedCodePage {
 public:
  ScopedCodePage(CodePage cp, const char* charset) : name_(EnvOf(cp)) {
    // The value is copied because the pointer that getenv returns may be invalidated by the setenv
    // below.
    if (const char* old = std::getenv(name_)) old_ = old;
    // A null charset removes the variable, which leaves the code page at its default.
    if (charset) {
      setenv(name_, charset, 1);
    } else {
      unsetenv(name_);
    }
  }
  // Puts back the earlier value, or removes the variable if there was none before.
  ~ScopedCodePage() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copies are not allowed, because two objects restoring the same variable would undo each
  // other's setting.
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Tests whether iconv can convert from UTF-16LE to the charset. A missing charset makes iconv_open
// return (iconv_t)-1, and such cases are skipped instead of failing.
bool CharsetAvailable(const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Each member clears one variable on construction and restores it on destruction. As a result,
// settings made by one test never leak into the next.
class TextTest : public ::testing::Test {
 protected:
  // Every test starts from the default: all code pages UTF-8.
  ScopedCodePage oem_{CodePage::Oem, nullptr};
  ScopedCodePage ansi_{CodePage::Ansi, nullptr};
  ScopedCodePage system_{CodePage::System, nullptr};
};

// --- UTF-16 -> narrow, bounded ---------------------------------------------------------------

struct NarrowCase {
  const char* name;
  const char* charset;  // nullptr: UTF-8 by default
  std::u16string text;
  // The buffer size passed in, counting the terminator.
  std::size_t size;
  // The returned byte count without the terminator, or -1 when the text cannot be converted.
  int result;
  std::string expected;  // the bytes before the terminator
};

class WideToNarrowBounds : public TextTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(WideToNarrowBounds, CopiesWholeCharactersWithinTheBuffer) {
  const NarrowCase& c = GetParam();
  if (c.charset && !CharsetAvailable(c.charset)) GTEST_SKIP() << c.charset << " not installed";
  // WideToNarrow converts to the OEM code page by default, so the case's charset is applied there.
  ScopedCodePage cp(CodePage::Oem, c.charset);
  // A larger array filled with a guard byte: nothing at or beyond `size` may change.
  char buffer[64];
  // Guard bytes: after the call, any 0x7F at or past `size` shows the function stayed within the
  // buffer.
  std::memset(buffer, 0x7F, sizeof buffer);
  ASSERT_LE(c.size, sizeof buffer);
  EXPECT_EQ(WideToNarrow(c.text, buffer, c.size), c.result);
  // std::string(buffer) stops at the first NUL, so this also checks that a terminator was written
  // within `size`.
  EXPECT_EQ(std::string(buffer), c.expected);
  for (std::size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideToNarrowBounds,
    ::testing::Values(
        NarrowCase{"ExactlyBigEnough", nullptr, u"192.168.1.10", 13, 12, "192.168.1.10"},
        NarrowCase{"OneByteShort", nullptr, u"192.168.1.10", 12, 11, "192.168.1.1"},
        NarrowCase{"OnlyTheTerminator", nullptr, u"abc", 1, 0, ""},
        NarrowCase{"Empty", nullptr, u"", 4, 0, ""},
        NarrowCase{"TwoByteCharFits", nullptr, u"a\u00e9", 4, 3, "a\xc3\xa9"},
        NarrowCase{"TwoByteCharStraddles", nullptr, u"a\u00e9", 3, 1, "a"},
        NarrowCase{"ThreeByteCharStraddlesByOne", nullptr, u"a\u20ac", 4, 1, "a"},
        NarrowCase{"ThreeByteCharStraddlesByTwo", nullptr, u"a\u20acb", 3, 1, "a"},
        NarrowCase{"SurrogatePairFits", nullptr, u"x\U0001F600", 6, 5, "x\xf0\x9f\x98\x80"},
        NarrowCase{"SurrogatePairStraddles", nullptr, u"x\U0001F600", 5, 1, "x"},
        NarrowCase{"UnpairedHighSurrogate", nullptr, std::u16string(u"ab") + char16_t(0xD800), 8, -1, ""},
        NarrowCase{"UnpairedLowSurrogate", nullptr, std::u16string(1, char16_t(0xDC00)) + u"ab", 8, -1, ""},
        NarrowCase{"FailureBeyondTheCutStillFails", nullptr, std::u16string(u"abcdef") + char16_t(0xD800), 3,
                   -1, ""},
        NarrowCase{"Cp1252SingleByte", "CP1252", u"caf\u00e9", 5, 4, "caf\xe9"},
        NarrowCase{"Cp1252OneShort", "CP1252", u"caf\u00e9", 4, 3, "caf"},
        NarrowCase{"Cp1252LacksTheCharacter", "CP1252", u"a\u4e2d", 8, -1, ""},
        NarrowCase{"Cp866Cyrillic", "CP866", u"\u041f\u0440", 3, 2, "\x8f\xe0"},
        NarrowCase{"GbkDoubleByteFits", "GBK", u"\u4e2d\u6587", 5, 4, "\xd6\xd0\xce\xc4"},
        NarrowCase{"GbkDoubleByteStraddles", "GBK", u"\u4e2d\u6587", 4, 2, "\xd6\xd0"},
        NarrowCase{"GbkFirstCharStraddles", "GBK", u"\u4e2d", 2, 0, ""}),
    [](const ::testing::TestParamInfo<NarrowCase>& p) { return std::string(p.param.name); });

TEST_F(TextTest, WideToNarrowRefusesNoRoomWithoutWriting) {
  char buffer[4] = {'x', 'y', 'z', '\0'};
  // A size of 0 returns -1 and leaves the buffer as it was.
  EXPECT_EQ(WideToNarrow(u"abc", buffer, 0), -1);
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(WideToNarrow(u"abc", nullptr, 8), -1);
}

TEST_F(TextTest, WideToNarrowArrayOverloadTakesTheArraySize) {
  char field[4];
  // The array form takes its size from field[4], so only 3 bytes and the terminator fit.
  EXPECT_EQ(WideToNarrow(u"10.0.0.1", field), 3);
  EXPECT_STREQ(field, "10.");
}

TEST_F(TextTest, CodePagesAreConfiguredIndependently) {
  if (!CharsetAvailable("CP1252")) GTEST_SKIP() << "CP1252 not installed";
  // Only the ANSI variable is set, so the other two code pages must stay at UTF-8.
  ScopedCodePage ansi(CodePage::Ansi, "CP1252");
  EXPECT_EQ(CharsetOf(CodePage::Ansi), "CP1252");
  EXPECT_EQ(CharsetOf(CodePage::Oem), "UTF-8");
  EXPECT_EQ(CharsetOf(CodePage::System), "UTF-8");
  EXPECT_EQ(WideToNarrowString(u"\u00e9", CodePage::Ansi), "\xe9");
  EXPECT_EQ(WideToNarrowString(u"\u00e9", CodePage::Oem), "\xc3\xa9");
  EXPECT_EQ(WideToNarrowString(u"\u00e9"), "\xc3\xa9");  // OEM is the default code page
  EXPECT_EQ(NarrowToWideString("\xe9", CodePage::Ansi), u"\u00e9");
  // Under the System code page the byte 0xE9 on its own is invalid UTF-8, so it decodes to U+FFFD.
  EXPECT_EQ(NarrowToWideString("\xe9", CodePage::System), u"\ufffd");
}

TEST_F(TextTest, WideToNarrowStringIsUnboundedAndEmptyOnFailure) {
  const std::u16string long_text(1000, u'\u00e9');
  // Each é becomes two UTF-8 bytes, giving 2000 bytes, more than any fixed buffer in these tests
  // holds.
  EXPECT_EQ(WideToNarrowString(long_text).size(), 2000u);
  // A lone high surrogate makes the string form return an empty string, where the bounded form
  // returns -1.
  EXPECT_EQ(WideToNarrowString(std::u16string(1, char16_t(0xDBFF))), "");
}

// --- narrow -> UTF-16 -------------------------------------------------------------------------

struct WideCase {
  const char* name;
  // A null charset means the default, UTF-8.
  const char* charset;
  std::string bytes;
  std::u16string expected;
};

class NarrowToWideDecoding : public TextTest, public ::testing::WithParamInterface<WideCase> {};

TEST_P(NarrowToWideDecoding, ReplacesInvalidBytesAndKeepsTheRest) {
  const WideCase& c = GetParam();
  if (c.charset && !CharsetAvailable(c.charset)) GTEST_SKIP() << c.charset << " not installed";
  ScopedCodePage cp(CodePage::System, c.charset);
  EXPECT_EQ(NarrowToWideString(c.bytes), c.expected);
  // The bounded form with ample room gives the same text.
  char16_t buffer[64];
  // The bounded form, given the whole 64-unit array, must produce the same text as the string
  // form.
  ASSERT_TRUE(NarrowToWide(c.bytes.c_str(), buffer, CodePage::System));
  EXPECT_EQ(std::u16string(buffer), c.expected);
}

// Each byte that cannot start or continue a character becomes one U+FFFD, and a sequence cut short
// becomes a single U+FFFD. Overlong forms, encoded surrogates and forms beyond U+10FFFF give one
// U+FFFD per byte. Literals are split wherever a letter follows a \x escape, because otherwise the
// letter would be read as another hex digit of that escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowToWideDecoding,
    ::testing::Values(
        WideCase{"Ascii", nullptr, "00:11:22:AA:bb:cc", u"00:11:22:AA:bb:cc"},
        WideCase{"Utf8", nullptr, "\xe4\xb8\xad caf\xc3\xa9 \xf0\x9f\x98\x80",
                 u"\u4e2d caf\u00e9 \U0001F600"},
        WideCase{"InvalidByteInTheMiddle", nullptr,
                 "a\xff"
                 "b",
                 u"a\ufffd"
                 "b"},
        WideCase{"LoneContinuationByte", nullptr,
                 "a\x80"
                 "b",
                 u"a\ufffd"
                 "b"},
        WideCase{"CutShortAtTheEnd", nullptr, "ab\xe4\xb8", u"ab\ufffd"},
        WideCase{"CutShortBeforeAscii", nullptr,
                 "\xe4\xb8"
                 "a",
                 u"\ufffd"
                 "a"},
        WideCase{"OverlongIsInvalid", nullptr, "\xc0\xaf", u"\ufffd\ufffd"},
        WideCase{"EncodedSurrogateIsInvalid", nullptr, "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
        WideCase{"BeyondUnicodeIsInvalid", nullptr, "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        WideCase{"Cp866", "CP866", "\x8f\xe0\xa8\xa2\xa5\xe2", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        WideCase{"Cp1252", "CP1252", "caf\xe9 \x80", u"caf\u00e9 \u20ac"},
        WideCase{"Cp1252UndefinedByte", "CP1252",
                 "a\x81"
                 "b",
                 u"a\ufffd"
                 "b"},
        WideCase{"Gbk", "GBK", "\xd6\xd0\xce\xc4", u"\u4e2d\u6587"},
        WideCase{"GbkCutShortAtTheEnd", "GBK", "a\xd6", u"a\ufffd"}),
    [](const ::testing::TestParamInfo<WideCase>& p) { return std::string(p.param.name); });

// The capacity counts UTF-16 units, including the terminator: "abcd" needs 5.
TEST_F(TextTest, NarrowToWideIsBoundedByCapacity) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  ASSERT_TRUE(NarrowToWide("abcd", buffer, 5, CodePage::System));  // exactly big enough
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  ASSERT_TRUE(NarrowToWide("abcd", buffer, 4, CodePage::System));  // one unit short
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // The unit past the terminator keeps its fill, so nothing was written beyond the capacity.
  EXPECT_EQ(buffer[4], u'#');
  // A surrogate pair that would straddle the end is left out whole.
  ASSERT_TRUE(NarrowToWide("a\xf0\x9f\x98\x80", buffer, 3, CodePage::System));
  // A surrogate pair takes two units, so "a", the pair and the terminator need 4. With 3 units the
  // pair is left out.
  EXPECT_EQ(std::u16string(buffer), u"a");
  ASSERT_TRUE(NarrowToWide("a\xf0\x9f\x98\x80", buffer, 4, CodePage::System));
  EXPECT_EQ(std::u16string(buffer), u"a\U0001F600");
}

TEST_F(TextTest, ConversionsGiveNothingUsableForNullOrUnknownCharset) {
  char16_t buffer[8] = u"junk";
  // A failed conversion still leaves an empty string in the buffer when there is one.
  EXPECT_FALSE(NarrowToWide(nullptr, buffer, 8, CodePage::System));
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_FALSE(NarrowToWide("abc", nullptr, 8, CodePage::System));
  EXPECT_FALSE(NarrowToWide("abc", buffer, 0, CodePage::System));
  ScopedCodePage bad(CodePage::System, "NO-SUCH-CHARSET-42");
  // The buffer is refilled so that the check below proves this call emptied it.
  std::copy_n(u"junk", 5, buffer);
  EXPECT_FALSE(NarrowToWide("abc", buffer, 8, CodePage::System));
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(NarrowToWideString("abc"), u"");
  // An unknown OEM charset makes WideToNarrow return -1 and leave an empty string.
  ScopedCodePage bad_oem(CodePage::Oem, "NO-SUCH-CHARSET-42");
  char narrow[8] = "junk";
  EXPECT_EQ(WideToNarrow(u"abc", narrow), -1);
  EXPECT_STREQ(narrow, "");
  // The cast picks the const char* overload for the null pointer.
  EXPECT_EQ(NarrowToWideString(static_cast<const char*>(nullptr)), u"");
}

// The field is followed directly by other bytes. A field with no NUL inside must stop at its 8
// bytes and not run on into "XYZ".
TEST_F(TextTest, FieldIsReadUpToItsNulOrItsWidthNeverPast) {
  struct {
    char field[8];
    char after[8];
  } record;
  std::memcpy(record.field, "ABCDEFGH", 8);  // fills its width: no terminator inside
  std::memcpy(record.after, "XYZ\0\0\0\0", 8);
  EXPECT_EQ(NarrowFieldToWide(record.field), u"ABCDEFGH");
  std::memcpy(record.field, "AB\0DEFGH", 8);
  EXPECT_EQ(NarrowFieldToWide(record.field), u"AB");
  // An explicit width of 1 limits the read even though the field holds a longer text.
  EXPECT_EQ(NarrowFieldToWide(record.field, 1), u"A");
  EXPECT_EQ(NarrowFieldToWide(nullptr, 8), u"");
}

TEST_F(TextTest, Utf8HelpersRoundTripAndReplaceUnpairedSurrogates) {
  const std::u16string text = u"Zeb-IPC \u00e2 \u4e2d \U0001F600";
  // Text that contains both a supplementary character and BMP characters must survive the round
  // trip through UTF-8.
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // An unpaired surrogate becomes the UTF-8 bytes of U+FFFD instead of failing.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"),
            "\xef\xbf\xbd"
            "a");
  EXPECT_EQ(U16("NVR"), u"NVR");
  EXPECT_EQ(U16(nullptr), u"");
}

// --- number parsing ------------------------------------------------------------------------

struct IntCase {
  std::u16string text;
  int expected;
};

class LeadingIntCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(LeadingIntCases, ReadsTheLeadingDecimalNumber) {
  EXPECT_EQ(LeadingInt(GetParam().text), GetParam().expected);
}

// Leading whitespace, including \v and \f, is skipped. A single sign is allowed, but only directly
// before the digits. Reading stops at the first non-digit, and text with no digits gives 0. Values
// out of range clamp: "2147483648" gives INT_MAX and "-2147483649" gives INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingIntCases,
    ::testing::Values(IntCase{u"", 0}, IntCase{u"abc", 0}, IntCase{u"8000", 8000}, IntCase{u"  42abc", 42},
                      IntCase{u" \t\r\n\v\f7", 7}, IntCase{u"-17", -17}, IntCase{u"+5", 5},
                      IntCase{u"- 5", 0}, IntCase{u"--5", 0}, IntCase{u"12.9", 12}, IntCase{u"00012", 12},
                      IntCase{u"1 2", 1},
                      IntCase{u"\u0661\u0662", 0},  // digits of another script are not digits
                      IntCase{u"2147483647", INT_MAX}, IntCase{u"2147483648", INT_MAX},
                      IntCase{u"99999999999999999999", INT_MAX}, IntCase{u"-2147483648", INT_MIN},
                      IntCase{u"-2147483649", INT_MIN}, IntCase{u"-99999999999999999999", INT_MIN}));

struct DoubleCase {
  std::u16string text;
  double expected;
};

class LeadingDoubleCases : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(LeadingDoubleCases, ReadsTheLeadingFloatingNumber) {
  EXPECT_DOUBLE_EQ(LeadingDouble(GetParam().text), GetParam().expected);
}

// An exponent without digits is ignored ("1e" gives 1), a comma ends the number, a hex prefix is
// read ("0x10" gives 16), and overflow gives ±HUGE_VAL.
INSTANTIATE_TEST_SUITE_P(Table, LeadingDoubleCases,
                         ::testing::Values(DoubleCase{u"", 0.0}, DoubleCase{u"abc", 0.0},
                                           DoubleCase{u"3.5", 3.5}, DoubleCase{u"  -2.25e2x", -225.0},
                                           DoubleCase{u"+.5", 0.5}, DoubleCase{u"1e", 1.0},
                                           DoubleCase{u"1e+", 1.0}, DoubleCase{u"12,5", 12.0},
                                           DoubleCase{u"1.0.0.9", 1.0}, DoubleCase{u"0x10", 16.0},
                                           DoubleCase{u"7\u00e9", 7.0}, DoubleCase{u"1e999", HUGE_VAL},
                                           DoubleCase{u"-1e999", -HUGE_VAL}));

TEST(LeadingDouble, IgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the string that setlocale returns may be overwritten by the next
  // setlocale call.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_DOUBLE_EQ(LeadingDouble(u"2.5"), 2.5);
  // Under a decimal-comma locale the comma still ends the number, so "2,5" reads as 2.
  EXPECT_DOUBLE_EQ(LeadingDouble(u"2,5"), 2.0);
  // Only EXPECT checks come before this line, so the locale is restored even when one of them
  // fails.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace

namespace vla::platform {
namespace {

// Exactly four dot-separated decimal parts, each at most 255, with nothing before or after. Parts
// may have up to three digits, so "010" passes but "0004" fails. Blanks, signs, a trailing newline
// and fullwidth digits are all rejected.
TEST(IsDottedIPv4, OnlyFourDecimalNumbersUpTo255) {
  const struct {
    const char16_t* text;
    bool dotted;
  } cases[] = {
      {u"127.0.0.1", true},  {u"0.0.0.0", true},   {u"255.255.255.255", true}, {u"10.0.0.010", true},
      {u"", false},          {u"1.2.3", false},    {u"1.2.3.4.", false},       {u"1.2.3.4.5", false},
      {u"256.1.1.1", false}, {u"1..2.3", false},   {u" 1.2.3.4", false},       {u"1.2.3.4 ", false},
      {u"1.2.3.4 x", false}, {u"+1.2.3.4", false}, {u"1.2.3.0004", false},     {u"name with blank", false},
      {u"1.2.3.4\n", false}, {u"１.2.3.4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDottedIPv4(c.text), c.dotted) << c.dotted;
}

}  // namespace
}  // namespace vla::platform
