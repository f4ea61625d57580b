// Shows a DeviceListModel in Qt views. The model tells what changed (IDeviceListObserver); this
// adapter keeps the counts the view has been told about, so the view never sees a row or column
// before its insertion was announced.
#pragma once

#include <QAbstractTableModel>

#include "listview/device_list_model.h"

namespace vla::listview {

class DeviceListTableModel final : public QAbstractTableModel, public IDeviceListObserver {
 public:
  explicit DeviceListTableModel(DeviceListModel& model, QObject* parent = nullptr);
  ~DeviceListTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  void OnColumnsChanged() override;
  void OnRowsReset() override;
  void OnRowsInserted(int first, int last) override;
  void OnCellChanged(int row, int column) override;
  void OnRowsAboutToBeReordered() override;
  void OnRowsReordered(const std::vector<int>& new_row_of) override;

 private:
  DeviceListModel& model_;
  int shown_rows_ = 0;
  int shown_columns_ = 0;
};

}  // namespace vla::listview
