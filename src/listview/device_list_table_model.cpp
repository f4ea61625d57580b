/*
 * Presents a DeviceListModel to Qt views by turning its change notifications into Qt's insert,
 * remove, data and layout signals. The constructor registers the adapter as the model's observer
 * and the destructor unregisters it, so the model must still be alive when the adapter is
 * destroyed. shown_rows_ and shown_columns_ hold the counts last announced to the view. rowCount
 * and columnCount report those counts, not the model's live ones, and each handler compares the
 * model's new count with them before wrapping the change in begin/end calls.
 */
#include "listview/device_list_table_model.h"

#include "platform/qt/qt_text.h"

namespace vla::listview {

using platform::qt::ToQString;

DeviceListTableModel::DeviceListTableModel(DeviceListModel& model, QObject* parent)
    : QAbstractTableModel(parent),
      model_(model),
      shown_rows_(model.RowCount()),
      shown_columns_(model.ColumnCount()) {
  model_.SetObserver(this);
}

DeviceListTableModel::~DeviceListTableModel() {
  // Without this the model would go on calling back into a destroyed object.
  model_.SetObserver(nullptr);
}

int DeviceListTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows and columns.
  return parent.isValid() ? 0 : shown_rows_;
}

int DeviceListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_columns_;
}

QVariant DeviceListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  // Cell text is read live from the model; only the counts lag behind it.
  return ToQString(model_.CellText(index.row(), index.column()));
}

QVariant DeviceListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const auto& columns = model_.Columns();
  if (section < 0 || section >= static_cast<int>(columns.size())) return {};
  return ToQString(columns[static_cast<std::size_t>(section)].title);
}

void DeviceListTableModel::OnColumnsChanged() {
  const int now = model_.ColumnCount();
  if (now > shown_columns_) {
    // Columns change only at the end. For example, shown 3 and now 5 announces columns 3..4, while
    // shown 5 and now 2 removes columns 2..4.
    beginInsertColumns({}, shown_columns_, now - 1);
    shown_columns_ = now;
    endInsertColumns();
  } else if (now < shown_columns_) {
    beginRemoveColumns({}, now, shown_columns_ - 1);
    shown_columns_ = now;
    endRemoveColumns();
  }
  // Titles may change even when the count does not, so the whole header is refreshed. With no
  // columns the range is 0..0.
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, now - 1));
}

void DeviceListTableModel::OnRowsReset() {
  // Everything shown is removed first and the model's current rows are then announced as new, so
  // the view keeps no index into a row that was replaced.
  if (shown_rows_ > 0) {
    beginRemoveRows({}, 0, shown_rows_ - 1);
    shown_rows_ = 0;
    endRemoveRows();
  }
  const int now = model_.RowCount();
  if (now > 0) OnRowsInserted(0, now - 1);
}

void DeviceListTableModel::OnRowsInserted(int first, int last) {
  if (last < first) return;
  // Rows are only ever appended; announce whatever the view has not seen yet.
  const int now = model_.RowCount();
  // The range announced is shown_rows_..now-1, not first..last. A repeated or late notification
  // that adds nothing new therefore returns here.
  if (now <= shown_rows_) return;
  beginInsertRows({}, shown_rows_, now - 1);
  shown_rows_ = now;
  endInsertRows();
}

void DeviceListTableModel::OnCellChanged(int row, int column) {
  // A change to a row or column not yet announced is dropped; the cell shows its text once its
  // insertion is announced.
  if (row < 0 || row >= shown_rows_ || column < 0 || column >= shown_columns_) return;
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void DeviceListTableModel::OnRowsAboutToBeReordered() {
  // Must come before OnRowsReordered so that the persistent indexes can be remapped between the
  // two layout signals.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Selections, the current row and every other persistent index follow their device to its new
// place, as a selected device must stay selected (and be the one acted on) after a header click.
void DeviceListTableModel::OnRowsReordered(const std::vector<int>& new_row_of) {
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old_index : before) {
    const auto old_row = static_cast<std::size_t>(old_index.row());
    // new_row_of maps an old row to its new row; for example {2,0,1} moves row 0 to row 2. An
    // invalid index (row -1) or one past the map becomes an invalid index, which drops it.
    after.append(old_row < new_row_of.size() ? index(new_row_of[old_row], old_index.column())
                                             : QModelIndex());
  }
  // Must run between layoutAboutToBeChanged and layoutChanged for the selection and current row to
  // follow their devices.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace vla::listview
