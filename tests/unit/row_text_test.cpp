// Texts made from the list's rows: which address cells are links, and the clipboard's text.
#include "listview/row_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "listview/device_list_model.h"

namespace vla::listview {
namespace {

TEST(RowText, OnlyARealAddressIsALink) {
  for (const auto& [address, link] : std::vector<std::pair<std::u16string, bool>>{
           {u"192.168.1.20", true}, {u"127.0.0.9", true}, {u"0.0.0.0", false}, {u"", false}}) {
    // The failure message narrows each UTF-16 unit to char, which is enough for these ASCII
    // addresses.
    EXPECT_EQ(HasWebPage(address), link) << std::string(address.begin(), address.end());
  }
}

struct CopyCase {
  const char* name;
  std::vector<int> rows;
  std::vector<int> columns;
  std::u16string text;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class RowsAsText : public testing::TestWithParam<CopyCase> {};

// Rows come out in the order given, not model order. A tab, CR or LF inside a cell each becomes
// one space, so "Gate\tNorth\r\nside" copies as "Gate North  side".
TEST_P(RowsAsText, HeaderLineThenOneLinePerRow) {
  DeviceListModel model;
  model.SetColumns(u"No.,40;IP,100;Port,50;,0;Type,100");
  model.AddRow(RowTexts{u"1", u"10.0.0.1", u"9000", u"", u"NVR"});
  model.AddRow(RowTexts{u"2", u"10.0.0.2", u"9000", u"", u"Gate\tNorth\r\nside"});
  EXPECT_EQ(RowsAsTabSeparatedText(model, GetParam().rows, GetParam().columns), GetParam().text);
}

// The name lambda turns each case's name field into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowsAsText,
    testing::Values(CopyCase{"TwoRowsInTheGivenOrder",
                             {1, 0},
                             {0, 1, 4},
                             u"No.\tIP\tType\n2\t10.0.0.2\tGate North  side\n1\t10.0.0.1\tNVR\n"},
                    // A column without a title (beyond the header) copies as empty.
                    CopyCase{"ColumnWithoutTitle", {0}, {1, 7}, u"IP\t\n10.0.0.1\t\n"},
                    CopyCase{"NoRowsGivesTheHeaderOnly", {}, {0, 2}, u"No.\tPort\n"}),
    [](const testing::TestParamInfo<CopyCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vla::listview
