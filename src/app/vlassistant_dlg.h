// The main window: the device list with its search, the upgrade file and login fields, painted by
// its skin (title strip with its buttons and window menu, cut corners, dragged by the title). It owns the
// search buffers and the per-row upgrade slots, and runs each search on its own thread, reaching the widgets
// through the UI-thread bridge.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/skin/skin_geometry.h"
#include "app/skin/skin_painter.h"
#include "config/device_config.h"
#include "config/device_dispatch.h"
#include "discovery/search_cycle.h"
#include "netparams/moved_device.h"
#include "netparams/updata_net_param.h"

class QLabel;
class QMenu;
class QTimer;

namespace vla::devlibs {
class IDecNetLib;
class IKorUpSdk;
class IKorNetSdk;
class IDvrNetSdk;
class IOnvifClient;
}  // namespace vla::devlibs

namespace vla::onvif_app {
class OnvifDirectory;
class OnvifSearch;
struct OnvifDevice;
}  // namespace vla::onvif_app

namespace vla::discovery {
class SearchState;
}

namespace vla::platform {
class IBrowser;
class IDialogs;
class IFileDialog;
class IProfile;
}  // namespace vla::platform

namespace vla::platform::qt {
class QtFileDialog;
class QtUiBridge;
class QtWindowTimers;
}  // namespace vla::platform::qt

namespace vla::upgrade {
class UpgradeBatch;
class UpgradeFileChoice;
}  // namespace vla::upgrade

namespace vla::listview {
class CMyListCtrl;
class CEditEx;
class CProgressCtrlEx;
}  // namespace vla::listview

namespace vla::app {

class CStaticButton;

// What the window is handed: the device libraries (the program passes the real ones, tests pass
// doubles) and the desktop services.
struct WindowServices {
  devlibs::IDecNetLib& decoder;
  devlibs::IKorUpSdk& camera;
  devlibs::IDvrNetSdk& recorder;
  devlibs::IKorNetSdk* camera_net = nullptr;
  platform::IDialogs& dialogs;
  platform::IBrowser& browser;
  platform::IProfile& profile;
  std::string program_directory;  // ends with '/'; lang.ini and the language files are there
  // Start of the sockets layer. Nothing needs starting on Linux; a failure stops the start-up
  // after the window menu and the icon, and leaves the window without search.
  std::function<bool()> start_sockets = [] { return true; };
  // The file the camera network library was loaded from (its folder holds the configuration
  // control's language files); "" when unknown: the program directory stands in.
  std::u16string camera_net_library_file{};
  // The open-file dialog of the upgrade file button; null: the desktop's own (Qt).
  platform::IFileDialog* file_dialog = nullptr;
  // The ONVIF client; null: the window has no "ONVIF devices" switch.
  devlibs::IOnvifClient* onvif = nullptr;
  // The switch on from the start for this run (--onvif), whatever the profile says.
  bool onvif_on_start = false;
};

class CVLAssistantDlg final : public QDialog, public discovery::ISearchSink, public config::IDispatchWindow {
 public:
  // Control ids (each control's objectName).
  static constexpr int kSearchButtonId = 1007;
  static constexpr int kProgressId = 1020;
  static constexpr int kDeviceListId = 1000;
  static constexpr int kUpgradeFileButtonId = 1014;
  static constexpr int kUpgradeFilePathId = 1018;
  static constexpr int kUserNameLabelId = 1030;
  static constexpr int kPasswordLabelId = 1031;
  static constexpr int kUserNameId = 1025;
  static constexpr int kPasswordId = 1024;
  static constexpr int kHiddenButtonId = 1041;
  // Menus and commands.
  static constexpr int kContextMenuId = 132;
  static constexpr int kUpgradeCommand = 32771;
  static constexpr int kAboutCommand = 16;
  static constexpr int kLastAboutCommand = 31;
  static constexpr int kMoveCommand = 0xF010;
  static constexpr int kMinimiseCommand = 0xF020;
  static constexpr int kCloseCommand = 0xF060;
  static constexpr int kOnvifCommand = 48;  // window menu: the "ONVIF devices" switch
  // Timers and window messages.
  static constexpr int kUpgradeMonitorTimer = 100;
  static constexpr int SEARCH_PROGRESS_TIMER = 101;
  static constexpr int kSearchProgressPeriodMs = 80;
  static constexpr int WM_SEARCH_FINISHED = 1124;
  static constexpr int WM_UPGRADE_FINISHED = 1125;
  // Per-row slots: a row's slot is its column-0 number minus 1.
  static constexpr int kSlots = 5120;
  static constexpr int kTitleStripHeight = 30;
  static constexpr int kShowCommand = 5;

  explicit CVLAssistantDlg(WindowServices services, QWidget* parent = nullptr);
  ~CVLAssistantDlg() override;

  // Commands and notifications (UI thread).
  void OnSearch();
  void OnSysCommand(int command);
  void OnTimer(int timer_id);
  void OnUserMessage(int message, std::intptr_t wparam, std::intptr_t lparam);
  void ShowWindowMenu(const QPoint& global_pos);
  void SetLanguage(const std::u16string* code);

  bool SearchRunning() const { return search_running_; }
  bool TimerRunning(int timer_id) const;
  bool RecorderLibraryReady() const { return recorder_ready_ != 0; }
  listview::CMyListCtrl* DeviceList() const { return list_; }
  QMenu* WindowMenu() const { return window_menu_; }
  const std::u16string& CurrentLanguage() const { return current_language; }
  const std::u16string& ConfigLanguageFile() const { return config_language_file; }
  // The newest configuration window (nullptr once it closed) and the last camera login's result.
  config::CDeviceConfig* ConfigWindow() const { return config_window.data(); }
  std::int32_t ConfigLoginId() const { return dispatch_.config_login_id(); }
  // The caption drawn on the title strip, its font and the room it has.
  QString Caption() const { return windowTitle(); }
  static QFont CaptionFont();
  QRect CaptionRect() const;
  // The line under the list: a language that could not be loaded, and what the last search found.
  QString StatusText() const { return status_text_; }

  // The network parameter dialog while it is open (opened by a double-click), else nullptr.
  netparams::CUpdataNetParam* NetParamDialog() const { return net_param_dialog_; }
  // The image (normal, hover, pressed) a title button shows now.
  int TitleButtonImage(skin::TitleButton button) const { return title_buttons_.Image(button); }
  // Whether the window's shape (its cut corners) has been applied; it is, on the first paint.
  bool ShapeApplied() const { return !first_paint_; }

  // Called once after each search has finished and the window shows its result.
  void SetSearchFinishedObserver(std::function<void()> observer) {
    search_finished_observer_ = std::move(observer);
  }

  // The batch upgrade: the chosen file, the per-row upgrade slots, the three routes.
  upgrade::UpgradeBatch& Upgrade() const { return *upgrade_; }
  // Files dropped at pos (window coordinates): the upgrade file when they land on the path edit.
  void OnDropFiles(const std::vector<std::u16string>& files, const QPoint& pos);
  // Closing waits for running upgrades: true while the window is finishing them.
  bool Finishing() const { return finishing_; }

  // The "ONVIF devices" switch of the window menu (kept in the profile): whether searches also ask
  // ONVIF devices. Off by default; without an ONVIF client there is no switch.
  bool OnvifDevicesShown() const { return onvif_shown_; }
  void SetOnvifDevicesShown(bool shown);
  // The device the last search found over ONVIF at ip (nullptr for every other device, and while a
  // search writes the results).
  const onvif_app::OnvifDevice* OnvifDeviceAt(std::u16string_view ip) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class UpgradePorts;

  // The search sink: called on the search thread, each step crosses to the UI thread.
  void BeginSearch() override;
  void SetListEnabled(bool enabled) override;
  void AddRows(std::vector<listview::RowTexts> rows) override;
  void SortByColumn(int column, bool ascending) override;
  void Renumber() override;
  void ReportConflicts(const std::vector<discovery::MacConflict>& conflicts) override;
  void Finished() override;

  // What the double-click reads and opens (UI thread).
  int RowCount() const override;
  std::u16string CellText(int row, int column) const override;
  const discovery::SearchState* FoundDevices() const override;
  void OpenNetParamDialog(netparams::NetParamInputs inputs) override;
  std::u16string UserNameText() const override;
  std::u16string PasswordText() const override;
  devlibs::IKorNetSdk* CameraNetLibrary() override { return services_.camera_net; }
  platform::IDialogs& Dialogs() override { return services_.dialogs; }
  void OpenConfigWindow(std::int32_t login_id) override;

  void CreateControls();
  void LayoutControls();
  void ReportMissingLanguage(const std::string& missing, const std::string& loaded);
  void ShowStatus(const std::u16string& search_report);
  bool OnInitDialog();
  void Shutdown();

  // Handlers of the wiring table.
  void OnSearchProgressTimer();
  void OnUpgradeMonitorTimer();
  void OnSearchFinished();
  void OnUpgradeFinished(std::intptr_t row);
  void OnAbout();
  void OnListRightClick(const QPoint& global_pos);  // the context menu, shown at global_pos
  void OnListContextKey();                          // Shift+F10 or the Menu key in the list
  void OnListClick(int row, int column);
  void OnListDoubleClick(int row, int column);
  void OnChooseUpgradeFile();
  void OnUpgrade();
  void OnHiddenButton();
  void BeginFinishing();
  void OnFinishingTick();

  bool UpgradeCommandEnabled(const std::vector<int>& rows) const;
  // After a modify moved a device: search again and select it by its MAC where it now is.
  void FindMovedDevice(netparams::MovedDevice moved);
  void SelectMovedDevice();
  void ApplyControlColours();
  void StartMove(const QPoint& global_pos);
  void RepaintTitleButtons();
  QRect TitleButtonQRect(skin::TitleButton button) const;
  QRect MinimiseButtonRect() const;
  QRect CloseButtonRect() const;

  WindowServices services_;
  std::unique_ptr<platform::qt::QtUiBridge> bridge_;
  std::unique_ptr<platform::qt::QtWindowTimers> timers_;

  // Controls.
  CStaticButton* search_button_ = nullptr;
  listview::CProgressCtrlEx* progress_ = nullptr;
  listview::CMyListCtrl* list_ = nullptr;
  CStaticButton* upgrade_file_button_ = nullptr;
  listview::CEditEx* upgrade_file_path_edit_ = nullptr;
  QLabel* user_name_label_ = nullptr;
  QLabel* password_label_ = nullptr;
  QLabel* status_line_ = nullptr;
  listview::CEditEx* user_name_ = nullptr;
  listview::CEditEx* password_ = nullptr;
  QPushButton* hidden_button_ = nullptr;
  QMenu* window_menu_ = nullptr;
  QPointer<QMenu> context_menu_;

  // Search state: the result buffer, the device list, the kind table and the row counter.
  std::unique_ptr<discovery::SearchState> search_state_;
  std::unique_ptr<discovery::SearchCycle> search_cycle_;  // the running or last search
  std::thread search_thread_;
  std::atomic<bool> stop_search_{false};
  bool search_running_ = false;
  bool first_search_finished_ = false;
  // The found-records list is complete (no search thread writes it): lookups may read it.
  bool device_list_settled_ = false;
  config::DeviceDispatch dispatch_{*this};
  QPointer<netparams::CUpdataNetParam> net_param_dialog_;
  // A device moved by the network parameter dialog, looked for when the next search has finished.
  std::optional<netparams::MovedDevice> moved_device_;
  bool search_again_ = false;  // a search was running when the device moved: one more after it

  int recorder_ready_ = 0;
  bool libraries_started_ = false;
  bool shut_down_ = false;
  // The newest configuration window; it deletes itself when closed.
  QPointer<config::CDeviceConfig> config_window;

  // Skin: its images, the title buttons' state, the first-paint flag (the window's shape is
  // applied on the first paint), and a move by the title strip that the window carries out
  // itself where the platform offers no system move.
  skin::SkinImages skin_images_;
  skin::TitleButtons title_buttons_;
  bool first_paint_ = true;
  bool moving_ = false;
  QPoint move_offset_;
  std::function<void()> search_finished_observer_;
  // MAC conflicts of the search that is ending, shown once it has finished (UI thread).
  std::vector<discovery::MacConflict> pending_conflicts_;

  std::u16string language_note_;  // the language file that could not be loaded, said once
  QString status_text_;
  // The upgrade: its window-side seams, the batch and the file choice.
  std::unique_ptr<UpgradePorts> upgrade_ports_;
  std::unique_ptr<platform::qt::QtFileDialog> own_file_dialog_;
  std::unique_ptr<upgrade::UpgradeBatch> upgrade_;
  std::unique_ptr<upgrade::UpgradeFileChoice> upgrade_file_choice_;
  bool finishing_ = false;  // closing, waiting for the upgrades that still run
  QTimer* finishing_timer_ = nullptr;

  std::u16string config_language_file;
  std::u16string current_language;

  // ONVIF devices (only with an ONVIF client): the devices the last search listed over ONVIF, the
  // search that finds them, and the switch.
  std::unique_ptr<onvif_app::OnvifDirectory> onvif_directory_;
  std::unique_ptr<onvif_app::OnvifSearch> onvif_search_;
  bool onvif_shown_ = false;
  QAction* onvif_action_ = nullptr;
};

}  // namespace vla::app
