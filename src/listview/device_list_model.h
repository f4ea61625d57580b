// The device list's data without any widget: cells, column definitions, the per-row sort data and the
// typed sort. The Qt list control shows this model and forwards header clicks to it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vla::listview {

inline constexpr int kFixedColumns = 11;  // columns 0..10 by fixed position
using RowTexts = std::array<std::u16string, kFixedColumns>;

struct Column {
  std::u16string title;
  int width;
};

// The Qt view adapter listens (UI thread only).
class IDeviceListObserver {
 public:
  virtual ~IDeviceListObserver() = default;
  virtual void OnColumnsChanged() = 0;
  virtual void OnRowsReset() = 0;  // all rows removed
  virtual void OnRowsInserted(int first, int last) = 0;
  virtual void OnCellChanged(int row, int column) = 0;
  virtual void OnRowsAboutToBeReordered() = 0;  // a sort is about to move rows
  // After a sort: new_row_of[old row] is where that row went, so selections can follow their rows.
  virtual void OnRowsReordered(const std::vector<int>& new_row_of) = 0;
};

// The device list's data: cells, the per-row sort data (RowSortData: copies of the texts, taken at
// insertion and refreshed by SetCellText, so a sort orders by what the list shows), column definitions, sort
// column (-1 at start) and ascending flag (1 at start). Every row keeps the eleven fixed cells even when the
// language's header defines fewer columns, so the other parts of the program can always read a device's MAC,
// type or progress by position.
class DeviceListModel {
 public:
  DeviceListModel();
  ~DeviceListModel();
  DeviceListModel(const DeviceListModel&) = delete;
  DeviceListModel& operator=(const DeviceListModel&) = delete;

  bool SetColumns(std::u16string_view header);  // "Title,width;Title,width..." appended
  const std::vector<Column>& Columns() const;
  int ColumnCount() const;
  int AddRow(const RowTexts& texts);  // returns new row index
  // Appends the rows in order with one OnRowsInserted; returns the index of the first.
  int AddRows(std::vector<RowTexts> rows);
  bool SetCellText(int row, int column, std::u16string_view text);
  std::u16string CellText(int row, int column) const;  // "" out of range
  int RowCount() const;
  void RemoveAllRows();
  void SortByColumn(int column, bool ascending);  // stable order of equal rows is fine
  void OnHeaderClick(int column);                 // new column ascending; same column toggles
  int SortColumn() const;
  bool Ascending() const;
  void SetObserver(IDeviceListObserver* observer);  // may be null

 private:
  struct Row;
  int CellCount() const;  // cells per row: the eleven fixed ones, or more if the header has more
  int AppendRow(RowTexts texts);

  std::vector<Column> columns_;
  std::vector<std::unique_ptr<Row>> rows_;
  int sort_column_ = -1;
  bool ascending_ = true;
  IDeviceListObserver* observer_ = nullptr;
};

// The comparison of the sort, -1/0/1: a strict weak ordering, so the order of a sort never depends
// on the order in which the rows arrived. Every text is of one kind, and kinds sort in this order:
//   1. numbers and addresses: a number (empty, or digits with at most one '.') by its value, an
//      address (the first four '.'-pieces empty or all digits) by its inet_addr value in host order,
//      0xFFFFFFFF when inet_addr rejects it, so rejected addresses sort after every valid one;
//   2. dates dd-mm-yyyy, by year, month and day;
//   3. every other text, by a word comparison of our own that does not depend on the user's locale
//      (see the .cpp): letters without case and accent first, then accent, then lower case before
//      upper case, then code units.
// Within a kind this is the rule of the kind (numbers against addresses: an integer is its own
// address, e.g. "5" is 0.0.0.5). Across kinds the kind decides: the pairwise rules (a number and a
// word as words, a date and a number as words, an empty text as the address 0xFFFFFFFF against an
// address but as 0 against a number) contradict each other there, e.g. "" = "999.1.1.1" as
// addresses while the word "!" sorts between them.
int CompareSortTexts(std::u16string_view a, std::u16string_view b);

}  // namespace vla::listview
