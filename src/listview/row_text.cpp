/*
 * Builds plain text from the list model for the clipboard and decides which address cells count as
 * links; nothing here touches a widget.
 */
#include "listview/row_text.h"

#include "listview/device_list_model.h"
#include "platform/parse.h"

namespace vla::listview {
namespace {

void AppendCell(std::u16string& out, std::u16string_view text) {
  // Tab, CR and LF become blanks so that a cell cannot break the column or line structure.
  for (const char16_t c : text) out += (c == u'\t' || c == u'\r' || c == u'\n') ? u' ' : c;
}

}  // namespace

bool HasWebPage(std::u16string_view address) {
  return platform::IsDottedIPv4(address) && address != u"0.0.0.0";
}

std::u16string RowsAsTabSeparatedText(const DeviceListModel& model, const std::vector<int>& rows,
                                      const std::vector<int>& columns) {
  std::u16string out;
  auto line = [&](auto cell_text) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out += u'\t';
      AppendCell(out, cell_text(columns[i]));
    }
    out += u'\n';
  };
  // The header line comes first. A column without a title gives an empty cell, which keeps the
  // tabs aligned.
  line([&](int column) -> std::u16string {
    const auto& titles = model.Columns();
    return column >= 0 && column < static_cast<int>(titles.size())
               ? titles[static_cast<std::size_t>(column)].title
               : std::u16string();
  });
  // Rows are written in the order given; SelectedRows supplies them top to bottom.
  for (const int row : rows) line([&](int column) { return model.CellText(row, column); });
  return out;
}

}  // namespace vla::listview
