#include "upgrade/upgrade_batch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "discovery/classification.h"
#include "i18n/translation_catalogue.h"
#include "platform/parse.h"
#include "platform/text.h"

namespace vla::upgrade {
namespace {

using platform::CodePage;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageStyle;

constexpr std::size_t kProgressTextLimit = 11;  // a buffer of 12 UTF-16 units with the terminator
constexpr MessageStyle kWarningBox{MessageButtons::Ok, MessageIcon::Warning};

std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Converts text into buffer[0..size) with its terminator, or refuses (false, buffer "") when it
// cannot be converted or does not fit whole: a shortened address, name, password or path would
// reach the wrong device or account, or the wrong file.
bool NarrowWhole(std::u16string_view text, char* buffer, std::size_t size, CodePage cp = CodePage::Oem) {
  std::memset(buffer, 0, size);
  const std::string narrow = platform::WideToNarrowString(text, cp);
  if (narrow.empty() && !text.empty()) return false;
  if (narrow.size() >= size || narrow.find('\0') != std::string::npos) return false;
  std::memcpy(buffer, narrow.data(), narrow.size());
  return true;
}

template <std::size_t N>
bool NarrowWhole(std::u16string_view text, char (&buffer)[N], CodePage cp = CodePage::Oem) {
  return NarrowWhole(text, buffer, N, cp);
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The heartbeat goes to rows showing the first four camera type words ("Zeb-IPC" gets none).
constexpr std::size_t kHeartbeatWords = 4;

}  // namespace

std::optional<std::u16string> DecoderProgressText(int percent) {
  std::u16string text = Ascii(std::to_string(percent)) + u"%......";
  if (text.size() > kProgressTextLimit) return std::nullopt;
  return text;
}

std::optional<std::u16string> PercentText(long long percent) {
  std::u16string text = Ascii(std::to_string(percent)) + u"%";
  if (text.size() > kProgressTextLimit) return std::nullopt;
  return text;
}

bool TakesCameraRoute(std::optional<std::uint32_t> dev_class) {
  return dev_class && *dev_class == VL_CAMERA_SEARCH_CLASS;
}

bool TakesDecoderRoute(std::optional<std::uint32_t> kind, std::u16string_view type_word) {
  return (kind && (*kind == VL_KIND_CAMERA || *kind == 0)) || discovery::IsCameraTypeWord(type_word);
}

Route RouteOf(const IDeviceDirectory& directory, std::u16string_view ip, std::u16string_view type_word) {
  if (TakesCameraRoute(directory.ClassOf(ip))) return Route::Camera;
  if (directory.OnvifServiceOf(ip.substr(0, 31))) return Route::Onvif;
  return TakesDecoderRoute(directory.KindOf(ip.substr(0, 31)), type_word) ? Route::Decoder : Route::Recorder;
}

UpgradeBatch::DeviceJob::~DeviceJob() {
  explicit_bzero(password, sizeof password);
}

void UpgradeBatch::LoginTurns::Acquire() {
  std::unique_lock lock(mutex_);
  free_.wait(lock, [this] { return running_ < kConcurrentLogins; });
  ++running_;
}

void UpgradeBatch::LoginTurns::Release() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  free_.notify_one();
}

UpgradeBatch::UpgradeBatch(UpgradeServices services) : s_(services) {
  for (int slot = 0; slot < kSlots; ++slot) {
    decoder_contexts_[static_cast<std::size_t>(slot)] = DecoderContext{this, slot};
  }
}

UpgradeBatch::~UpgradeBatch() {
  Shutdown();
}

// ---- The chosen file and the slots ----

std::u16string UpgradeBatch::UpgradeFilePath() const {
  std::lock_guard lock(path_mutex_);
  return upgrade_file_path;
}

void UpgradeBatch::SetUpgradeFilePath(std::u16string_view path) {
  std::lock_guard lock(path_mutex_);
  upgrade_file_path.assign(path.substr(0, kPathCapacity - 1));
}

bool UpgradeBatch::SlotBusy(int slot) const {
  if (slot < 0 || slot >= kSlots) return false;
  return upgrade_busy[static_cast<std::size_t>(slot)].load() != 0;
}

int UpgradeBatch::BusySlots() const {
  int busy = 0;
  for (const auto& flag : upgrade_busy) busy += flag.load() != 0 ? 1 : 0;
  return busy;
}

int UpgradeBatch::ActiveUpgrades() const {
  std::lock_guard lock(workers_mutex_);
  return running_workers_ + camera_upgrades_;
}

bool UpgradeBatch::OthersRunning(int camera_upgrades_of_caller) const {
  if (BusySlots() > 0) return true;
  std::lock_guard lock(workers_mutex_);
  return camera_upgrades_ > camera_upgrades_of_caller;
}

// ---- UI helpers ----

void UpgradeBatch::Box(const std::u16string& text, std::u16string_view caption_key, MessageStyle style) {
  s_.bridge.Send([&] {
    if (!closing_) s_.dialogs.Ask(text, i18n::Translate(caption_key), style);
  });
}

void UpgradeBatch::Result(std::u16string_view ip, std::u16string_view key, const std::u16string& text,
                          std::u16string_view caption_key, MessageStyle style) {
  s_.bridge.Send([&] {
    if (result_observer_) result_observer_(std::u16string(ip), key);
    if (!closing_) s_.dialogs.Ask(text, i18n::Translate(caption_key), style);
  });
}

int UpgradeBatch::RowOfSlot(int slot) const {
  const int rows = s_.list.RowCount();
  for (int row = 0; row < rows; ++row) {
    if (platform::LeadingInt(s_.list.CellText(row, kNumberColumn)) == slot + 1) return row;
  }
  return -1;
}

void UpgradeBatch::SetSlotProgress(int slot, const std::optional<std::u16string>& text) {
  if (!text) return;  // a value the column cannot show: the row keeps its last text
  s_.bridge.Send([&] {
    const int row = RowOfSlot(slot);
    if (row >= 0) s_.list.SetCellText(row, kProgressColumn, *text);
  });
}

void UpgradeBatch::DeliverUpgradeFinished(std::intptr_t row) {
  if (message_sink_) {
    message_sink_(WM_UPGRADE_FINISHED, 0, row);
  } else {
    OnUpgradeFinished(row);
  }
}

// ---- Workers ----

bool UpgradeBatch::StartWorker(std::function<void()> body) {
  std::lock_guard lock(workers_mutex_);
  const auto self = workers_.emplace(workers_.end());
  try {
    // The thread hands itself over under the same lock, so never before it is in the list.
    *self = std::thread([this, self, body = std::move(body)] {
      body();
      std::thread previous;
      {
        std::lock_guard done_lock(workers_mutex_);
        previous = std::move(last_ended_);
        last_ended_ = std::move(*self);
        workers_.erase(self);
        --running_workers_;
        workers_cv_.notify_all();
      }
      // It has ended its work and is only exiting.
      if (previous.joinable()) previous.join();
    });
  } catch (const std::system_error&) {
    workers_.erase(self);
    return false;
  }
  ++running_workers_;
  return true;
}

void UpgradeBatch::CameraUpgradeEnded() {
  std::lock_guard lock(workers_mutex_);
  --camera_upgrades_;
  workers_cv_.notify_all();
}

void UpgradeBatch::Shutdown() {
  cancel_onvif_ = true;
  std::thread last;
  {
    std::unique_lock lock(workers_mutex_);
    shut_down_ = true;
    workers_cv_.wait(lock, [this] { return running_workers_ == 0 && camera_upgrades_ == 0; });
    last = std::move(last_ended_);
  }
  // Each worker joined the one that ended before it: joining the last joins them all.
  if (last.joinable()) last.join();
  StopHeartbeats();
}

// ---- The command and the routing ----

void UpgradeBatch::OnUpgrade() {
  if (shut_down_) return;
  if (UpgradeFilePath().empty()) {
    Box(i18n::Translate(u"UpgradeFileEmpty"), u"Error", platform::kErrorBox);
    return;
  }
  s_.timers.KillTimer(kUpgradeMonitorTimer);
  s_.timers.StartTimer(kUpgradeMonitorTimer, kUpgradeMonitorPeriodMs);
  s_.controls.SetSearchEnabled(false);
  credentials_refused_ = false;
  // The next selected row is found before the current one is dispatched.
  int row = s_.list.NextSelectedRow(-1);
  while (row != -1) {
    const int next = s_.list.NextSelectedRow(row);
    DispatchUpgrade(row);
    row = next;
  }
}

void UpgradeBatch::DispatchUpgrade(int row) {
  if (shut_down_) return;
  const std::u16string ip_cell = s_.list.CellText(row, kIpColumn);
  // The camera route keeps no slot. Timer 100 keeps running and counts the camera upgrade, so the
  // batch (and the disabled Search button) lasts until every route has finished.
  if (StartCameraUpgrade(ip_cell)) return;

  const int number = platform::LeadingInt(s_.list.CellText(row, kNumberColumn));
  if (number < 1 || number > kSlots) return;  // no slot for this row
  const int slot = number - 1;
  // A slot that is still upgrading belongs to its worker; its handles must not be overwritten.
  if (SlotBusy(slot)) return;

  const std::u16string ip = ip_cell.substr(0, 31);
  if (s_.onvif != nullptr) {
    if (std::optional<std::string> service = s_.directory.OnvifServiceOf(ip)) {
      DispatchOnvif(slot, ip, std::move(*service));
      return;
    }
  }
  const std::optional<std::uint32_t> kind = s_.directory.KindOf(ip);
  const bool decoder_route = TakesDecoderRoute(kind, s_.list.CellText(row, kTypeColumn));
  if (!decoder_route && recorder_ready_ == 0) return;  // the recorder library did not start

  auto job = std::make_shared<DeviceJob>();
  job->slot = slot;
  job->ip = ip;
  const bool user_fits = NarrowWhole(s_.controls.UserName(), job->user);
  if (!user_fits || !NarrowWhole(s_.controls.Password(), job->password)) {
    // Said once per batch: the same edits would be refused for every row.
    if (!credentials_refused_) {
      credentials_refused_ = true;
      Box(i18n::Translate(user_fits ? u"PasswordTooLong" : u"UserNameTooLong"), u"Error",
          platform::kErrorBox);
    }
    return;
  }
  if (!NarrowWhole(ip, job->narrow_ip)) {
    Result(ip, u"AddressTooLong", ip + i18n::Translate(u"AddressTooLong"), u"Error", platform::kErrorBox);
    return;
  }
  // The file as chosen when the device is dispatched: a file dialog opened meanwhile (it forgets
  // the choice while it is open) or a new choice does not reach a device that is logging in.
  if (!NarrowWhole(UpgradeFilePath(), job->path)) {
    Result(ip, u"UpgradePathTooLong", ip + i18n::Translate(u"UpgradePathTooLong"), u"Error",
           platform::kErrorBox);
    return;
  }
  job->port = platform::LeadingInt(s_.list.CellText(row, kPortColumn));

  // Busy before the worker starts: the context menu greys the row and timer 100 counts it while it
  // logs in. The login and the rest run on the worker; the walk goes on at once.
  const auto index = static_cast<std::size_t>(slot);
  upgrade_busy[index] = 1;
  const bool started = StartWorker([this, decoder_route, job] {
    if (decoder_route) {
      DecoderUpgradeWorker(*job);
    } else {
      RecorderUpgradeWorker(*job);
    }
  });
  if (!started) {
    upgrade_busy[index] = 0;
    Result(ip, u"UpgradeFailed", ip + i18n::Translate(u"UpgradeFailed"), u"Error", platform::kErrorBox);
  }
}

// ---- Timer 100 and message 1125 ----

void UpgradeBatch::OnUpgradeMonitorTimer() {
  int busy = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!SlotBusy(slot)) continue;
    ++busy;
    const int row = RowOfSlot(slot);
    if (row >= 0 && discovery::IsCameraTypeWord(s_.list.CellText(row, kTypeColumn), kHeartbeatWords)) {
      QueueHeartbeat(slot);
    }
  }
  {
    std::lock_guard lock(workers_mutex_);
    busy += camera_upgrades_;
  }
  if (busy == 0) {
    s_.controls.SetSearchEnabled(true);
    s_.timers.KillTimer(kUpgradeMonitorTimer);
  }
}

void UpgradeBatch::QueueHeartbeat(int slot) {
  std::lock_guard lock(heartbeat_mutex_);
  if (heartbeat_stop_) return;
  const auto index = static_cast<std::size_t>(slot);
  if (!heartbeat_queued_[index]) {
    heartbeat_queued_.set(index);
    heartbeat_queue_.push_back(slot);
  }
  if (!heartbeat_thread_.joinable()) heartbeat_thread_ = std::thread([this] { HeartbeatLoop(); });
  heartbeat_cv_.notify_one();
}

void UpgradeBatch::HeartbeatLoop() {
  std::unique_lock lock(heartbeat_mutex_);
  while (true) {
    heartbeat_cv_.wait(lock, [this] { return heartbeat_stop_ || !heartbeat_queue_.empty(); });
    if (heartbeat_stop_) return;
    const int slot = heartbeat_queue_.front();
    heartbeat_queue_.pop_front();
    heartbeat_queued_.reset(static_cast<std::size_t>(slot));
    lock.unlock();
    Heartbeat(slot);
    lock.lock();
  }
}

void UpgradeBatch::StopHeartbeats() {
  {
    std::lock_guard lock(heartbeat_mutex_);
    heartbeat_stop_ = true;
    heartbeat_cv_.notify_all();
  }
  if (heartbeat_thread_.joinable()) heartbeat_thread_.join();
}

void UpgradeBatch::Heartbeat(int slot) {
  const auto index = static_cast<std::size_t>(slot);
  // When the worker holds the lock it is releasing this very connection: no heartbeat for it.
  std::unique_lock lock(slot_locks_[index], std::try_to_lock);
  if (lock.owns_lock() && heartbeat_handle_[index] != nullptr) {
    s_.decoder.GetHeartbeatStatus(heartbeat_handle_[index]);
  }
}

void UpgradeBatch::OnUpgradeFinished(std::intptr_t row) {
  std::u16string ip;
  if (row >= 0 && row < s_.list.RowCount()) ip = s_.list.CellText(static_cast<int>(row), kIpColumn);
  Result(ip, u"UpgradeOK", ip + u"    " + i18n::Translate(u"UpgradeOK"), u"Message",
         platform::kInformationBox);
}

// ---- Decoder route ----

void UpgradeBatch::DecoderUpgradeWorker(DeviceJob& job) {
  const int slot = job.slot;
  const auto index = static_cast<std::size_t>(slot);
  VL_SERVER_HANDLE handle = nullptr;
  int login = -1;
  login_turns_.Acquire();
  handle = s_.decoder.InitServerInfo(job.narrow_ip, job.port, job.user, job.password);
  if (handle != nullptr) login = s_.decoder.UserLogin(handle);
  login_turns_.Release();
  explicit_bzero(job.password, sizeof job.password);
  upgrade_login[index] = reinterpret_cast<std::intptr_t>(handle);
  if (login != 0) {
    Result(job.ip, u"LoginFailed", job.ip + i18n::Translate(u"LoginFailed"), u"Error", platform::kErrorBox);
    // Nothing else would ever release the connection record of a failed login.
    if (handle != nullptr) s_.decoder.DeinitServerInfo(handle);
    upgrade_busy[index] = 0;
    return;
  }
  {
    // From here on timer 100 keeps the connection alive.
    std::lock_guard lock(slot_locks_[index]);
    heartbeat_handle_[index] = handle;
  }
  s_.decoder.RegisterUpdateStatusCallback(handle, &UpgradeBatch::OnDecoderUpgradeStatus,
                                          reinterpret_cast<std::intptr_t>(&decoder_contexts_[index]));
  const int result = s_.decoder.UpgradeSystem(handle, job.path);
  upgrade_busy[index] = 0;
  // The record holds the device's IP text from byte 4 on; copied before the record is released.
  const std::u16string ip =
      platform::NarrowFieldToWide(static_cast<const char*>(handle) + 4, 16, CodePage::Ansi);
  {
    std::lock_guard lock(slot_locks_[index]);
    if (heartbeat_handle_[index] == handle) heartbeat_handle_[index] = nullptr;
    s_.decoder.UserLogout(handle);
    s_.decoder.DeinitServerInfo(handle);
  }
  const char16_t* key = nullptr;
  if (result == VL_UPGRADE_FAILED) {
    key = u"UpgradeFailed";
  } else if (result == VL_UPGRADE_NETWORK_ERROR) {
    key = u"NetwordInvalid";
  }
  if (key == nullptr) return;  // the callback has reported the success
  Result(ip, key, ip + i18n::Translate(key), u"Error", platform::kErrorBox);
  SetSlotProgress(slot, u"0%");
}

int UpgradeBatch::OnDecoderUpgradeStatus(int percent, std::intptr_t context) {
  const auto* decoder_context = reinterpret_cast<const DecoderContext*>(context);
  if (decoder_context == nullptr || decoder_context->batch == nullptr) return 0;
  decoder_context->batch->DecoderStatus(decoder_context->slot, percent);
  return 0;
}

void UpgradeBatch::DecoderStatus(int slot, int percent) {
  const std::optional<std::u16string> text = DecoderProgressText(percent);
  int row = -1;
  s_.bridge.Send([&] {
    row = RowOfSlot(slot);
    if (row >= 0 && text) s_.list.SetCellText(row, kProgressColumn, *text);
  });
  if (percent == 100) {
    s_.bridge.Post([this, row] { DeliverUpgradeFinished(row); });
  }
}

// ---- Recorder route ----

void UpgradeBatch::RecorderUpgradeWorker(DeviceJob& job) {
  const int slot = job.slot;
  const auto index = static_cast<std::size_t>(slot);
  std::int32_t login = 0;
  {
    NET_SDK_DEVICEINFO info;  // filled by the login; nothing reads it
    std::memset(&info, 0, sizeof info);
    login_turns_.Acquire();
    s_.recorder.SetConnectTime(1600, 1);
    s_.recorder.SetReconnect(15000, 1);
    login =
        s_.recorder.Login(job.narrow_ip, static_cast<std::uint16_t>(job.port), job.user, job.password, &info);
    login_turns_.Release();
  }
  explicit_bzero(job.password, sizeof job.password);
  upgrade_login[index] = login;
  if (login <= 0) {
    Result(job.ip, u"LoginFailed", job.ip + i18n::Translate(u"LoginFailed"), u"Error", platform::kErrorBox);
    upgrade_busy[index] = 0;
    return;
  }
  const std::int32_t handle = s_.recorder.Upgrade(login, job.path);
  upgrade_handle[index] = handle;
  if (handle == 0 || handle == -1) {
    s_.recorder.Logout(login);
    // The library refused the file (another family's image, a damaged one): said, as for every
    // other device whose upgrade did not happen.
    Result(job.ip, u"UpgradeFailed", job.ip + i18n::Translate(u"UpgradeFailed"), u"Error",
           platform::kErrorBox);
    upgrade_busy[index] = 0;
    return;
  }

  std::u16string ip;
  s_.bridge.Send([&] {
    const int row = RowOfSlot(slot);
    if (row >= 0) ip = s_.list.CellText(row, kIpColumn);
  });

  enum class Ending { Success, Network, Failure };
  Ending ending = Ending::Failure;
  if (s_.recorder.GetUpgradeState(handle) != 0) {
    for (;;) {
      const int progress = s_.recorder.GetUpgradeProgress(handle);
      SetSlotProgress(slot, PercentText(progress));
      if (progress == 100) {
        ending = Ending::Success;
        break;
      }
      if (static_cast<std::uint32_t>(progress) > 100u) {
        ending = Ending::Network;
        break;
      }
      std::this_thread::sleep_for(s_.recorder_poll);
      if (s_.recorder.GetUpgradeState(handle) == 0) break;
    }
  }
  s_.recorder.Logout(login);
  switch (ending) {
    case Ending::Success:
      Result(ip, u"UpgradeOK", ip + i18n::Translate(u"UpgradeOK"), u"Message", platform::kInformationBox);
      break;
    case Ending::Network:
      Result(ip, u"NetwordInvalid", ip + i18n::Translate(u"NetwordInvalid"), u"Error", platform::kErrorBox);
      break;
    case Ending::Failure:
      Result(ip, u"UpgradeFailed", ip + i18n::Translate(u"UpgradeFailed"), u"Error", platform::kErrorBox);
      break;
  }
  SetSlotProgress(slot, u"0%");
  upgrade_busy[index] = 0;
}

// ---- ONVIF route ----

void UpgradeBatch::DispatchOnvif(int slot, const std::u16string& ip, std::string service_url) {
  // The login travels as UTF-8 inside the request, whatever its length; the path is opened here.
  onvif::Target target{std::move(service_url), platform::Utf16ToUtf8(s_.controls.UserName()),
                       platform::Utf16ToUtf8(s_.controls.Password())};
  const std::string path = platform::Utf16ToUtf8(UpgradeFilePath());
  upgrade_busy[static_cast<std::size_t>(slot)] = 1;
  const bool started = StartWorker(
      [this, slot, ip, target = std::move(target), path] { OnvifUpgradeWorker(slot, ip, target, path); });
  if (!started) {
    upgrade_busy[static_cast<std::size_t>(slot)] = 0;
    Result(ip, u"UpgradeFailed", ip + i18n::Translate(u"UpgradeFailed"), u"Error", platform::kErrorBox);
  }
}

void UpgradeBatch::OnvifUpgradeWorker(int slot, const std::u16string& ip, const onvif::Target& target,
                                      const std::string& path) {
  int shown = -1;
  std::string message;
  const onvif::Result r = s_.onvif->UpgradeFirmware(
      target, path,
      [&](std::uint64_t sent, std::uint64_t total) {
        const int percent =
            total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(sent * 100 / total, 100));
        if (percent == shown) return;
        shown = percent;
        SetSlotProgress(slot, PercentText(percent));
      },
      &cancel_onvif_, message);
  if (r.ok()) {
    SetSlotProgress(slot, u"100%");
    Result(ip, u"UpgradeOK", ip + i18n::Translate(u"UpgradeOK"), u"Message", platform::kInformationBox);
  } else {
    SetSlotProgress(slot, u"0%");
    if (r.status == onvif::Status::NotAuthorized) {
      Result(ip, u"LoginFailed", ip + i18n::Translate(u"LoginFailed"), u"Error", platform::kErrorBox);
    } else if (r.status != onvif::Status::Cancelled) {
      // The device's own reason under the message: ONVIF devices of other makers fail in their own ways.
      Result(ip, u"UpgradeFailed",
             ip + i18n::Translate(u"UpgradeFailed") + u"\r\n" + platform::Utf8ToUtf16(r.Text()), u"Error",
             platform::kErrorBox);
    }
  }
  upgrade_busy[static_cast<std::size_t>(slot)] = 0;
}

// ---- Camera route ----

bool UpgradeBatch::StartCameraUpgrade(std::u16string_view ip) {
  const std::optional<std::uint32_t> dev_class = s_.directory.ClassOf(ip);
  if (!dev_class || *dev_class != VL_CAMERA_SEARCH_CLASS) return false;
  // Both texts stay alive until the library's final report.
  auto* context =
      new CameraContext{this, platform::WideToNarrowString(ip, CodePage::Ansi),
                        platform::WideToNarrowString(s_.controls.UpgradeFileText(), CodePage::Ansi)};
  {
    std::lock_guard lock(workers_mutex_);
    ++camera_upgrades_;  // before the call: the final report may come before it returns
  }
  const int result = s_.camera.UpdateBios(context->ip.c_str(), context->path.c_str(),
                                          &UpgradeBatch::OnCameraUpgradeStatus, context);
  if (result != KOR_OK) {
    delete context;
    CameraUpgradeEnded();
    Result(ip, u"InvalidFileType", i18n::Translate(u"InvalidFileType"), u"Error", kWarningBox);
  }
  return true;
}

void UpgradeBatch::OnCameraUpgradeStatus(int total, int current, int error, void* context) {
  auto* camera_context = static_cast<CameraContext*>(context);
  if (camera_context == nullptr) return;
  UpgradeBatch* batch = camera_context->batch;
  const bool final_report = error != 0 || current == -1;
  batch->CameraStatus(*camera_context, total, current, error);
  if (final_report) {
    delete camera_context;
    batch->CameraUpgradeEnded();  // last: the batch may be gone once this has returned
  }
}

void UpgradeBatch::CameraStatus(CameraContext& context, int total, int current, int error) {
  const std::u16string ip = i18n::DecodeUtf8(context.ip.c_str());
  // Search comes back only when nothing else of the batch still runs (timer 100 sees to the rest).
  const auto enable_search_if_last = [this] {
    s_.bridge.Send([this] {
      if (!OthersRunning(1)) s_.controls.SetSearchEnabled(true);
    });
  };
  if (error != 0) {
    // With the device's IP, as every other per-device result: a batch may hold several cameras.
    Result(ip, u"UpgradeFailed", ip + i18n::Translate(u"UpgradeFailed"), u"Error", platform::kErrorBox);
    enable_search_if_last();
    return;
  }
  long long percent = 0;
  if (current == -1) {
    s_.camera.RebootDevice(context.ip.c_str());
    enable_search_if_last();
    Result(ip, u"UpgradeOK", ip + i18n::Translate(u"UpgradeOK"), u"Message", platform::kInformationBox);
  } else {
    if (total == 0) return;  // no share of nothing: the row keeps its text
    percent = static_cast<long long>(current) * 100 / total;
  }
  const std::optional<std::u16string> text = PercentText(percent);
  if (!text) return;
  s_.bridge.Send([&] {
    const int rows = s_.list.RowCount();
    for (int row = 0; row < rows; ++row) {
      if (EqualsIgnoringAsciiCase(s_.list.CellText(row, kIpColumn), ip)) {
        s_.list.SetCellText(row, kProgressColumn, *text);
      }
    }
  });
}

}  // namespace vla::upgrade
