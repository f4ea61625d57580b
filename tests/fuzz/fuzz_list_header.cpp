// The list header text of a language file ("Title,width;..."), and the sort of what the list shows:
// the columns parse without fail, and the comparison of any texts is a strict weak ordering (a sort
// whose result depends on the order the rows came in is a fault).
#include "fuzz_support.h"
#include "listview/device_list_model.h"

using namespace vla;

namespace {

// The fuzzer's UTF-16 text split at every U+0001 into the texts of a column.
std::vector<std::u16string> Cells(const std::u16string& text) {
  std::vector<std::u16string> cells(1);
  for (char16_t c : text) {
    if (c == 1) {
      cells.emplace_back();
    } else {
      cells.back().push_back(c);
    }
  }
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = fuzz::AsUtf16(data, size);
  listview::DeviceListModel model;
  VLA_FUZZ_REQUIRE(model.SetColumns(text));

  const std::vector<std::u16string> cells = Cells(text);
  for (std::size_t i = 0; i < cells.size() && i < 12; ++i) {
    for (std::size_t j = 0; j < cells.size() && j < 12; ++j) {
      const int ij = listview::CompareSortTexts(cells[i], cells[j]);
      VLA_FUZZ_REQUIRE(ij == -listview::CompareSortTexts(cells[j], cells[i]));
      for (std::size_t k = 0; k < cells.size() && k < 12; ++k) {
        const int jk = listview::CompareSortTexts(cells[j], cells[k]);
        const int ik = listview::CompareSortTexts(cells[i], cells[k]);
        if (ij <= 0 && jk <= 0) VLA_FUZZ_REQUIRE(ik <= 0 && (ik < 0 || (ij == 0 && jk == 0)));
      }
    }
  }
  // The rows of such a column sort, whatever the column count the header gave.
  for (const std::u16string& cell : cells) {
    listview::RowTexts row;
    row[1] = cell;
    row[4] = cell;
    model.AddRow(row);
  }
  for (int column = -1; column <= model.ColumnCount(); ++column) model.OnHeaderClick(column);
  return 0;
}
