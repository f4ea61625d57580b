// The device list's data: column header parsing, the four comparison rules and the typed sort.
#include "listview/device_list_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vla::listview {
namespace {

std::u16string U(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

std::string N(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// ---- comparison rules ----------------------------------------------------------------------

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  int expected;
};

class CompareSortTextsTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareSortTextsTest, GivesTheRuleResultAndItsMirror) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CompareSortTexts(c.a, c.b), c.expected) << N(c.a) << " vs " << N(c.b);
  EXPECT_EQ(CompareSortTexts(c.b, c.a), -c.expected) << N(c.b) << " vs " << N(c.a);
}

const std::u16string kHugeNumber = u"1" + std::u16string(400, u'0');  // beyond double: reads as infinity

INSTANTIATE_TEST_SUITE_P(Numbers, CompareSortTextsTest,
                         testing::Values(CompareCase{u"", u"", 0},        // two empty cells are equal numbers
                                         CompareCase{u"", u"0", 0},       // empty equals zero
                                         CompareCase{u"", u"1", -1},      // and sorts before larger numbers
                                         CompareCase{u"9", u"10", -1},    // by value, not by text
                                         CompareCase{u"2.5", u"10", -1},  //
                                         CompareCase{u"1.50", u"1.5", 0},    //
                                         CompareCase{u".", u"0", 0},         // a lone dot reads as 0
                                         CompareCase{u"007", u"7", 0},       //
                                         CompareCase{u"37000", u"8000", 1},  // ports
                                         CompareCase{kHugeNumber.c_str(), u"99999", 1}));

INSTANTIATE_TEST_SUITE_P(Dates, CompareSortTextsTest,
                         testing::Values(CompareCase{u"31-12-2019", u"01-01-2020", -1},  // year first
                                         CompareCase{u"01-02-2020", u"31-01-2020", 1},   // then month
                                         CompareCase{u"02-01-2020", u"10-01-2020", -1},  // then day
                                         CompareCase{u"05-05-2021", u"05-05-2021", 0}));

INSTANTIATE_TEST_SUITE_P(
    Addresses, CompareSortTextsTest,
    testing::Values(CompareCase{u"10.0.0.9", u"10.0.0.10", -1},         // by value
                    CompareCase{u"192.168.1.100", u"192.168.1.20", 1},  //
                    CompareCase{u"9.255.255.255", u"10.0.0.0", -1},     // whole value, high byte first
                    CompareCase{u"255.255.255.0", u"255.255.0.0", 1},   // masks
                    CompareCase{u"1.2.3", u"1.2.0.2", 1},               // inet_addr's a.b.c form: 1.2.0.3
                    CompareCase{u"10..0.1", u"255.255.255.254", 1},     // rejected text sorts last
                    CompareCase{u"1.2.3.4.5", u"200.1.1.1", 1},         // five groups: rejected
                    CompareCase{u"256.1.1.1", u"10.1.1.1", 1},          // out of range: rejected
                    CompareCase{u"10..0.1", u"1.2.3.4.5", 0},           // two rejected texts are equal
                    CompareCase{u"1.0.0.12", u"1.0.0.2", 1},            // a four-group version
                    CompareCase{u"2.1.0.3", u"10.0.0.1", -1}));

INSTANTIATE_TEST_SUITE_P(
    Texts, CompareSortTextsTest,
    testing::Values(CompareCase{u"V1.0.0.12", u"V1.0.0.2", -1},  // a version with a letter: text
                    CompareCase{u"AHD_DVR", u"IPCamera", -1},    //
                    CompareCase{u"apple", u"Banana", -1},        // letters before case
                    CompareCase{u"abc", u"ABC", -1},             // lower before upper
                    CompareCase{u"wire", u"wireless", -1},       // a prefix first
                    CompareCase{u"co-op", u"coop", 1},  // hyphen ignored, then the text without it first
                    CompareCase{u"co-op", u"cop", -1},  //
                    CompareCase{u"Câmera IP", u"Camera IP", 1},     // accent after the plain letter
                    CompareCase{u"Câmera IP", u"Camerb", -1},       // but the letter counts first
                    CompareCase{u"éa", u"eb", -1},                  //
                    CompareCase{u"zeta", u"Édith", 1},              //
                    CompareCase{u"Устройство", u"устройство", 1},   // Cyrillic case
                    CompareCase{u"Камера", u"камера 2", -1},        //
                    CompareCase{u"_x", u"1x", -1},                  // symbols < digits < letters
                    CompareCase{u"9z", u"a", -1},                   //
                    CompareCase{u"IPCamera", u"IPCamera", 0},       //
                    CompareCase{u"12-34-5678x", u"12-34-5678", 1},  // not a date: text
                    CompareCase{u"1a", u"10", 1}));                 // digit text with a letter: text

// ---- SetColumns --------------------------------------------------------------------------

struct HeaderCase {
  const char16_t* header;
  std::vector<std::pair<std::u16string, int>> columns;
};

class SetColumnsTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(SetColumnsTest, ParsesTitlesAndWidths) {
  DeviceListModel model;
  EXPECT_TRUE(model.SetColumns(GetParam().header));
  std::vector<std::pair<std::u16string, int>> got;
  for (const Column& column : model.Columns()) got.emplace_back(column.title, column.width);
  EXPECT_EQ(got, GetParam().columns);
  EXPECT_EQ(model.ColumnCount(), static_cast<int>(GetParam().columns.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetColumnsTest,
    testing::Values(HeaderCase{u"No.,40;IP Address,110;Port,50",
                               {{u"No.", 40}, {u"IP Address", 110}, {u"Port", 50}}},
                    HeaderCase{u"A,10;B,20;", {{u"A", 10}, {u"B", 20}}},  // trailing ';'
                    HeaderCase{u"", {}},                                  // nothing
                    HeaderCase{u"No commas at all;x", {}},                // no ',' -> no column
                    HeaderCase{u"A,10;B", {{u"A", 10}}},                  // last entry without ','
                    HeaderCase{u",0;,", {{u"", 0}, {u"", 0}}},            // empty titles and widths
                    HeaderCase{u"A,abc;B, 25px;C,-3;D,", {{u"A", 0}, {u"B", 25}, {u"C", -3}, {u"D", 0}}},
                    HeaderCase{u"A,99999999999", {{u"A", 2147483647}}},       // clamps like _wtoi
                    HeaderCase{u"Tip,30,40;B,5", {{u"Tip", 30}, {u"B", 5}}},  // width read up to the ';'
                    HeaderCase{u"A;B,5;C,6", {{u"A;B", 5}, {u"C", 6}}},       // title runs to the next ','
                    HeaderCase{u"Адрес,120;Порт,50", {{u"Адрес", 120}, {u"Порт", 50}}}));

TEST(SetColumns, AppendsToExistingColumns) {
  DeviceListModel model;
  model.SetColumns(u"A,1");
  model.SetColumns(u"B,2;C,3");
  ASSERT_EQ(model.ColumnCount(), 3);
  EXPECT_EQ(model.Columns()[2].title, u"C");
}

// ---- rows and sort ------------------------------------------------------------------------

RowTexts Row(const char* number, const char* ip, const char* type = "IPCamera", const char* version = "") {
  return RowTexts{U(number),
                  U(ip),
                  u"8000",
                  u"",
                  U(type),
                  u"wire",
                  u"255.255.255.0",
                  u"192.168.1.1",
                  u"00:11:22:33:44:55",
                  U(version),
                  u""};
}

class DeviceListModelTest : public testing::Test {
 protected:
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < model_.RowCount(); ++row) texts.push_back(N(model_.CellText(row, column)));
    return texts;
  }
  void Renumber() {
    for (int i = 1; i <= model_.RowCount(); ++i) model_.SetCellText(i - 1, 0, U(std::to_string(i).c_str()));
  }
  DeviceListModel model_;
};

TEST_F(DeviceListModelTest, RowsKeepTheirCellsAndOutOfRangeReadsAreEmpty) {
  EXPECT_EQ(model_.SortColumn(), -1);
  EXPECT_TRUE(model_.Ascending());
  EXPECT_EQ(model_.AddRow(Row("1", "10.0.0.1")), 0);
  EXPECT_EQ(model_.AddRow(Row("2", "10.0.0.2")), 1);
  EXPECT_EQ(model_.CellText(1, 1), u"10.0.0.2");
  EXPECT_EQ(model_.CellText(1, 10), u"");
  EXPECT_EQ(model_.CellText(2, 1), u"");
  EXPECT_EQ(model_.CellText(-1, 1), u"");
  EXPECT_EQ(model_.CellText(0, 11), u"");
  EXPECT_FALSE(model_.SetCellText(2, 0, u"x"));
  EXPECT_FALSE(model_.SetCellText(0, 11, u"x"));
  EXPECT_TRUE(model_.SetCellText(0, 10, u"50%"));
  EXPECT_EQ(model_.CellText(0, 10), u"50%");
  model_.RemoveAllRows();
  EXPECT_EQ(model_.RowCount(), 0);
}

TEST_F(DeviceListModelTest, ColumnsBeyondTheFixedOnesStayEmptyAndSort) {
  model_.SetColumns(u"a,1;b,1;c,1;d,1;e,1;f,1;g,1;h,1;i,1;j,1;k,1;Extra,30");
  model_.AddRow(Row("1", "10.0.0.2"));
  model_.AddRow(Row("2", "10.0.0.1"));
  EXPECT_EQ(model_.CellText(0, 11), u"");
  model_.SortByColumn(11, true);  // all empty: equal rows keep their order
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
  EXPECT_TRUE(model_.SetCellText(0, 11, u"z"));
  model_.SortByColumn(11, true);  // "" before "z"
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(DeviceListModelTest, SortsByIpAscendingAndDescending) {
  for (const char* ip : {"10.0.0.10", "10.0.0.9", "192.168.0.1", "10.0.0.100", "2.0.0.1"})
    model_.AddRow(Row("0", ip));
  model_.SortByColumn(1, true);
  EXPECT_EQ(Column(1),
            (std::vector<std::string>{"2.0.0.1", "10.0.0.9", "10.0.0.10", "10.0.0.100", "192.168.0.1"}));
  model_.SortByColumn(1, false);
  EXPECT_EQ(Column(1),
            (std::vector<std::string>{"192.168.0.1", "10.0.0.100", "10.0.0.10", "10.0.0.9", "2.0.0.1"}));
  EXPECT_EQ(model_.SortColumn(), 1);
  EXPECT_FALSE(model_.Ascending());
}

TEST_F(DeviceListModelTest, VersionsWithFourGroupsSortByValueAndOthersAsText) {
  for (const char* version : {"1.0.0.12", "1.0.0.2", "V2.1", "1.0.1.0"})
    model_.AddRow(Row("0", "1.1.1.1", "x", version));
  model_.SortByColumn(9, true);
  // Pairs of dotted versions compare by value; a pair with the letter version compares as text.
  EXPECT_EQ(Column(9), (std::vector<std::string>{"1.0.0.2", "1.0.0.12", "1.0.1.0", "V2.1"}));
}

// A sort compares what each cell shows now, not what it held when the row was inserted: the search
// renumbers column 0 after its sort by IP, and the upgrade writes progress into column 10. Each case
// changes cells after insertion, then sorts one column ascending; the shown column must be in order.
struct RefreshCase {
  const char* name;
  int column;
  std::vector<std::pair<int, const char16_t*>> changes;  // (row, new text) for that column
  std::vector<std::string> expected;                     // the column after the sort
};

void PrintTo(const RefreshCase& c, std::ostream* os) {
  *os << c.name;
}

class SortCopyRefreshTest : public testing::TestWithParam<RefreshCase> {};

TEST_P(SortCopyRefreshTest, SortsByTheTextsAsShown) {
  const RefreshCase& c = GetParam();
  DeviceListModel model;
  model.SetColumns(u"a,1;b,1;c,1;d,1;e,1;f,1;g,1;h,1;i,1;j,1;k,1;Extra,30");
  // Arrival order 23, 1, 6, 9: a search's batches arrive in the libraries' order, not by address.
  model.AddRow(Row("23", "10.0.0.4"));
  model.AddRow(Row("1", "10.0.0.1"));
  model.AddRow(Row("6", "10.0.0.3"));
  model.AddRow(Row("9", "10.0.0.2"));
  model.SortByColumn(1, true);
  for (int i = 1; i <= model.RowCount(); ++i) model.SetCellText(i - 1, 0, U(std::to_string(i).c_str()));
  for (const auto& [row, text] : c.changes) model.SetCellText(row, c.column, text);
  model.SortByColumn(c.column, true);
  std::vector<std::string> shown;
  for (int row = 0; row < model.RowCount(); ++row) shown.push_back(N(model.CellText(row, c.column)));
  EXPECT_EQ(shown, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SortCopyRefreshTest,
    testing::Values(
        // Renumbered after the sort by IP: the numbers come back in order, not as 23, 1, 6, 9.
        RefreshCase{"RowNumbers", 0, {}, {"1", "2", "3", "4"}},
        // Progress written by the upgrade: sorted by the percentages shown (all numbers).
        RefreshCase{
            "Progress", 10, {{0, u"75"}, {1, u"5"}, {2, u"100"}, {3, u"40"}}, {"5", "40", "75", "100"}},
        // An address changed after insertion sorts by its new value.
        RefreshCase{"Address", 1, {{0, u"99.0.0.1"}}, {"10.0.0.2", "10.0.0.3", "10.0.0.4", "99.0.0.1"}},
        // A column beyond the fixed eleven, set later, sorts too.
        RefreshCase{"BeyondFixed", 11, {{0, u"b"}, {2, u"a"}}, {"", "", "a", "b"}}),
    [](const testing::TestParamInfo<RefreshCase>& param_info) { return std::string(param_info.param.name); });

struct ClickCase {
  std::vector<int> clicks;
  int column;
  bool ascending;
};

class HeaderClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(HeaderClickTest, NewColumnStartsAscendingAndTheSameColumnToggles) {
  DeviceListModel model;
  model.AddRow(Row("1", "10.0.0.1", "NVR"));
  model.AddRow(Row("2", "10.0.0.2", "DVR"));
  for (int column : GetParam().clicks) model.OnHeaderClick(column);
  EXPECT_EQ(model.SortColumn(), GetParam().column);
  EXPECT_EQ(model.Ascending(), GetParam().ascending);
  const bool dvr_first = model.CellText(0, 4) == u"DVR";
  if (GetParam().column == 4) {
    EXPECT_EQ(dvr_first, GetParam().ascending);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, HeaderClickTest,
                         testing::Values(ClickCase{{4}, 4, true},             //
                                         ClickCase{{4, 4}, 4, false},         //
                                         ClickCase{{4, 4, 4}, 4, true},       // three clicks
                                         ClickCase{{4, 5}, 5, true},          // column switch
                                         ClickCase{{4, 4, 5}, 5, true},       // switch after descending
                                         ClickCase{{4, 4, 5, 4}, 4, true}));  // and back

TEST_F(DeviceListModelTest, DescendingAfterAnExplicitAscendingFalseStartsAscendingOnClick) {
  model_.SortByColumn(2, false);
  model_.OnHeaderClick(2);  // the stored flag is 0: the click sorts ascending
  EXPECT_TRUE(model_.Ascending());
}

// A column mixing numbers, addresses and words makes the pairwise rules inconsistent; the sort must
// still finish with every row present.
TEST_F(DeviceListModelTest, MixedColumnSortKeepsEveryRow) {
  const char* texts[] = {"10", "1.2.3.4", "abc", "", "9a", "01-01-2020", "3.5", "1.2.3.4.x", "Z", "."};
  for (int repeat = 0; repeat < 40; ++repeat)
    for (const char* t : texts) model_.AddRow(Row(t, t));
  model_.SortByColumn(1, true);
  model_.SortByColumn(1, false);
  ASSERT_EQ(model_.RowCount(), 400);
  std::vector<std::string> before = Column(0);
  std::vector<std::string> after = Column(1);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

// The texts a column may hold, of every kind, with the edges where the kinds meet.
std::u16string RandomSortText(std::mt19937& random) {
  static const std::vector<std::u16string> kEdges = {
      u"",          u".",          u"0",          u"007",         u"1",          u"1.5",      u"2.5",
      u"10",        u"300",        u"4294967295", u"99999999999", u"0.0.0.0",    u"0.0.0.1",  u"0.0.0.2",
      u"1.2.3",     u"1.2.3.4",    u"10.0.0.9",   u"10.0.0.10",   u"999.1.1.1",  u"1..2",     u"1.2.3.4.5",
      u"1.2.3.4.x", u"01-01-2020", u"31-01-2020", u"01-02-2020",  u"99-99-0000", u"!",        u"#3",
      u"-",         u"'",          u"co-op",      u"coop",        u"5x",         u"1a",       u"9z",
      u"abc",       u"ABC",        u"Câmera IP",  u"Camera IP",   u"Камера",     u"V1.0.0.2", u"wireless"};
  static const std::u16string kAlphabet = u"0123456789....---'ab-AZéÉкК!_ ";
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
    case 1:
      return kEdges[std::uniform_int_distribution<std::size_t>(0, kEdges.size() - 1)(random)];
    case 2: {  // digits and dots: numbers, addresses, rejected addresses
      std::u16string text;
      const int groups = std::uniform_int_distribution<int>(1, 5)(random);
      for (int g = 0; g < groups; ++g) {
        if (g > 0) text.push_back(u'.');
        text += U(std::to_string(std::uniform_int_distribution<int>(0, 300)(random)).c_str());
      }
      return text;
    }
    default: {  // anything from a small alphabet, dates and words among them by chance
      std::u16string text;
      const int length = std::uniform_int_distribution<int>(0, 10)(random);
      for (int i = 0; i < length; ++i)
        text.push_back(
            kAlphabet[std::uniform_int_distribution<std::size_t>(0, kAlphabet.size() - 1)(random)]);
      return text;
    }
  }
}

// A sort needs a strict weak ordering: irreflexive, antisymmetric, transitive, and "equal" must be
// transitive too. Checked over random triples of texts of every kind.
TEST(CompareSortTexts, IsAStrictWeakOrderingOverTextsOfEveryKind) {
  std::mt19937 random(20240611);
  for (int i = 0; i < 40000; ++i) {
    const std::u16string a = RandomSortText(random), b = RandomSortText(random), c = RandomSortText(random);
    const int ab = CompareSortTexts(a, b), bc = CompareSortTexts(b, c), ac = CompareSortTexts(a, c);
    const std::string where = N(a) + " | " + N(b) + " | " + N(c);
    ASSERT_EQ(CompareSortTexts(a, a), 0) << where;
    ASSERT_EQ(CompareSortTexts(b, a), -ab) << where;
    if (ab <= 0 && bc <= 0) {
      ASSERT_LE(ac, 0) << where;
      if (ab < 0 || bc < 0) {
        ASSERT_LT(ac, 0) << where;
      }
    }
    if (ab >= 0 && bc >= 0) {
      ASSERT_GE(ac, 0) << where;
      if (ab > 0 || bc > 0) {
        ASSERT_GT(ac, 0) << where;
      }
    }
  }
}

// The pairwise rules made "" equal "999.1.1.1" (both read as the address 0xFFFFFFFF) while "!"
// sorted between them as a word, so the outcome of a sort depended on the order the rows came in.
TEST_F(DeviceListModelTest, AMixedColumnSortsTheSameWhateverTheArrivalOrder) {
  std::vector<std::string> texts = {"", "999.1.1.1", "!", "10", "1.2.3.4", "abc", "01-01-2020"};
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> first;
  do {
    model_.RemoveAllRows();
    for (const std::string& t : texts) model_.AddRow(Row("1", t.c_str()));
    model_.SortByColumn(1, true);
    if (first.empty()) first = Column(1);
    ASSERT_EQ(Column(1), first);
  } while (std::next_permutation(texts.begin(), texts.end()));
  // Numbers and addresses by value (a rejected address last among them), then dates, then words.
  EXPECT_EQ(first, (std::vector<std::string>{"", "10", "1.2.3.4", "999.1.1.1", "01-01-2020", "!", "abc"}));
}

class RecordingObserver : public IDeviceListObserver {
 public:
  void OnColumnsChanged() override { events.push_back("columns"); }
  void OnRowsReset() override { events.push_back("reset"); }
  void OnRowsInserted(int first, int last) override {
    events.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
  }
  void OnCellChanged(int row, int column) override {
    events.push_back("cell " + std::to_string(row) + "," + std::to_string(column));
  }
  void OnRowsAboutToBeReordered() override { events.push_back("sorting"); }
  void OnRowsReordered(const std::vector<int>& new_row_of) override {
    std::string text = "sorted";
    for (int row : new_row_of) text += " " + std::to_string(row);
    events.push_back(text);
  }
  std::vector<std::string> events;
};

TEST_F(DeviceListModelTest, ObserverHearsEveryChange) {
  RecordingObserver observer;
  model_.SetObserver(&observer);
  model_.SetColumns(u"A,1");
  model_.SetColumns(u"no comma");
  model_.AddRow(Row("1", "1.1.1.1"));
  model_.AddRows({Row("2", "1.1.1.2"), Row("3", "1.1.1.3")});
  model_.AddRows({});
  model_.SetCellText(2, 10, u"done");
  model_.SetCellText(5, 10, u"no row");
  model_.OnHeaderClick(1);
  model_.OnHeaderClick(1);
  model_.RemoveAllRows();
  model_.SetObserver(nullptr);
  model_.AddRow(Row("1", "1.1.1.1"));
  // The second click sorts descending: the old rows 0, 1, 2 go to 2, 1, 0.
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"columns", "insert 0-0", "insert 1-2", "cell 2,10", "sorting",
                                      "sorted 0 1 2", "sorting", "sorted 2 1 0", "reset"}));
}

}  // namespace
}  // namespace vla::listview
