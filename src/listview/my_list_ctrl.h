// The device list control: a table view over the device list model, with the link look of the
// IP column, 20-pixel rows, grid lines, full-row multi-selection and the flat header. From the
// keyboard it moves by rows (Tab leaves it for the next control), and Ctrl+C copies the selected
// rows as tab-separated text under a header line. A cell whose text is cut shows it in a tooltip.
#pragma once

#include <QCursor>
#include <QTableView>
#include <string_view>
#include <vector>

#include "listview/device_list_model.h"
#include "listview/device_list_table_model.h"

namespace vla::platform {
class IProfile;
}

namespace vla::listview {

class CMyHeaderCtrlEx;

class CMyListCtrl final : public QTableView {
 public:
  static constexpr int kControlId = 1000;
  static constexpr int kLinkColumn = 1;

  explicit CMyListCtrl(QWidget* parent = nullptr);
  ~CMyListCtrl() override;

  // Appearance set by the window.
  void SetRowHeight(int pixels);
  void SetTextColour(const QColor& colour);
  void SetLinkCursors(const QCursor& link, const QCursor& pressed_link);

  // Row operations (UI thread).
  bool SetColumns(std::u16string_view header);
  int AddRow(const RowTexts& texts);
  void AddRows(std::vector<RowTexts> rows);
  bool SetCellText(int row, int column, std::u16string_view text);
  std::u16string CellText(int row, int column) const;
  int RowCount() const;
  void RemoveAllRows();
  void SortByColumn(int column, bool ascending);
  void OnHeaderClick(int column);
  // The selected rows, top to bottom.
  std::vector<int> SelectedRows() const;
  // The columns that show (not hidden, wider than 0), left to right.
  std::vector<int> ShownColumns() const;
  // The selected rows as the clipboard gets them (see RowsAsTabSeparatedText); "" without selection.
  std::u16string SelectedRowsText() const;
  void CopySelectedRows() const;
  // Whether a cell's text is wider than the room its cell gives it (it shows with an ellipsis).
  bool CellTextIsCut(int row, int column) const;

  const DeviceListModel& Model() const { return model_; }
  CMyHeaderCtrlEx* Header() const { return header_; }

  // The list's entry in the application profile (section "ListCtrls", entry = control id). The
  // value is read and written but holds no layout: an empty value is stored.
  void LoadLayout(platform::IProfile& profile);
  void SaveLayout();

  // Whether a point of the viewport lies on an IP cell (column 1) of some row that has a web page
  // (not 0.0.0.0).
  bool IsOnLinkCell(const QPoint& viewport_pos) const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void ApplyColumnWidths();
  void ShowSortMark();

  DeviceListModel model_;
  DeviceListTableModel adapter_;
  CMyHeaderCtrlEx* header_;
  QCursor link_cursor_;
  QCursor pressed_link_cursor_;
  platform::IProfile* profile_ = nullptr;
};

}  // namespace vla::listview
