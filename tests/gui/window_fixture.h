// What the window tests share: a Qt application for the process, scripted device libraries, a
// browser and dialog seam that record what they were asked, a temporary program directory with
// lang.ini and a language file, and a temporary settings file.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/vlassistant_dlg.h"
#include "devlibs/device_libraries.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/file_dialog.h"
#include "platform/qt/qt_profile.h"
#include "scripted_dialogs.h"
#include "search_only_libraries.h"
#include "upgrade_library_doubles.h"

namespace vla::test {

// Processes events until pred holds or the time is up; returns pred().
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A device record as the decoder library reports it.
DeviceEntry MakeDevice(const char* ip, const char* mac, std::uint16_t web_port,
                       std::uint32_t kind = VL_KIND_NVR);

// The decoder library's search, scripted. Optionally it holds the search until released, so a
// test can act while the search thread is inside the library. Upgrades as scripted by IP.
class ScriptedDecNetLib final : public ScriptedUpgradeDecNetLib {
 public:
  explicit ScriptedDecNetLib(EventLog& log) : ScriptedUpgradeDecNetLib(log) {}
  std::vector<DeviceEntry> devices;
  int result_override = 0;  // when non-zero, returned instead of the count (e.g. -1)
  bool hold = false;        // SearchDevice waits for Release()

  std::atomic<int> searches{0};
  std::atomic<bool> in_search{false};

  void Release();
  bool WaitEntered(std::chrono::milliseconds timeout);

  int SearchDevice(DeviceEntry* results, int capacity) override;

  // Set-IP broadcasts (UI thread), recorded; on_set_ip gives the result (-1 when unset) and may
  // change `devices` as the device would (no search runs meanwhile).
  std::vector<_msg_setip_t> set_ip_sent;
  std::function<int(const _msg_setip_t&)> on_set_ip;
  int BroadcastSetIp(const _msg_setip_t& msg) override {
    set_ip_sent.push_back(msg);
    return on_set_ip ? on_set_ip(msg) : -1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  bool entered_ = false;
};

// The camera library's search: no devices, but it tells when it has answered. Upgrades are kept
// for the test to report on.
class ScriptedKorUpSdk final : public ScriptedUpgradeKorUpSdk {
 public:
  explicit ScriptedKorUpSdk(EventLog& log) : ScriptedUpgradeKorUpSdk(log) {}
  std::atomic<int> searches{0};
  int SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int, int) override;
  int GetErrorInfo(int, char* buffer, int bufferSize) override;
};

// The recorder library: records the order of start and end against the decoder's search; upgrades
// as scripted by IP.
class ScriptedDvrNetSdk final : public ScriptedUpgradeDvrNetSdk {
 public:
  ScriptedDvrNetSdk(EventLog& log, const ScriptedDecNetLib* decoder)
      : ScriptedUpgradeDvrNetSdk(log), decoder_(decoder) {}
  std::atomic<int> inits{0};
  std::atomic<int> cleanups{0};
  std::atomic<bool> cleanup_during_search{false};
  int Init() override {
    ++inits;
    return 1;
  }
  int Cleanup() override;

 private:
  const ScriptedDecNetLib* decoder_;
};

class RecordingBrowser final : public platform::IBrowser {
 public:
  std::vector<std::u16string> urls;
  std::vector<int> show_commands;
  bool starts = true;  // false: no browser can be started
  bool Open(std::u16string_view url, int show_command) override {
    urls.emplace_back(url);
    show_commands.push_back(show_command);
    return starts;
  }
};

// The open-file dialog, answered by the test.
class ScriptedFileDialog final : public platform::IFileDialog {
 public:
  std::optional<std::u16string> answer;  // nullopt: cancelled
  int opened = 0;
  std::optional<std::u16string> GetOpenFileName(std::u16string_view, bool) override {
    ++opened;
    return answer;
  }
};

// A program directory with lang.ini and the language file the tests read their texts from.
class ProgramDirectory {
 public:
  // lang_ini: the content of lang.ini; nullptr: no lang.ini at all.
  explicit ProgramDirectory(const char* lang_ini = "en\n");
  std::string path() const;  // ends with '/'
  void WriteFile(const std::string& name, const std::string& content) const;

 private:
  QTemporaryDir dir_;
};

// The texts of the test language file.
inline constexpr char16_t kHeaderText[] =
    u"No.,40;IP Address,110;Port,50;,0;Type,110;Link,60;Subnet Mask,100;Gateway,100;"
    u"MAC Address,130;Version,120;Progress,90";
inline constexpr char kEnPo[] =
    "msgid \"SearchListHeader\"\n"
    "msgstr \"No.,40;IP Address,110;Port,50;,0;Type,110;Link,60;Subnet Mask,100;Gateway,100;"
    "MAC Address,130;Version,120;Progress,90\"\n"
    "msgid \"WindowTitle\"\nmsgstr \"Test Assistant {0} ({0})\"\n"
    "msgid \"UserName\"\nmsgstr \"User name\"\n"
    "msgid \"Password\"\nmsgstr \"Password:\"\n"
    "msgid \"About\"\nmsgstr \"About Test Assistant...\"\n"
    "msgid \"AboutTitle\"\nmsgstr \"About the assistant\"\n"
    "msgid \"AboutText\"\nmsgstr \"Test Assistant version {0}\"\n"
    "msgid \"AboutCopyRight\"\nmsgstr \"Copyright the test authors\"\n"
    "msgid \"OK\"\nmsgstr \"Fine\"\n"
    "msgid \"Upgrade\"\nmsgstr \"Upgrade firmware\"\n"
    "msgid \"Move\"\nmsgstr \"Shift\"\n"
    "msgid \"Minimize\"\nmsgstr \"Shrink\"\n"
    "msgid \"Close\"\nmsgstr \"Shut\"\n"
    "msgid \"wire\"\nmsgstr \"cable\"\n"
    "msgid \"wireless\"\nmsgstr \"radio\"\n"
    "msgid \"SearchRunning\"\nmsgstr \"Busy\"\n"
    "msgid \"SearchDone\"\nmsgstr \"Done\"\n"
    "msgid \"SearchFound\"\nmsgstr \"Found {0}: {1} decoder, {2} camera\"\n"
    "msgid \"SearchNoneFound\"\nmsgstr \"None in {0}, ports {1} {2}\"\n"
    "msgid \"SearchFailed\"\nmsgstr \"Failed {3} in {0}, ports {1} {2}\"\n"
    "msgid \"LanguageFileMissing\"\nmsgstr \"Missing {0}\"\n"
    "msgid \"BrowserFailed\"\nmsgstr \"No browser for {0}\"\n"
    "msgid \"Error\"\nmsgstr \"Trouble\"\n"
    "msgid \"SearchTip\"\nmsgstr \"Look around (F5)\"\n"
    "msgid \"UpgradeFileTip\"\nmsgstr \"Pick a file\"\n"
    "msgid \"Message\"\nmsgstr \"Message\"\n"
    "msgid \"UpgradeOK\"\nmsgstr \" upgrade succeeded.\"\n"
    "msgid \"FileIsTooMany\"\nmsgstr \"Please drop one file only.\"\n"
    "msgid \"CloseWhileUpgrading\"\nmsgstr \"{0} device(s) are still upgrading. Close when done?\"\n"
    "msgid \"FinishingUpgrades\"\nmsgstr \"Finishing {0}\"\n";

// One window with scripted libraries and seams, and what it was given.
struct WindowUnderTest {
  EventLog log;  // library calls in order
  ScriptedDecNetLib decoder{log};
  ScriptedKorUpSdk camera{log};
  ScriptedDvrNetSdk recorder{log, &decoder};
  RecordingBrowser browser;
  ScriptedDialogs dialogs;
  ScriptedFileDialog file_dialog;
  ProgramDirectory program_dir;
  QTemporaryDir settings_dir;
  std::unique_ptr<platform::qt::QtProfile> profile;
  std::function<bool()> start_sockets = [] { return true; };
  std::unique_ptr<app::CVLAssistantDlg> window;

  explicit WindowUnderTest(const char* lang_ini = "en\n");
  ~WindowUnderTest();
  std::string SettingsFile() const;
  app::CVLAssistantDlg& Open();  // constructs the window (its first search starts)
  bool WaitForSearchEnd();
};

}  // namespace vla::test
