/*
 * Shared fixture and test doubles for the window tests. A global gtest environment creates one
 * QApplication for the process. WaitUntil pumps Qt events while a test waits, so queued work from
 * worker threads reaches the window. ScriptedDecNetLib's search can block on a condition variable
 * until Release() is called, and its in_search flag lets ScriptedDvrNetSdk::Cleanup notice a
 * cleanup that overlaps a search. WindowUnderTest passes its doubles to the window through
 * WindowServices, and its destructor releases a held search before it destroys the window.
 */
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <thread>

namespace vla::test {
namespace {

// One QApplication for the whole test program, made before the first test runs.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  // argc and argv are static because QApplication keeps referring to them for as long as it lives.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vla_gui_test";
    static char* argv[] = {name, nullptr};
    // An application created earlier in the process is reused; app_ then stays empty and TearDown
    // has nothing to destroy.
    if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registration happens during static initialisation, before main runs the tests; gtest takes
// ownership of the environment.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

template <std::size_t N>
void CopyField(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

}  // namespace

// Each round pumps up to 20 ms of events, then sleeps 2 ms. On timeout pred() is checked once
// more, so a condition met during the last slice still counts.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeout.count()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

DeviceEntry MakeDevice(const char* ip, const char* mac, std::uint16_t web_port, std::uint32_t kind) {
  DeviceEntry e{};
  CopyField(e.msg.ip, ip);
  CopyField(e.msg.mac, mac);
  CopyField(e.msg.netmask, "255.0.0.0");
  CopyField(e.msg.gateway, "127.0.0.1");
  CopyField(e.msg.version, "2.4.1");
  e.msg.data_port = 9000;
  e.msg.web_port = web_port;
  e.msg.dev_class = 0x4C560400u;
  e.dev_kind = kind;
  return e;
}

// The flag is set under the lock before notifying, so a waiter that checks its predicate cannot
// miss the release.
void ScriptedDecNetLib::Release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  cv_.notify_all();
}

// Polls through WaitUntil instead of waiting on cv_, so the UI thread keeps processing events
// while it waits.
bool ScriptedDecNetLib::WaitEntered(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [this] {
        std::lock_guard lock(mutex_);
        return entered_;
      },
      timeout);
}

// in_search is raised before the optional hold, so a Cleanup that arrives while the search is held
// is recorded. A held search gives up after 30 s even without Release().
int ScriptedDecNetLib::SearchDevice(DeviceEntry* results, int capacity) {
  in_search = true;
  ++searches;
  {
    std::unique_lock lock(mutex_);
    entered_ = true;
    if (hold) cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }
  // Copies min(capacity, devices.size()) entries; any extra scripted devices are dropped.
  const int n = std::min<int>(capacity, static_cast<int>(devices.size()));
  std::copy_n(devices.begin(), n, results);
  in_search = false;
  return result_override != 0 ? result_override : n;
}

int ScriptedKorUpSdk::SearchDevice(void*, int, int* bytesReturned, int, int) {
  ++searches;
  if (bytesReturned != nullptr) *bytesReturned = 0;
  return 0;
}

int ScriptedKorUpSdk::GetErrorInfo(int, char* buffer, int bufferSize) {
  if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
  return 0;
}

// Compares against the decoder's in_search at the moment of cleanup; this is how tests detect a
// cleanup that overlaps a search.
int ScriptedDvrNetSdk::Cleanup() {
  ++cleanups;
  if (decoder_ != nullptr && decoder_->in_search) cleanup_during_search = true;
  return 1;
}

ProgramDirectory::ProgramDirectory(const char* lang_ini) {
  if (lang_ini != nullptr) WriteFile("lang.ini", lang_ini);
  WriteFile("en.po", kEnPo);
}

std::string ProgramDirectory::path() const {
  return dir_.path().toStdString() + "/";
}

void ProgramDirectory::WriteFile(const std::string& name, const std::string& content) const {
  QFile file(dir_.filePath(QString::fromStdString(name)));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.write(content.data(), static_cast<qint64>(content.size()));
  }
}

// profile is initialised after settings_dir because of the declaration order, so SettingsFile()
// already has a directory to point into.
WindowUnderTest::WindowUnderTest(const char* lang_ini)
    : program_dir(lang_ini),
      profile(std::make_unique<platform::qt::QtProfile>(QString::fromStdString(SettingsFile()))) {}

// Releases any held search first, so its thread can leave SearchDevice before the window is
// destroyed.
WindowUnderTest::~WindowUnderTest() {
  decoder.Release();
  window.reset();
}

std::string WindowUnderTest::SettingsFile() const {
  return settings_dir.filePath(QStringLiteral("profile.ini")).toStdString();
}

app::CVLAssistantDlg& WindowUnderTest::Open() {
  app::WindowServices services{decoder, camera,   recorder,           nullptr,      dialogs,
                               browser, *profile, program_dir.path(), start_sockets};
  services.file_dialog = &file_dialog;
  // Replaces any earlier window; constructing it starts its first search.
  window = std::make_unique<app::CVLAssistantDlg>(std::move(services));
  return *window;
}

// Returns false on timeout, and also while no window has been opened.
bool WindowUnderTest::WaitForSearchEnd() {
  return WaitUntil([this] { return window && !window->SearchRunning(); });
}

}  // namespace vla::test
