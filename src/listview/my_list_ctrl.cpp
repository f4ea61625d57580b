/*
 * Builds the device list as a QTableView that owns its DeviceListModel, a DeviceListTableModel
 * adapter over it, and the flat header. Row and column calls from the window go straight to the
 * model, which notifies the adapter, which signals the view. Sort calls also copy the model's sort
 * column and direction to the header's mark. On top of the view come clipboard copy of the
 * selected rows, tooltips for cut cell text, a pointing cursor over link cells and keyboard
 * movement by rows. The profile entry is keyed by the control id and written empty.
 */
#include "listview/my_list_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "listview/my_header_ctrl_ex.h"
#include "listview/row_text.h"
#include "platform/profile.h"
#include "platform/qt/qt_text.h"

namespace vla::listview {
namespace {

constexpr std::u16string_view kProfileSection = u"ListCtrls";
constexpr std::u16string_view kProfileEntry = u"1000";

}  // namespace

// adapter_ is built over model_, which its earlier declaration constructs first; header_ is
// parented to the control, so Qt deletes it with the control.
CMyListCtrl::CMyListCtrl(QWidget* parent)
    : QTableView(parent),
      adapter_(model_),
      header_(new CMyHeaderCtrlEx(this)),
      link_cursor_(Qt::PointingHandCursor),
      pressed_link_cursor_(Qt::PointingHandCursor) {
  // The object name is the control id.
  setObjectName(QString::number(kControlId));
  setHorizontalHeader(header_);
  setModel(&adapter_);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  // Qt's own sorting stays off. Header clicks go through OnHeaderClick to the model, which
  // reorders the rows itself.
  setSortingEnabled(false);
  // Mouse moves then arrive without a pressed button, which the link cursor in mouseMoveEvent
  // needs.
  setMouseTracking(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTabKeyNavigation(false);  // Tab goes on to the next control; the list moves by rows
  setFocusPolicy(Qt::StrongFocus);
  SetRowHeight(20);
  connect(header_, &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClick(column); });
}

CMyListCtrl::~CMyListCtrl() {
  // Store the (empty) layout first, then let go of the rows and their sort data.
  SaveLayout();
  // The view is detached from the adapter before the rows go, so it handles no removal during
  // destruction.
  setModel(nullptr);
  // With the adapter unhooked, RemoveAllRows notifies no one.
  model_.SetObserver(nullptr);
  model_.RemoveAllRows();
}

void CMyListCtrl::SetRowHeight(int pixels) {
  QHeaderView* rows = verticalHeader();
  // Fixed mode with a minimum of 1 lets any height from 1 pixel take effect; the default section
  // size then sets every row.
  rows->setMinimumSectionSize(1);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(pixels);
}

void CMyListCtrl::SetTextColour(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::Text, colour);
  setPalette(p);
}

void CMyListCtrl::SetLinkCursors(const QCursor& link, const QCursor& pressed_link) {
  link_cursor_ = link;
  pressed_link_cursor_ = pressed_link;
}

bool CMyListCtrl::SetColumns(std::u16string_view header) {
  const bool ok = model_.SetColumns(header);
  // Widths are applied even when SetColumns reports failure, from whatever columns the model then
  // holds; a negative width becomes 0.
  ApplyColumnWidths();
  return ok;
}

void CMyListCtrl::ApplyColumnWidths() {
  const auto& columns = model_.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    header_->resizeSection(static_cast<int>(i), std::max(0, columns[i].width));
  }
}

int CMyListCtrl::AddRow(const RowTexts& texts) {
  return model_.AddRow(texts);
}

void CMyListCtrl::AddRows(std::vector<RowTexts> rows) {
  // One announcement per batch: the view lays out one insertion instead of one per row.
  model_.AddRows(std::move(rows));
}

bool CMyListCtrl::SetCellText(int row, int column, std::u16string_view text) {
  return model_.SetCellText(row, column, text);
}

std::u16string CMyListCtrl::CellText(int row, int column) const {
  return model_.CellText(row, column);
}

int CMyListCtrl::RowCount() const {
  return model_.RowCount();
}

void CMyListCtrl::RemoveAllRows() {
  model_.RemoveAllRows();
}

void CMyListCtrl::SortByColumn(int column, bool ascending) {
  model_.SortByColumn(column, ascending);
  // The mark is taken from the model's state rather than from the arguments, so it shows the sort
  // the model holds.
  ShowSortMark();
}

void CMyListCtrl::OnHeaderClick(int column) {
  // The model decides the resulting sort column and direction; the mark then mirrors them.
  model_.OnHeaderClick(column);
  ShowSortMark();
}

void CMyListCtrl::ShowSortMark() {
  header_->SetSortMark(model_.SortColumn(), model_.Ascending());
}

std::vector<int> CMyListCtrl::SelectedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  // selectedRows() gives rows in selection order; sorting puts them top to bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CMyListCtrl::LoadLayout(platform::IProfile& profile) {
  // Kept so that SaveLayout, which the destructor also runs, knows where to write; the profile
  // must therefore outlive the control.
  profile_ = &profile;
  // Read and dropped: the entry exists for compatibility, no layout is restored from it.
  (void)profile.GetProfileBinary(kProfileSection, kProfileEntry);
}

void CMyListCtrl::SaveLayout() {
  // Before LoadLayout has run, nothing is written.
  if (profile_ == nullptr) return;
  profile_->WriteProfileBinary(kProfileSection, kProfileEntry, {});
}

bool CMyListCtrl::IsOnLinkCell(const QPoint& viewport_pos) const {
  const QModelIndex index = indexAt(viewport_pos);
  return index.isValid() && index.column() == kLinkColumn &&
         HasWebPage(model_.CellText(index.row(), kLinkColumn));
}

std::vector<int> CMyListCtrl::ShownColumns() const {
  std::vector<int> columns;
  // Walks visual positions so the copied columns follow the on-screen order after a section is
  // moved; logical indexes are returned because the model is indexed by them.
  for (int visual = 0; visual < header_->count(); ++visual) {
    const int logical = header_->logicalIndex(visual);
    if (!header_->isSectionHidden(logical) && header_->sectionSize(logical) > 0) columns.push_back(logical);
  }
  return columns;
}

std::u16string CMyListCtrl::SelectedRowsText() const {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return {};
  return RowsAsTabSeparatedText(model_, rows, ShownColumns());
}

void CMyListCtrl::CopySelectedRows() const {
  const std::u16string text = SelectedRowsText();
  // With no selection the clipboard is left as it was.
  if (!text.empty()) QApplication::clipboard()->setText(platform::qt::ToQString(text));
}

bool CMyListCtrl::CellTextIsCut(int row, int column) const {
  const QModelIndex index = model()->index(row, column);
  if (!index.isValid()) return false;
  // The item delegate keeps a margin on each side of the text.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const QString text = platform::qt::ToQString(model_.CellText(row, column));
  // For example, a 100-pixel column with a margin of 3 leaves 94 pixels for the text.
  return fontMetrics().horizontalAdvance(text) > columnWidth(column) - 2 * margin;
}

void CMyListCtrl::keyPressEvent(QKeyEvent* event) {
  // Handled before QTableView so the copy shortcut always yields the whole selected rows with
  // their header line.
  if (event->matches(QKeySequence::Copy)) {
    CopySelectedRows();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool CMyListCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && CellTextIsCut(index.row(), index.column())) {
      // Passing the cell's rectangle hides the tooltip once the mouse leaves that cell.
      QToolTip::showText(help->globalPos(),
                         platform::qt::ToQString(model_.CellText(index.row(), index.column())), viewport(),
                         visualRect(index));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    // Returning true without the base handler keeps the view from showing its own tooltip over
    // text that fits.
    return true;
  }
  return QTableView::viewportEvent(event);
}

// Rows, not cells: left and right scroll the columns into view, Home and End go to the first and the
// last row. Up, down and the page keys keep their meaning.
QModelIndex CMyListCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  switch (action) {
    case MoveLeft:
    case MoveRight: {
      QScrollBar* bar = horizontalScrollBar();
      // Scrolls four single steps per key press; with a step of 20 that is 80 pixels. The current
      // index is returned unchanged, so the selection stays put.
      bar->setValue(bar->value() + (action == MoveLeft ? -bar->singleStep() : bar->singleStep()) * 4);
      return current;
    }
    case MoveHome:
    case MoveEnd: {
      // In an empty list Home and End do nothing.
      if (model()->rowCount() == 0) return current;
      const int row = action == MoveHome ? 0 : model()->rowCount() - 1;
      // Keeps the current column, or uses column 0 when there is no current index.
      return model()->index(row, current.isValid() ? current.column() : 0);
    }
    default:
      return QTableView::moveCursor(action, modifiers);
  }
}

void CMyListCtrl::mouseMoveEvent(QMouseEvent* event) {
  // The cursor is set on the viewport, the widget that receives the cells' mouse events.
  if (IsOnLinkCell(event->position().toPoint())) {
    viewport()->setCursor(link_cursor_);
  } else {
    // Off a link cell the viewport goes back to its inherited cursor.
    viewport()->unsetCursor();
  }
  QTableView::mouseMoveEvent(event);
}

void CMyListCtrl::mousePressEvent(QMouseEvent* event) {
  // The pressed-link cursor lasts until the next mouse move re-evaluates the cell.
  if (IsOnLinkCell(event->position().toPoint())) viewport()->setCursor(pressed_link_cursor_);
  QTableView::mousePressEvent(event);
}

}  // namespace vla::listview
