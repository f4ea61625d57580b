/*
 * A host-embedded configuration widget: a page list on the left picks one of five pages in a
 * stack, with a status line below. The host drives it through Invoke by dispatch id: it sets the
 * language file, registers the get and set parameter callbacks, starts it and switches pages.
 * Pages read and write device blocks through ReadBlock and WriteBlock, which run the host's
 * callbacks on the CallbackWorker thread and hand results back on the UI thread. After Start, a
 * one-second timer ticks only the visible page.
 */
#include "config_control.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "pages.h"

namespace vla::configctl {
namespace {

constexpr int kTickMs = 1000;
constexpr int kPageListWidth = 170;

// Indexed in step with page_widgets_ and the page constants, so list row i is labelled with key i.
constexpr const char* kPageKeys[ConfigControl::kPageCount] = {"PageInformation", "PageNetwork", "PageVideo",
                                                              "PageTime", "PageUsers"};

// A null pointer gives an empty string.
std::string Utf16ToUtf8(const char16_t* text) {
  return text == nullptr ? std::string() : QString::fromUtf16(text).toStdString();
}

}  // namespace

// worker_ delivers results on this widget's thread. The object name carries the control id.
ConfigControl::ConfigControl(QWidget* parent, int control_id) : QWidget(parent), worker_(this) {
  setObjectName(QString::number(control_id));
  setAutoFillBackground(true);

  page_list_ = new QListWidget(this);
  page_list_->setObjectName(QStringLiteral("pageList"));
  page_list_->setFixedWidth(kPageListWidth);
  page_list_->setStyleSheet(QStringLiteral("QListWidget::item { padding: 7px 8px; }"));
  QFont list_font = page_list_->font();
  list_font.setPointSizeF(list_font.pointSizeF() * 1.1);
  page_list_->setFont(list_font);
  pages_ = new QStackedWidget(this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  status_->setMinimumHeight(36);

  // This order fixes the page indices: list row i selects stack page i.
  page_widgets_ = {new InformationPage(*this), new NetworkPage(*this), new VideoPage(*this),
                   new TimePage(*this), new UsersPage(*this)};
  for (Page* page : page_widgets_) {
    pages_->addWidget(page);
    // Left empty; Retranslate fills in the texts.
    page_list_->addItem(QString());
  }

  auto* right = new QVBoxLayout;
  right->addWidget(pages_, 1);
  right->addWidget(status_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(page_list_);
  layout->addLayout(right, 1);

  tick_ = new QTimer(this);
  tick_->setInterval(kTickMs);

  // ---- Wiring ----
  connect(page_list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 (no selection) is ignored.
    if (row >= 0) pages_->setCurrentIndex(row);
  });
  connect(tick_, &QTimer::timeout, this, [this] { OnTick(); });

  page_list_->setCurrentRow(kInformation);
  Retranslate();
  ShowStatus(Tr("NotConnected"), false);
}

ConfigControl::~ConfigControl() {
  tick_->stop();
  worker_.Stop();  // no callback runs once the host's destroy returns
}

std::int32_t ConfigControl::Invoke(std::int32_t dispid, const VlaArg* args, std::uint32_t count,
                                   VlaArg* result) {
  // Reset first, so every error path leaves result empty.
  if (result != nullptr) *result = VlaArg{VLA_ARG_EMPTY, 0, 0, nullptr};
  const auto is = [&](std::uint32_t i, std::uint32_t type) {
    // Checks only the type. With null args every type check fails, so the call returns a type
    // mismatch.
    return args != nullptr && args[i].type == type;
  };
  const auto expect = [&](std::uint32_t n) { return count == n; };
  // Ids: 5 sets the language file (one string), 6 and 7 set the get and set callbacks (function
  // and user pointers as int_ptr), 3 starts, 12 shows a page. The argument count is checked before
  // the types. Example: 12 with page 2 while page 0 shows puts I4 0 in result.
  switch (dispid) {
    case 5:
      if (!expect(1)) return VLA_DISP_E_BAD_ARG_COUNT;
      if (!is(0, VLA_ARG_BSTR)) return VLA_DISP_E_TYPE_MISMATCH;
      SetLanguageFile(Utf16ToUtf8(args[0].bstr));
      return VLA_DISP_OK;
    case 6:
    case 7: {
      if (!expect(2)) return VLA_DISP_E_BAD_ARG_COUNT;
      if (!is(0, VLA_ARG_INT_PTR) || !is(1, VLA_ARG_INT_PTR)) return VLA_DISP_E_TYPE_MISMATCH;
      auto callback = reinterpret_cast<VlaParmCallback>(args[0].int_ptr);
      void* user = reinterpret_cast<void*>(args[1].int_ptr);
      if (dispid == 6) {
        SetGetCallback(callback, user);
      } else {
        SetSetCallback(callback, user);
      }
      return VLA_DISP_OK;
    }
    case 3:
      if (!expect(0)) return VLA_DISP_E_BAD_ARG_COUNT;
      Start();
      return VLA_DISP_OK;
    case 12: {
      if (!expect(2)) return VLA_DISP_E_BAD_ARG_COUNT;
      if (!is(0, VLA_ARG_I4) || !is(1, VLA_ARG_I4)) return VLA_DISP_E_TYPE_MISMATCH;
      // An out-of-range index returns -1 and leaves the page unchanged.
      const int previous = ShowPage(args[0].i4);
      if (result != nullptr) *result = VlaArg{VLA_ARG_I4, previous, 0, nullptr};
      return VLA_DISP_OK;
    }
    default:
      return VLA_DISP_E_UNKNOWN_ID;
  }
}

void ConfigControl::SetLanguageFile(const std::string& path) {
  texts_.Load(path);  // a file that cannot be read leaves the English texts
  Retranslate();
}

void ConfigControl::SetGetCallback(VlaParmCallback callback, void* user) {
  get_ = callback;
  get_user_ = user;
}

void ConfigControl::SetSetCallback(VlaParmCallback callback, void* user) {
  set_ = callback;
  set_user_ = user;
}

// Unless Connected() holds, Start only shows an error. Otherwise every page loads once and the
// tick timer starts.
void ConfigControl::Start() {
  if (!Connected()) {
    ShowStatus(Tr("NotConnected"), true);
    return;
  }
  started_ = true;
  for (Page* page : page_widgets_) page->Load();
  tick_->start();
}

int ConfigControl::ShowPage(int index) {
  if (index < 0 || index >= kPageCount) return -1;
  const int previous = CurrentPage();
  page_list_->setCurrentRow(index);
  return previous;
}

int ConfigControl::CurrentPage() const {
  return pages_->currentIndex();
}

Page* ConfigControl::PageAt(int index) const {
  return index >= 0 && index < kPageCount ? page_widgets_[static_cast<std::size_t>(index)] : nullptr;
}

QString ConfigControl::StatusText() const {
  return status_->text();
}

QString ConfigControl::Tr(const char* key) const {
  return QString::fromStdString(texts_.Get(key));
}

// When not connected, nothing runs and done is never called. The callback and user pointer are
// copied now, so a later SetGetCallback does not affect queued calls. The buffer is shared by both
// closures, which keep it alive until delivery. done gets success when the result is > 0, plus the
// full-size buffer.
void ConfigControl::ReadBlock(std::uint32_t type, std::int32_t channel, std::uint32_t size,
                              std::function<void(bool, const std::vector<std::uint8_t>&)> done) {
  if (!Connected()) return;
  auto buffer = std::make_shared<std::vector<std::uint8_t>>(size);
  VlaParmCallback get = get_;
  void* user = get_user_;
  worker_.Run([=] { return get(type, channel, buffer->data(), size, user); },
              [buffer, done = std::move(done)](std::int32_t result) { done(result > 0, *buffer); });
}

void ConfigControl::WriteBlock(std::uint32_t type, std::int32_t channel, std::vector<std::uint8_t> bytes,
                               std::function<void(bool)> done) {
  // The same rules apply as for ReadBlock. In addition, the buffer is zeroed on the UI thread
  // after the call.
  if (!Connected()) return;
  auto buffer = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  VlaParmCallback set = set_;
  void* user = set_user_;
  ShowStatus(Tr("Writing"), false);
  worker_.Run(
      [=] { return set(type, channel, buffer->data(), static_cast<std::uint32_t>(buffer->size()), user); },
      [buffer, done = std::move(done)](std::int32_t result) {
        // A copy of a secret (a login key) is not left in freed memory.
        std::fill(buffer->begin(), buffer->end(), std::uint8_t{0});
        done(result > 0);
      });
}

void ConfigControl::ShowStatus(const QString& text, bool error) {
  status_->setText(text);
  status_->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QStringLiteral("color: #1b5e20;"));
}

void ConfigControl::SetChannelCount(std::uint32_t count) {
  // A count of 0 is treated as 1.
  channel_count_ = count == 0 ? 1 : count;
  static_cast<VideoPage*>(page_widgets_[kVideo])->SetChannelCount(channel_count_);
}

void ConfigControl::Retranslate() {
  for (int i = 0; i < kPageCount; ++i) page_list_->item(i)->setText(Tr(kPageKeys[i]));
  for (Page* page : page_widgets_) page->Retranslate();
}

void ConfigControl::OnTick() {
  // Hidden or not-yet-started controls do not tick, and only the current page gets the tick.
  if (!started_ || !isVisible()) return;
  if (Page* page = PageAt(CurrentPage())) page->Tick();
}

void ConfigControl::keyPressEvent(QKeyEvent* event) {
  // Enter belongs to the page (its save), so it never reaches the host window (where it closes).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (Page* page = PageAt(CurrentPage())) page->DefaultAction();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vla::configctl
