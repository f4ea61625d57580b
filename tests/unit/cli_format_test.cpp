// vlassistant-cli: its command line and the three output formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/cli_app.h"
#include "app/cli/cli_output.h"

namespace vla::cli {
namespace {

// One row of the ParseCli table: the arguments, whether they must parse, and, only when they do,
// the scope, format and language the global options must end up with; rejected rows leave the last
// three unchecked.
struct ArgsCase {
  std::vector<std::string> args;
  bool ok;
  const char* scope;  // expected scope, nullptr: unset
  OutputFormat format;
  // An empty string stands for no language, because the check compares against
  // language.value_or("").
  const char* language;
};

class ParseCliTest : public testing::TestWithParam<ArgsCase> {};

// A rejected line must have no run function, must exit with kExitUsage and must carry a message in
// err, so the user always learns why.
TEST_P(ParseCliTest, AcceptsWhatIsValidAndExplainsTheRest) {
  const ArgsCase& c = GetParam();
  const ParsedCli parsed = ParseCli(c.args);
  if (!c.ok) {
    EXPECT_FALSE(parsed.run);
    EXPECT_EQ(parsed.exit_code, kExitUsage);
    EXPECT_FALSE(parsed.err.empty());
    return;
  }
  // ASSERT stops the test here, so the checks below never read the options of a line that did not
  // parse; err is printed to show the reason.
  ASSERT_TRUE(parsed.run) << parsed.err;
  EXPECT_EQ(parsed.global.scope.has_value(), c.scope != nullptr);
  if (c.scope != nullptr) {
    EXPECT_EQ(*parsed.global.scope, c.scope);
  }
  EXPECT_EQ(parsed.global.format, c.format);
  EXPECT_EQ(parsed.global.language.value_or(""), c.language);
}

// Options may come before or after the command and in either "--opt value" or "--opt=value" form.
// The rejected rows cover no command, an unknown command, a missing value, an unknown or wrongly
// cased scope, a malformed list (empty, trailing comma, an octet above 255), an unknown format,
// --format given twice, a language shaped like a path, a stray word, a password on the command
// line and an unknown short flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCliTest,
    testing::Values(
        ArgsCase{{"search"}, true, nullptr, OutputFormat::Table, ""},
        ArgsCase{
            {"search", "--scope", "loopback", "--format", "csv"}, true, "loopback", OutputFormat::Csv, ""},
        ArgsCase{
            {"--scope", "loopback", "--format", "json", "search"}, true, "loopback", OutputFormat::Json, ""},
        ArgsCase{{"search", "--format=json", "--lang=zh-cn"}, true, nullptr, OutputFormat::Json, "zh-cn"},
        ArgsCase{{"search", "--scope", "list:127.0.0.2,127.0.0.3"},
                 true,
                 "list:127.0.0.2,127.0.0.3",
                 OutputFormat::Table,
                 ""},
        ArgsCase{{"search", "--scope=lan"}, true, "lan", OutputFormat::Table, ""},
        ArgsCase{{}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"find"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--scope"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--scope", "wan"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--scope", "list:"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--scope", "list:127.0.0.1,"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--scope", "list:300.0.0.1"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--scope", "Loopback"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--format", "xml"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--format", "csv", "--format", "json"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--lang", "../etc/passwd"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "extra"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "--password", "secret"}, false, nullptr, OutputFormat::Table, ""},
        ArgsCase{{"search", "-v"}, false, nullptr, OutputFormat::Table, ""}));

// Help, given alone or after a command, and --version run nothing and exit with kExitOk; the help
// text must name the command and list the exit codes.
TEST(ParseCli, HelpAndVersionAreNoError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"search", "--help"}}) {
    const ParsedCli parsed = ParseCli(args);
    EXPECT_FALSE(parsed.run);
    EXPECT_EQ(parsed.exit_code, kExitOk);
    EXPECT_NE(parsed.out.find("search"), std::string::npos) << parsed.out;
    EXPECT_NE(parsed.out.find("Exit codes"), std::string::npos) << parsed.out;
  }
  const ParsedCli version = ParseCli({"--version"});
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exit_code, kExitOk);
  // rfind with position 0 can only match at the very start, so this checks that the output begins
  // with the program name and "1.".
  EXPECT_EQ(version.out.rfind("vlassistant-cli 1.", 0), 0u) << version.out;
}

// Three rows that each test one formatting rule: a comma with quotes, a CJK name whose width
// differs from its length, and an embedded line break.
DeviceTable Sample() {
  DeviceTable table;
  table.titles = {u"No.", u"IP", u"Name"};
  table.rows = {{u"1", u"127.0.0.2", u"Hall, \"east\""},
                {u"2", u"127.0.0.10", u"录像机"},
                {u"3", u"127.0.0.3", u"line\nbreak"}};
  return table;
}

// A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled, so Hall, "east" becomes "Hall, ""east""". Every record, the last one included, ends in
// CR LF.
TEST(FormatCsv, QuotesOnlyWhatNeedsItAndEndsRecordsWithCrLf) {
  EXPECT_EQ(FormatCsv(Sample()),
            "No.,IP,Name\r\n"
            "1,127.0.0.2,\"Hall, \"\"east\"\"\"\r\n"
            "2,127.0.0.10,\xE5\xBD\x95\xE5\x83\x8F\xE6\x9C\xBA\r\n"
            "3,127.0.0.3,\"line\nbreak\"\r\n");
  // Any control character (a terminal escape, a tab, DEL) is quoted and kept as it is.
  DeviceTable controls{{u"a", u"b", u"c"}, {{u"\x1b[31mred", u"tab\there", u"del\x7f"}}};
  EXPECT_EQ(FormatCsv(controls), "a,b,c\r\n\"\x1b[31mred\",\"tab\there\",\"del\x7f\"\r\n");
  // So are the C1 controls (NEL, CSI) and the Unicode line and paragraph separators, which some
  // readers take for line ends; other characters beyond ASCII need no quotes.
  DeviceTable wide{{u"a", u"b", u"c", u"d"},
                   {{u"nel\u0085x", u"csi\u009b2J", u"ls\u2028ps\u2029", u"é\u2027東"}}};
  // U+2027 sits right beside the two separators but is not quoted, so the test pins the exact code
  // points that force quoting.
  EXPECT_EQ(FormatCsv(wide),
            "a,b,c,d\r\n\"nel\xC2\x85x\",\"csi\xC2\x9B"
            "2J\",\"ls\xE2\x80\xA8ps\xE2\x80\xA9\",\xC3\xA9\xE2\x80\xA7\xE6\x9D\xB1\r\n");
}

TEST(FormatTable, AlignsByDisplayWidth) {
  // The CJK name takes six terminal cells, so "Name" is padded to six and the line break shows as a
  // blank; trailing blanks are cut.
  EXPECT_EQ(FormatTable(Sample()),
            "No.  IP          Name\n"
            "1    127.0.0.2   Hall, \"east\"\n"
            "2    127.0.0.10  \xE5\xBD\x95\xE5\x83\x8F\xE6\x9C\xBA\n"
            "3    127.0.0.3   line break\n");
  DeviceTable wide{{u"A", u"B"}, {{u"录像机", u"x"}, {u"abc", u"y"}}};
  EXPECT_EQ(FormatTable(wide),
            "A       B\n"
            "\xE5\xBD\x95\xE5\x83\x8F\xE6\x9C\xBA  x\n"
            "abc     y\n");
}

// DisplayWidth counts two cells per CJK character, one per precomposed letter and none per
// combining mark, so both spellings of the same word measure 6. ToUtf8 joins a surrogate pair into
// one four-byte sequence and turns a lone surrogate into a three-byte sequence instead of failing.
TEST(TextWidth, CountsTerminalCells) {
  EXPECT_EQ(DisplayWidth(u"abc"), 3);
  EXPECT_EQ(DisplayWidth(u"录像机"), 6);
  EXPECT_EQ(DisplayWidth(u"Câmera"), 6);
  EXPECT_EQ(DisplayWidth(u"Ca\u0302mera"), 6);  // combining circumflex
  EXPECT_EQ(ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

// The model names only two columns, yet the table still has eleven titles, and the unnamed ones
// come out empty. Row cells keep their position, so cell 8 is the ninth text given to AddRow.
TEST(TableFromModel, HasAtLeastTheElevenFixedColumns) {
  listview::DeviceListModel model;
  model.SetColumns(u"No.,40;IP,100");
  model.AddRow(listview::RowTexts{u"1", u"127.0.0.2", u"8000", u"", u"IPCamera", u"wire", u"255.0.0.0",
                                  u"127.0.0.1", u"aa", u"1.0", u""});
  const DeviceTable table = TableFromModel(model);
  ASSERT_EQ(table.titles.size(), 11u);
  EXPECT_EQ(table.titles[1], u"IP");
  EXPECT_EQ(table.titles[2], u"");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0][8], u"aa");
}

}  // namespace
}  // namespace vla::cli
