#include "app/vlassistant_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/about_dlg.h"
#include "app/app_texts.h"
#include "app/static_button.h"
#include "devlibs/device_libraries.h"
#include "devlibs/vl_api.h"
#include "discovery/search_report.h"
#include "discovery/search_state.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "listview/art.h"
#include "listview/edit_ex.h"
#include "listview/my_list_ctrl.h"
#include "listview/progress_ctrl_ex.h"
#include "listview/row_text.h"
#include "netparams/updata_net_param.h"
#include "onvif/onvif_net_params.h"
#include "onvif/onvif_search.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/parse.h"
#include "platform/profile.h"
#include "platform/qt/qt_file_dialog.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_ui_bridge.h"
#include "platform/text.h"
#include "upgrade/upgrade_batch.h"
#include "upgrade/upgrade_file.h"

namespace vla::app {
namespace {

using platform::qt::ToQString;
using platform::qt::ToU16;

constexpr int kWindowWidth = 1064;  // the eleven columns of the English header fit
constexpr int kWindowHeight = 600;
// The dialog brush: the background of the window and of its static controls.
const QColor kDialogBrush(0x44, 0x44, 0x44);

QString Id(int id) {
  return QString::number(id);
}

// Said when not even the English file loads, so the note never shows as a bare key.
constexpr std::u16string_view kLanguageFileMissingText =
    u"The language file {0} could not be loaded; the texts are in English.";

// The text of key, or `fallback` when the catalogue has none.
std::u16string TextOr(std::u16string_view key, std::u16string_view fallback) {
  std::u16string text = i18n::Translate(key);
  return text == key ? std::u16string(fallback) : text;
}

// The profile entry of the ONVIF switch: one byte, 1 on.
constexpr std::u16string_view kSettingsSection = u"Settings";
constexpr std::u16string_view kOnvifEntry = u"OnvifDevices";

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr int kFinishingTickMs = 200;

}  // namespace

// What the upgrade reads and changes in the window: the list's cells by row, the Search button,
// the login and path edits, and the search's results (only once a search has settled).
class CVLAssistantDlg::UpgradePorts final : public upgrade::IUpgradeList,
                                            public upgrade::IUpgradeControls,
                                            public upgrade::IDeviceDirectory {
 public:
  explicit UpgradePorts(CVLAssistantDlg& window) : w_(window) {}

  int RowCount() const override { return w_.list_->RowCount(); }
  std::u16string CellText(int row, int column) const override { return w_.list_->CellText(row, column); }
  void SetCellText(int row, int column, std::u16string_view text) override {
    w_.list_->SetCellText(row, column, text);
  }
  int NextSelectedRow(int after) const override {
    for (const int row : w_.list_->SelectedRows()) {  // in list order
      if (row > after) return row;
    }
    return -1;
  }

  void SetSearchEnabled(bool enabled) override {
    // A search that runs keeps its button disabled; it enables it itself when it ends.
    if (enabled && w_.search_running_) return;
    w_.search_button_->setEnabled(enabled && !w_.finishing_);
  }
  std::u16string UserName() const override { return ToU16(w_.user_name_->text()); }
  std::u16string Password() const override { return ToU16(w_.password_->text()); }
  std::u16string UpgradeFileText() const override { return ToU16(w_.upgrade_file_path_edit_->text()); }
  void SetUpgradeFileText(std::u16string_view text) override {
    w_.upgrade_file_path_edit_->setText(ToQString(text));
  }

  std::optional<std::uint32_t> ClassOf(std::u16string_view ip) const override {
    if (!w_.search_state_ || !w_.device_list_settled_) return std::nullopt;
    const _msg_broadcast_t* record = w_.search_state_->FindByIp(ip);
    if (record == nullptr) return std::nullopt;
    return record->dev_class;
  }
  std::optional<std::uint32_t> KindOf(std::u16string_view ip) const override {
    if (!w_.search_state_ || !w_.device_list_settled_) return std::nullopt;
    return w_.search_state_->FindKindByIp(ip);
  }
  std::optional<std::string> OnvifServiceOf(std::u16string_view ip) const override {
    const onvif_app::OnvifDevice* device = w_.OnvifDeviceAt(ip);
    if (device == nullptr) return std::nullopt;
    return device->service_url;
  }

 private:
  CVLAssistantDlg& w_;
};

CVLAssistantDlg::CVLAssistantDlg(WindowServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      bridge_(std::make_unique<platform::qt::QtUiBridge>()),
      timers_(std::make_unique<platform::qt::QtWindowTimers>([this](int id) { OnTimer(id); })) {
  setObjectName(QStringLiteral("102"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint);
  setWindowIcon(QIcon(listview::LoadArt(listview::kWindowIcon)));
  skin_images_ = skin::SkinImages::Load();
  setMouseTracking(true);  // the title buttons follow the mouse without a button held
  CreateControls();
  setAcceptDrops(true);
  upgrade_ports_ = std::make_unique<UpgradePorts>(*this);
  platform::IFileDialog* file_dialog = services_.file_dialog;
  if (file_dialog == nullptr) {
    own_file_dialog_ = std::make_unique<platform::qt::QtFileDialog>(this);
    file_dialog = own_file_dialog_.get();
  }
  upgrade::UpgradeServices upgrade_services{services_.decoder, services_.camera, services_.recorder,
                                            *bridge_,          *timers_,         services_.dialogs,
                                            *upgrade_ports_,   *upgrade_ports_,  *upgrade_ports_};
  upgrade_services.onvif = services_.onvif;
  upgrade_ = std::make_unique<upgrade::UpgradeBatch>(upgrade_services);
  if (services_.onvif != nullptr) {
    onvif_directory_ = std::make_unique<onvif_app::OnvifDirectory>();
    onvif_search_ = std::make_unique<onvif_app::OnvifSearch>(*services_.onvif, *onvif_directory_);
  }
  upgrade_file_choice_ = std::make_unique<upgrade::UpgradeFileChoice>(*upgrade_, *upgrade_ports_,
                                                                      services_.dialogs, *file_dialog);
  finishing_timer_ = new QTimer(this);

  // ---- Wiring: every control, command, timer and message of the window and its handler. ----
  connect(search_button_, &QPushButton::clicked, this, [this] { OnSearch(); });                   // 1007
  connect(upgrade_file_button_, &QPushButton::clicked, this, [this] { OnChooseUpgradeFile(); });  // 1014
  connect(hidden_button_, &QPushButton::clicked, this, [this] { OnHiddenButton(); });             // 1041
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint&) { OnListRightClick(QCursor::pos()); });  // right click
  connect(list_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { OnListClick(i.row(), i.column()); });  // click
  connect(list_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { OnListDoubleClick(i.row(), i.column()); });  // double click
  upgrade_->SetMessageSink([this](int message, std::intptr_t wparam, std::intptr_t lparam) {
    OnUserMessage(message, wparam, lparam);  // 1125 from the decoder upgrade callback
  });
  connect(finishing_timer_, &QTimer::timeout, this, [this] { OnFinishingTick(); });
  // Double click -> DeviceDispatch: camera-library device -> login and configuration (its hook);
  //   any other -> OpenNetParamDialog; the dialog's end after a modify -> FindMovedDevice, which
  //   searches again, and OnSearchFinished selects the device by its MAC (SelectMovedDevice).
  // Timers (OnTimer): 101 search progress -> OnSearchProgressTimer,
  //                   100 upgrade monitor  -> OnUpgradeMonitorTimer -> UpgradeBatch.
  // Messages (OnUserMessage): 1124 WM_SEARCH_FINISHED -> OnSearchFinished,
  //                           1125 WM_UPGRADE_FINISHED -> OnUpgradeFinished -> UpgradeBatch.
  // Commands: 32771 upgrade (context menu) -> OnUpgrade -> UpgradeBatch::OnUpgrade;
  //           window menu: 16..31 -> OnAbout, move, minimise, close.
  // Drops (dropEvent): files dropped on the window -> OnDropFiles -> UpgradeFileChoice.
  // Close (closeEvent): upgrades still running -> ask, then BeginFinishing (OnFinishingTick).
  // Keys (eventFilter): Escape and Enter are swallowed; Alt+Space opens the window menu; F5
  //   searches (OnSearch); Shift+F10 and the Menu key in the list open its context menu
  //   (OnListContextKey). The list itself copies its selected rows on Ctrl+C.
  // Tab order: Search, list, upgrade-file button, its path, user name, password.
  setTabOrder(search_button_, list_);
  setTabOrder(list_, upgrade_file_button_);
  setTabOrder(upgrade_file_button_, upgrade_file_path_edit_);
  setTabOrder(upgrade_file_path_edit_, user_name_);
  setTabOrder(user_name_, password_);
  qApp->installEventFilter(this);

  OnInitDialog();
}

CVLAssistantDlg::~CVLAssistantDlg() {
  qApp->removeEventFilter(this);
  Shutdown();
}

void CVLAssistantDlg::CreateControls() {
  search_button_ = new CStaticButton(this);
  search_button_->setObjectName(Id(kSearchButtonId));
  progress_ = new listview::CProgressCtrlEx(this);
  progress_->setObjectName(Id(kProgressId));
  list_ = new listview::CMyListCtrl(this);
  list_->setObjectName(Id(kDeviceListId));
  upgrade_file_button_ = new CStaticButton(this);
  upgrade_file_button_->setObjectName(Id(kUpgradeFileButtonId));
  upgrade_file_path_edit_ = new listview::CEditEx(this);
  upgrade_file_path_edit_->setObjectName(Id(kUpgradeFilePathId));
  upgrade_file_path_edit_->setReadOnly(true);
  user_name_label_ = new QLabel(this);
  user_name_label_->setObjectName(Id(kUserNameLabelId));
  user_name_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  password_label_ = new QLabel(this);
  password_label_->setObjectName(Id(kPasswordLabelId));
  password_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  user_name_ = new listview::CEditEx(this);
  user_name_->setObjectName(Id(kUserNameId));
  password_ = new listview::CEditEx(this);
  password_->setObjectName(Id(kPasswordId));
  password_->setEchoMode(QLineEdit::Password);
  hidden_button_ = new QPushButton(this);
  hidden_button_->setObjectName(Id(kHiddenButtonId));
  hidden_button_->setAutoDefault(false);
  hidden_button_->hide();

  status_line_ = new QLabel(this);
  status_line_->setObjectName(QStringLiteral("statusLine"));
  status_line_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status_line_->setTextFormat(Qt::PlainText);

  ApplyControlColours();

  window_menu_ = new QMenu(this);
  window_menu_->setObjectName(QStringLiteral("windowMenu"));
  auto add = [this](const QString& text, int command) {
    QAction* action = window_menu_->addAction(text);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
    return action;
  };
  add(QStringLiteral("Move"), kMoveCommand);
  add(QStringLiteral("Minimize"), kMinimiseCommand);
  window_menu_->addSeparator();
  add(QStringLiteral("Close"), kCloseCommand);

  setFixedSize(kWindowWidth, kWindowHeight);
  LayoutControls();
}

// Control colours: edits and the list keep their own; the window and its static texts take the
// dialog brush, the texts drawn in white on it.
void CVLAssistantDlg::ApplyControlColours() {
  QPalette window_palette = palette();
  window_palette.setColor(QPalette::Window, kDialogBrush);
  setPalette(window_palette);
  for (QLabel* label : {user_name_label_, password_label_, status_line_}) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, kDialogBrush);
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
    label->setAutoFillBackground(true);
  }
}

void CVLAssistantDlg::LayoutControls() {
  const int w = width();
  const int h = height();
  // The tool band under the title strip, the list, and the skin's bottom band.
  const int top = kTitleStripHeight + 8;
  search_button_->setGeometry(12, top, 90, 24);
  progress_->setGeometry(114, top + 4, w - 126, 16);
  const int list_top = top + 34;
  const int status_height = 20;
  // The status line sits on the body just above the skin's bottom band.
  const int status_top = h - skin::kBottomBand - 4 - status_height;
  list_->setGeometry(12, list_top, w - 24, status_top - 4 - list_top);
  status_line_->setGeometry(12, status_top, w - 24, status_height);
  const int row_y = h - skin::kBottomBand + 2;  // the 38-pixel button centred in the band
  upgrade_file_button_->setGeometry(12, row_y, 38, 38);
  upgrade_file_path_edit_->setGeometry(58, row_y + 7, 400, 24);
  const int edit_w = 140;
  const int label_w = 90;
  password_->setGeometry(w - 12 - edit_w, row_y + 7, edit_w, 24);
  password_label_->setGeometry(w - 12 - edit_w - 6 - label_w, row_y + 7, label_w, 24);
  user_name_->setGeometry(w - 12 - edit_w - 6 - label_w - 12 - edit_w, row_y + 7, edit_w, 24);
  user_name_label_->setGeometry(w - 12 - 2 * edit_w - 2 * 6 - 2 * label_w - 12, row_y + 7, label_w, 24);
}

bool CVLAssistantDlg::OnInitDialog() {
  // The language first: it fills the list header, the caption and the labels.
  const std::u16string code = i18n::ReadLanguageCode(i18n::LangIniPath(services_.program_directory));
  SetLanguage(&code);

  // The standard entries of the window menu, in the chosen language, then "About".
  for (QAction* action : window_menu_->actions()) {
    const int command = action->data().toInt();
    if (command == kMoveCommand) action->setText(TranslatedQ(u"Move"));
    if (command == kMinimiseCommand) action->setText(TranslatedQ(u"Minimize"));
    if (command == kCloseCommand) action->setText(TranslatedQ(u"Close"));
  }
  if (services_.onvif != nullptr) {
    // The ONVIF switch: off unless the profile kept it on.
    window_menu_->addSeparator();
    onvif_action_ = window_menu_->addAction(TranslatedQ(u"OnvifDevices"));
    onvif_action_->setData(kOnvifCommand);
    onvif_action_->setCheckable(true);
    const auto kept = services_.profile.GetProfileBinary(kSettingsSection, kOnvifEntry);
    onvif_shown_ = services_.onvif_on_start || (kept && kept->size() == 1 && (*kept)[0] == 1);
    onvif_action_->setChecked(onvif_shown_);
    connect(onvif_action_, &QAction::toggled, this, [this](bool on) { SetOnvifDevicesShown(on); });
  }
  window_menu_->addSeparator();
  QAction* about = window_menu_->addAction(TranslatedQ(u"About"));
  about->setData(kAboutCommand);
  connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });

  setWindowIcon(QIcon(listview::LoadArt(listview::kWindowIcon)));

  // Sockets layer. On failure the window stays up with its texts, without libraries or search.
  if (!services_.start_sockets || !services_.start_sockets()) return false;

  recorder_ready_ = services_.recorder.Init();
  upgrade_->SetRecorderReady(recorder_ready_);
  libraries_started_ = true;

  const QPixmap row_height = listview::LoadArt(listview::kRowHeightBitmap);
  list_->SetRowHeight(row_height.isNull() ? 20 : row_height.height());
  list_->setShowGrid(true);
  list_->LoadLayout(services_.profile);
  list_->SetTextColour(QColor(20, 20, 255));
  list_->SetLinkCursors(listview::LoadCursor(listview::kLinkCursor),
                        listview::LoadCursor(listview::kPressedLinkCursor));

  progress_->setRange(0, 100);
  progress_->SetStep(1);
  progress_->setValue(0);

  upgrade_->SetUpgradeFilePath(u"");

  search_state_ = std::make_unique<discovery::SearchState>();

  setWindowTitle(WithVersion(TranslatedQ(u"WindowTitle")));
  user_name_->setText(QStringLiteral("admin"));
  password_->clear();

  search_button_->SetBitmaps(listview::kSearchButtonBitmap, 3, 90, 24);
  upgrade_file_button_->SetBitmaps(listview::kUpgradeFileButtonBitmap, 3, 38, 38);

  OnSearch();
  return true;
}

void CVLAssistantDlg::SetLanguage(const std::u16string* code) {
  current_language = code != nullptr ? *code : std::u16string(u"en");
  // The exact file, then the same name in another letter case, then English: a language that cannot
  // be loaded must not leave the list without columns.
  i18n::TranslationCatalogue catalogue;
  const i18n::LanguageLoad load =
      i18n::LoadLanguage(catalogue, services_.program_directory, current_language);
  i18n::SetProcessCatalogue(std::move(catalogue));
  if (!load.missing.empty()) ReportMissingLanguage(load.missing, load.loaded);
  list_->SetColumns(i18n::Translate(u"SearchListHeader"));
  if (list_->Model().ColumnCount() == 0) {
    if (load.missing.empty()) {
      std::fprintf(stderr,
                   "vlassistant: %s defines no list columns (SearchListHeader); English titles are used\n",
                   load.loaded.c_str());
    }
    list_->SetColumns(i18n::kBuiltInListHeader);
  }
  setWindowTitle(TranslatedQ(u"WindowTitle"));
  user_name_label_->setText(TranslatedQ(u"UserName"));
  password_label_->setText(TranslatedQ(u"Password"));
  // The two buttons show only pictures: their tooltips say what they do.
  search_button_->setToolTip(TranslatedQ(u"SearchTip"));
  upgrade_file_button_->setToolTip(TranslatedQ(u"UpgradeFileTip"));
  config_language_file = i18n::ConfigLanguageFileFor(current_language);
}

void CVLAssistantDlg::ReportMissingLanguage(const std::string& missing, const std::string& loaded) {
  if (loaded.empty()) {
    std::fprintf(stderr,
                 "vlassistant: cannot load the language file \"%s\", nor an English one; the texts show "
                 "their keys\n",
                 missing.c_str());
  } else {
    std::fprintf(stderr, "vlassistant: cannot load the language file \"%s\"; the texts are English (%s)\n",
                 missing.c_str(), loaded.c_str());
  }
  // The window names the file (it lies beside the program); standard error has the whole path.
  const std::string name = missing.substr(missing.rfind('/') + 1);
  std::u16string quoted = u"\u201c";  // appended, not "literal + temporary" (a gcc 12 -O3 warning)
  quoted += platform::Utf8ToUtf16(name);
  quoted += u"\u201d";
  language_note_ =
      discovery::FillPlaceholders(TextOr(u"LanguageFileMissing", kLanguageFileMissingText), {quoted});
  ShowStatus({});
}

// The status line: the language note (for the whole run) and what the last search found. A text
// too long for the line is cut with an ellipsis and shown whole in its tooltip.
void CVLAssistantDlg::ShowStatus(const std::u16string& search_report) {
  std::u16string text = language_note_;
  if (!text.empty() && !search_report.empty()) text += u"  ";
  text += search_report;
  status_text_ = ToQString(text);
  const QString shown =
      status_line_->fontMetrics().elidedText(status_text_, Qt::ElideMiddle, status_line_->width());
  status_line_->setText(shown);
  status_line_->setToolTip(shown == status_text_ ? QString() : status_text_);
}

// ---- Search ----

void CVLAssistantDlg::OnSearch() {
  if (search_running_ || !search_state_ || shut_down_ || finishing_) return;
  search_button_->setEnabled(false);
  if (search_thread_.joinable()) search_thread_.join();  // the previous search has finished
  search_running_ = true;
  device_list_settled_ = false;
  stop_search_ = false;
  progress_->SetCaption(TranslatedQ(u"SearchRunning"));
  ShowStatus({});
  search_cycle_ =
      std::make_unique<discovery::SearchCycle>(services_.decoder, services_.camera, *search_state_, *this);
  if (onvif_search_ && onvif_shown_) {
    onvif_search_->SetCredentials(platform::Utf16ToUtf8(ToU16(user_name_->text())),
                                  platform::Utf16ToUtf8(ToU16(password_->text())));
    search_cycle_->SetExtraSearch(onvif_search_.get());
  } else if (onvif_directory_) {
    onvif_directory_->Clear();
  }
  search_thread_ = std::thread([this] { search_cycle_->Run(&stop_search_); });
}

void CVLAssistantDlg::SetOnvifDevicesShown(bool shown) {
  if (services_.onvif == nullptr || shown == onvif_shown_) return;
  onvif_shown_ = shown;
  if (onvif_action_ != nullptr && onvif_action_->isChecked() != shown) onvif_action_->setChecked(shown);
  services_.profile.WriteProfileBinary(kSettingsSection, kOnvifEntry,
                                       {static_cast<unsigned char>(shown ? 1 : 0)});
}

const onvif_app::OnvifDevice* CVLAssistantDlg::OnvifDeviceAt(std::u16string_view ip) const {
  if (!onvif_directory_ || !search_state_ || !device_list_settled_ || search_running_) return nullptr;
  const _msg_broadcast_t* record = search_state_->FindByIp(ip);
  if (record == nullptr || !search_state_->FoundOverOnvif(*record)) return nullptr;
  return onvif_directory_->Find(platform::Utf16ToUtf8(ip));
}

void CVLAssistantDlg::BeginSearch() {
  bridge_->Send([this] {
    list_->RemoveAllRows();
    progress_->setValue(0);
    timers_->StartTimer(SEARCH_PROGRESS_TIMER, kSearchProgressPeriodMs);
  });
}

void CVLAssistantDlg::SetListEnabled(bool enabled) {
  bridge_->Send([this, enabled] {
    list_->setEnabled(enabled);
    // Enabled again only after the last record was written: lookups may now read the list.
    if (enabled) device_list_settled_ = true;
  });
}

void CVLAssistantDlg::AddRows(std::vector<listview::RowTexts> rows) {
  bridge_->Send([this, &rows] { list_->AddRows(std::move(rows)); });
}

void CVLAssistantDlg::SortByColumn(int column, bool ascending) {
  bridge_->Send([this, column, ascending] { list_->SortByColumn(column, ascending); });
}

void CVLAssistantDlg::Renumber() {
  bridge_->Send([this] {
    const int rows = list_->RowCount();
    for (int i = 1; i <= rows; ++i) {
      const std::string number = std::to_string(i);
      list_->SetCellText(i - 1, 0, std::u16string(number.begin(), number.end()));
    }
  });
}

void CVLAssistantDlg::ReportConflicts(const std::vector<discovery::MacConflict>& conflicts) {
  bridge_->Send([this, &conflicts] { pending_conflicts_ = conflicts; });
}

void CVLAssistantDlg::Finished() {
  bridge_->Post([this] { OnUserMessage(WM_SEARCH_FINISHED, 0, 0); });
}

void CVLAssistantDlg::OnSearchProgressTimer() {
  if (progress_->value() < 90) progress_->StepIt();
}

void CVLAssistantDlg::OnSearchFinished() {
  progress_->setValue(100);
  progress_->SetCaption(TranslatedQ(u"SearchDone"));
  timers_->KillTimer(SEARCH_PROGRESS_TIMER);
  search_button_->setEnabled(true);
  search_running_ = false;
  device_list_settled_ = true;
  // The cycle has posted its end: it writes nothing more, its outcome can be read here.
  if (search_cycle_ && search_state_) {
    const discovery::SearchReport report = discovery::ReportOf(search_cycle_->Outcome(), *search_state_);
    ShowStatus(
        discovery::SearchReportText(report, discovery::CurrentSearchPlace(), i18n::ProcessCatalogue()));
  }
  update();
  // The first search runs while the list is still disabled, so the focus went to the folder button;
  // once the devices are there, the keyboard starts on them.
  if (!first_search_finished_) {
    first_search_finished_ = true;
    if (focusWidget() == nullptr || focusWidget() == upgrade_file_button_)
      list_->setFocus(Qt::OtherFocusReason);
  }
  if (!pending_conflicts_.empty()) {
    // Two addresses claimed one MAC: the list shows the first; say so, with both addresses.
    std::u16string text = i18n::Translate(u"MacConflict");
    for (const discovery::MacConflict& c : pending_conflicts_)
      text += u"\n" + c.mac + u": " + c.listed_ip + u", " + c.other_ip;
    pending_conflicts_.clear();
    services_.dialogs.Ask(
        text, i18n::Translate(u"Message"),
        platform::MessageStyle{platform::MessageButtons::Ok, platform::MessageIcon::Warning});
  }
  if (search_again_) {
    search_again_ = false;
    OnSearch();
  } else if (moved_device_) {
    SelectMovedDevice();
  }
  // A copy: the observer may replace itself while it runs.
  if (const auto observer = search_finished_observer_) observer();
}

// ---- Timers, messages, window menu ----

void CVLAssistantDlg::OnTimer(int timer_id) {
  if (timer_id == SEARCH_PROGRESS_TIMER) {
    OnSearchProgressTimer();
  } else if (timer_id == kUpgradeMonitorTimer) {
    OnUpgradeMonitorTimer();
  }
}

bool CVLAssistantDlg::TimerRunning(int timer_id) const {
  return timers_->IsRunning(timer_id);
}

void CVLAssistantDlg::OnUpgradeMonitorTimer() {
  upgrade_->OnUpgradeMonitorTimer();
}

void CVLAssistantDlg::OnUserMessage(int message, std::intptr_t /*wparam*/, std::intptr_t lparam) {
  if (message == WM_SEARCH_FINISHED) {
    OnSearchFinished();
  } else if (message == WM_UPGRADE_FINISHED) {
    OnUpgradeFinished(lparam);
  }
}

void CVLAssistantDlg::OnUpgradeFinished(std::intptr_t row) {
  upgrade_->OnUpgradeFinished(row);
}

void CVLAssistantDlg::OnSysCommand(int command) {
  if (command >= kAboutCommand && command <= kLastAboutCommand) {
    OnAbout();
  } else if (command == kMoveCommand) {
    if (windowHandle() != nullptr) windowHandle()->startSystemMove();
  } else if (command == kMinimiseCommand) {
    showMinimized();
  } else if (command == kCloseCommand) {
    close();
  }
}

void CVLAssistantDlg::ShowWindowMenu(const QPoint& global_pos) {
  window_menu_->popup(global_pos);
}

void CVLAssistantDlg::OnAbout() {
  auto* about = new CAboutDlg(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->open();
}

// ---- Device list ----

void CVLAssistantDlg::OnListRightClick(const QPoint& global_pos) {
  // Menu 132: its one item is the upgrade command, with its text from the language file.
  const std::vector<int> rows = list_->SelectedRows();
  if (rows.empty()) return;
  if (context_menu_) context_menu_->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(Id(kContextMenuId));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* upgrade = menu->addAction(TranslatedQ(u"Upgrade"));
  upgrade->setObjectName(Id(kUpgradeCommand));
  upgrade->setData(kUpgradeCommand);
  upgrade->setEnabled(UpgradeCommandEnabled(rows));
  connect(upgrade, &QAction::triggered, this, [this] { OnUpgrade(); });
  context_menu_ = menu;
  menu->popup(global_pos);
}

// From the keyboard the menu opens below the address of the first selected row.
void CVLAssistantDlg::OnListContextKey() {
  // Some platforms send both the key and a keyboard context-menu event: one menu is enough.
  if (const QMenu* open = context_menu_.data(); open != nullptr && open->isVisible()) return;
  const std::vector<int> rows = list_->SelectedRows();
  if (rows.empty()) return;
  list_->scrollTo(list_->model()->index(rows.front(), listview::CMyListCtrl::kLinkColumn));
  const QRect cell =
      list_->visualRect(list_->model()->index(rows.front(), listview::CMyListCtrl::kLinkColumn));
  OnListRightClick(list_->viewport()->mapToGlobal(cell.bottomLeft()));
}

bool CVLAssistantDlg::UpgradeCommandEnabled(const std::vector<int>& rows) const {
  for (const int row : rows) {
    const int number = platform::LeadingInt(list_->CellText(row, 0));
    // A row whose number is outside 1..5120 has no slot, so no busy flag to read.
    if (number >= 1 && number <= kSlots && upgrade_->SlotBusy(number - 1)) {
      return false;
    }
    const std::u16string type = list_->CellText(row, 3);
    if (EqualsIgnoringAsciiCase(type, u"SOFTDECODER") || EqualsIgnoringAsciiCase(type, u"E-NVS")) {
      return false;
    }
  }
  return true;
}

void CVLAssistantDlg::OnListClick(int row, int column) {
  if (row < 0 || row > kSlots || column != listview::CMyListCtrl::kLinkColumn) return;
  const std::u16string ip = list_->CellText(row, 1);
  // The address is a stranger's text: only a dotted IPv4 address other than 0.0.0.0 (a device
  // without an address yet) becomes part of a URL.
  if (!listview::HasWebPage(ip)) return;
  int port = 80;
  if (search_state_ && device_list_settled_) {
    char narrow_ip[16] = {};
    platform::WideToNarrow(ip, narrow_ip);
    const std::string_view narrow(narrow_ip, ::strnlen(narrow_ip, sizeof narrow_ip));
    if (const _msg_broadcast_t* record = search_state_->FindByIp(narrow)) {
      port = record->web_port;
    }
  }
  const std::u16string url = u"http://" + ip + u":" + ToU16(QString::number(port));
  if (!services_.browser.Open(url, kShowCommand)) {
    // Said in the window, not only on standard error, where a desktop user never looks.
    services_.dialogs.Ask(discovery::FillPlaceholders(i18n::Translate(u"BrowserFailed"), {url}),
                          i18n::Translate(u"Error"), platform::kErrorBox);
  }
}

void CVLAssistantDlg::OnListDoubleClick(int row, int /*column*/) {
  dispatch_.OnDoubleClick(row);
}

int CVLAssistantDlg::RowCount() const {
  return list_->RowCount();
}

std::u16string CVLAssistantDlg::CellText(int row, int column) const {
  return list_->CellText(row, column);
}

const discovery::SearchState* CVLAssistantDlg::FoundDevices() const {
  return search_state_ && device_list_settled_ ? search_state_.get() : nullptr;
}

void CVLAssistantDlg::OpenNetParamDialog(netparams::NetParamInputs inputs) {
  netparams::CUpdataNetParam* dialog = nullptr;
  if (const onvif_app::OnvifDevice* device = OnvifDeviceAt(inputs.ip_text)) {
    // A device found over ONVIF: its settings are read and written with the login of the edits;
    // ONVIF cannot change a MAC address.
    inputs.mac_locked = 1;
    const onvif::Target target{device->service_url, platform::Utf16ToUtf8(ToU16(user_name_->text())),
                               platform::Utf16ToUtf8(ToU16(password_->text()))};
    dialog = new netparams::CUpdataNetParam(
        std::move(inputs),
        std::make_unique<onvif_app::OnvifNetParamSender>(*services_.onvif, target, device->interface_token),
        services_.dialogs, this);
  } else {
    dialog = new netparams::CUpdataNetParam(std::move(inputs), services_.decoder, services_.dialogs, this);
  }
  net_param_dialog_ = dialog;
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    const std::optional<netparams::MovedDevice> moved = dialog->Moved();
    dialog->deleteLater();
    if (moved) FindMovedDevice(*moved);
  });
  // Modal over this window, without a nested event loop.
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

void CVLAssistantDlg::FindMovedDevice(netparams::MovedDevice moved) {
  moved_device_ = std::move(moved);
  if (search_running_) {
    search_again_ = true;  // this search may have started before the device moved
    return;
  }
  OnSearch();
}

void CVLAssistantDlg::SelectMovedDevice() {
  const netparams::MovedDevice moved = *std::exchange(moved_device_, std::nullopt);
  const int row = netparams::RowShowingMac(list_->Model(), moved.mac);
  if (row < 0) {
    services_.dialogs.Ask(
        netparams::NotFoundAgainText(moved), i18n::Translate(u"Message"),
        platform::MessageStyle{platform::MessageButtons::Ok, platform::MessageIcon::Warning});
    return;
  }
  const QModelIndex index = list_->model()->index(row, 0);
  list_->selectionModel()->setCurrentIndex(index,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(index);
}

std::u16string CVLAssistantDlg::UserNameText() const {
  return ToU16(user_name_->text());
}

std::u16string CVLAssistantDlg::PasswordText() const {
  return ToU16(password_->text());
}

void CVLAssistantDlg::OpenConfigWindow(std::int32_t login_id) {
  if (services_.camera_net == nullptr) return;
  config::DeviceConfigServices services{*services_.camera_net, services_.program_directory,
                                        services_.camera_net_library_file,
                                        platform::Utf8ToUtf16(services_.program_directory)};
  // The newest window is remembered; an earlier one stays open on its own until it is closed.
  auto* window = new config::CDeviceConfig(std::move(services), login_id);
  window->lang_file = config_language_file;
  config_window = window;
  window->Create(this);
  window->show();
}

void CVLAssistantDlg::OnChooseUpgradeFile() {
  upgrade_file_choice_->OnSelectUpgradeFile();
}

void CVLAssistantDlg::OnUpgrade() {
  if (finishing_ || shut_down_) return;
  upgrade_->OnUpgrade();
}

void CVLAssistantDlg::OnDropFiles(const std::vector<std::u16string>& files, const QPoint& pos) {
  if (finishing_ || shut_down_) return;
  upgrade_file_choice_->OnDropFiles(files, upgrade_file_path_edit_->geometry().contains(pos));
}

void CVLAssistantDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CVLAssistantDlg::dropEvent(QDropEvent* event) {
  std::vector<std::u16string> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) files.push_back(ToU16(url.toLocalFile()));
  }
  if (files.empty()) return;
  event->acceptProposedAction();
  OnDropFiles(files, event->position().toPoint());
}

void CVLAssistantDlg::OnHiddenButton() {}

// ---- Keyboard, close, shutdown ----

bool CVLAssistantDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && (widget == list_ || list_->isAncestorOf(widget))) {
      OnListContextKey();  // at the selected row, not at the mouse pointer
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) {
      const auto* key_event = static_cast<QKeyEvent*>(event);
      const int key = key_event->key();
      if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        return true;  // swallowed: nothing closes, nothing is pressed
      }
      if (key == Qt::Key_Space && key_event->modifiers() == Qt::AltModifier) {
        ShowWindowMenu(mapToGlobal(QPoint(0, kTitleStripHeight)));
        return true;
      }
      if (key == Qt::Key_F5 && key_event->modifiers() == Qt::NoModifier) {
        OnSearch();  // ignored while a search runs, like a click on the disabled button
        return true;
      }
      const bool in_list = widget == list_ || list_->isAncestorOf(widget);
      const bool menu_key =
          key == Qt::Key_Menu || (key == Qt::Key_F10 && key_event->modifiers() == Qt::ShiftModifier);
      if (in_list && menu_key) {
        OnListContextKey();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CVLAssistantDlg::reject() {
  // Escape never closes the window; closing goes through closeEvent.
}

void CVLAssistantDlg::closeEvent(QCloseEvent* event) {
  if (!shut_down_) {
    const int running = upgrade_->ActiveUpgrades();
    if (finishing_ && running > 0) {
      event->ignore();  // closes by itself once the last upgrade has ended
      return;
    }
    if (!finishing_ && running > 0) {
      event->ignore();
      QString text = TranslatedQ(u"CloseWhileUpgrading");
      text.replace(QStringLiteral("{0}"), QString::number(running));
      const auto answer =
          services_.dialogs.Ask(ToU16(text), i18n::Translate(u"Message"), platform::kYesNoQuestion);
      if (answer == platform::MessageAnswer::Yes) BeginFinishing();
      return;
    }
  }
  Shutdown();
  event->accept();
  QDialog::done(QDialog::Rejected);
}

void CVLAssistantDlg::BeginFinishing() {
  // Every upgrade runs to its end (each library call is bounded by its timeouts); the rows go on
  // showing progress, no result box holds the close up, and nothing new can start.
  finishing_ = true;
  upgrade_->SetClosing(true);
  if (context_menu_) context_menu_->close();
  search_button_->setEnabled(false);
  upgrade_file_button_->setEnabled(false);
  user_name_->setEnabled(false);
  password_->setEnabled(false);
  OnFinishingTick();
  finishing_timer_->start(kFinishingTickMs);
}

void CVLAssistantDlg::OnFinishingTick() {
  const int running = upgrade_->ActiveUpgrades();
  if (running == 0) {
    finishing_timer_->stop();
    close();
    return;
  }
  QString caption = TranslatedQ(u"FinishingUpgrades");
  caption.replace(QStringLiteral("{0}"), QString::number(running));
  setWindowTitle(caption);
}

void CVLAssistantDlg::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Workers first: nothing may still use the buffers and libraries released below. Closing the
  // bridge releases a search thread waiting in Send; the stop flag ends its cycle early.
  stop_search_ = true;
  bridge_->Shutdown();
  if (search_thread_.joinable()) search_thread_.join();
  // Upgrades that still run (a window destroyed without the close question) end by themselves,
  // bounded by the libraries' timeouts; with the bridge shut they no longer reach the widgets.
  upgrade_->SetClosing(true);
  upgrade_->Shutdown();
  if (finishing_timer_ != nullptr) finishing_timer_->stop();
  timers_->KillAll();
  search_running_ = false;

  if (libraries_started_) services_.recorder.Cleanup();
  libraries_started_ = false;
  search_state_.reset();
  // Open configuration windows are children of this window and go with it, each ending its login.
  config_window = nullptr;
}

// ---- Skin: painted background, title buttons, shape, moving by the title strip ----

QFont CVLAssistantDlg::CaptionFont() {
  return skin::TitleFont();
}

QRect CVLAssistantDlg::CaptionRect() const {
  const skin::Rect r = skin::TitleTextRect(width());
  return QRect(r.x, r.y, r.width, r.height);
}

void CVLAssistantDlg::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (isMinimized()) {
    painter.fillRect(rect(), kDialogBrush);
    const QPixmap icon = listview::LoadArt(listview::kWindowIcon);
    painter.drawPixmap((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon);
    return;
  }
  skin::PaintSkin(painter, skin_images_, size(), windowTitle(),
                  title_buttons_.Image(skin::TitleButton::Minimise),
                  title_buttons_.Image(skin::TitleButton::Close));
  // The list's flat black frame, one pixel outside it.
  painter.setPen(Qt::black);
  painter.drawRect(list_->geometry().adjusted(-1, -1, 0, 0));

  if (first_paint_) {
    // The cut corners, once the window has its size; then the window comes to the front.
    setMask(skin::WindowShape(size()));
    raise();
    activateWindow();
    first_paint_ = false;
  }
}

QRect CVLAssistantDlg::TitleButtonQRect(skin::TitleButton button) const {
  const skin::Rect r = skin::TitleButtonRect(button, width());
  return QRect(r.x, r.y, r.width, r.height);
}
QRect CVLAssistantDlg::MinimiseButtonRect() const {
  return TitleButtonQRect(skin::TitleButton::Minimise);
}
QRect CVLAssistantDlg::CloseButtonRect() const {
  return TitleButtonQRect(skin::TitleButton::Close);
}

void CVLAssistantDlg::RepaintTitleButtons() {
  for (const auto button : {skin::TitleButton::Minimise, skin::TitleButton::Close}) {
    repaint(TitleButtonQRect(button));
  }
}

void CVLAssistantDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutControls();
}

void CVLAssistantDlg::StartMove(const QPoint& global_pos) {
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  // No system move here (no window manager, or a platform without one): follow the mouse.
  moving_ = true;
  move_offset_ = global_pos - pos();
}

void CVLAssistantDlg::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (pos.y() >= kTitleStripHeight) {
    QDialog::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::RightButton) {
    ShowWindowMenu(event->globalPosition().toPoint());
  } else if (event->button() == Qt::LeftButton) {
    const skin::Point p{pos.x(), pos.y()};
    const skin::TitleButton pressed = title_buttons_.Press(p, width());
    if (pressed != skin::TitleButton::None) {
      // The pressed image shows before the command runs.
      RepaintTitleButtons();
      OnSysCommand(pressed == skin::TitleButton::Close ? kCloseCommand : kMinimiseCommand);
    } else if (skin::IsDragPoint(p, width())) {
      StartMove(event->globalPosition().toPoint());
    }
  }
  event->accept();
}

void CVLAssistantDlg::mouseMoveEvent(QMouseEvent* event) {
  if (moving_ && (event->buttons() & Qt::LeftButton) != 0) {
    move(event->globalPosition().toPoint() - move_offset_);
    event->accept();
    return;
  }
  moving_ = false;
  const QPoint pos = event->position().toPoint();
  if (title_buttons_.MouseMove(skin::Point{pos.x(), pos.y()}, width())) RepaintTitleButtons();
  QDialog::mouseMoveEvent(event);
}

bool CVLAssistantDlg::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The drawn title buttons have no widgets of their own: their tooltips come from here.
    auto* help = static_cast<QHelpEvent*>(event);
    if (MinimiseButtonRect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), TranslatedQ(u"Minimize"), this, MinimiseButtonRect());
    } else if (CloseButtonRect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), TranslatedQ(u"Close"), this, CloseButtonRect());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QDialog::event(event);
}

void CVLAssistantDlg::mouseReleaseEvent(QMouseEvent* event) {
  moving_ = false;
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && title_buttons_.Release(skin::Point{pos.x(), pos.y()}, width())) {
    RepaintTitleButtons();
  }
  QDialog::mouseReleaseEvent(event);
}

void CVLAssistantDlg::leaveEvent(QEvent* event) {
  if (title_buttons_.Leave()) update();
  QDialog::leaveEvent(event);
}

void CVLAssistantDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowTitleChange) update();
  // Back from the minimised state (or another change of state): no button is under a held mouse.
  if (event->type() == QEvent::WindowStateChange && title_buttons_.Reset()) update();
}

}  // namespace vla::app
