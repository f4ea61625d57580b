// The device list's header, painted flat: grey background, dark separators, centred titles, and a
// small triangle in the column the list is sorted by (pointing up when ascending). A title cut with
// an ellipsis shows whole in a tooltip.
#pragma once

#include <QHeaderView>

namespace vla::listview {

class CMyHeaderCtrlEx final : public QHeaderView {
 public:
  explicit CMyHeaderCtrlEx(QWidget* parent = nullptr);

  static QColor BackgroundColour() { return QColor(148, 148, 148); }
  static QColor SeparatorColour() { return QColor(96, 96, 96); }
  static QFont TitleFont();
  // The title as painted in `width` pixels: one line, cut with an ellipsis when it does not fit.
  // '&' is an ordinary character here.
  static QString DisplayTitle(const QString& title, int width);
  // Pixels at the right end of the sorted column that its mark takes from the title.
  static constexpr int kSortMarkSpace = 12;

  // The column the list is sorted by (-1: none) and its direction.
  void SetSortMark(int column, bool ascending);
  int SortMarkColumn() const { return sort_column_; }
  bool SortMarkAscending() const { return ascending_; }
  // The room a column's title has: its width, less the sort mark's space in the sorted column.
  int TitleWidth(int logical) const;
  // Whether a column's title is cut (shown with an ellipsis) at its current width.
  bool TitleIsCut(int logical) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  QString TitleOf(int logical) const;

  int sort_column_ = -1;
  bool ascending_ = true;
};

}  // namespace vla::listview
