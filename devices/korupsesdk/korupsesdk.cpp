// korupsesdk: camera search, background upgrade with progress reports, reboot, error texts.
#include "korupsesdk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vla/netio/discovery.h"
#include "vla/netio/session.h"
#include "vla/netio/upgrade.h"
#include "vla/wire/protocol.h"

namespace {

using namespace vla;

// Progress reports carry (total, current) = (100, percent).
constexpr int kProgressTotal = 100;

// The background upgrades. Each runs on a thread of its own; the library joins them when it is
// unloaded, after asking them to stop, so no thread outlives the code it runs.
class Workers {
 public:
  // Sets stopping_ before anything else, so start() refuses new workers and running upgrades,
  // which use this flag as their cancel flag, can wind down. The list is swapped out under the
  // mutex and the threads are joined after the lock is released.
  ~Workers() {
    stopping_ = true;
    std::list<Worker> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(workers_);
    }
    for (auto& w : all)
      if (w.thread.joinable()) w.thread.join();
  }

  // Joins and drops finished workers first, so the list does not grow with every upgrade. It
  // refuses once stopping. If the thread cannot be created (std::thread throws), the empty entry
  // is removed and false is returned.
  template <typename Fn>
  bool start(Fn fn) {
    std::lock_guard lock(mutex_);
    reap_locked();
    if (stopping_) return false;
    auto& w = workers_.emplace_back();
    // The thread gets its own copy of the shared flag. It marks the worker as finished once fn
    // returns.
    auto done = w.done;
    try {
      w.thread = std::thread([fn = std::move(fn), done]() mutable {
        fn();
        done->store(true);
      });
    } catch (...) {
      // Removes the entry added just above; the mutex is still held, so it is still the last one.
      workers_.pop_back();
      return false;
    }
    return true;
  }

  const std::atomic<bool>& stopping() const { return stopping_; }

 private:
  // A thread plus a flag set when its function has returned. reap_locked joins only threads whose
  // flag is set, so that join does not wait on an upgrade still running.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };

  // Needs mutex_ held. erase returns the next element, so the loop advances only when nothing was
  // erased.
  void reap_locked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Worker> workers_;
  std::atomic<bool> stopping_{false};
};

// Built on first use and destroyed when the library's statics are torn down; its destructor then
// stops and joins every upgrade.
Workers& workers() {
  static Workers w;
  return w;
}

// Maps a device result code to a library error. For example, Busy and UpgradeBusy both give
// KOR_ERR_BUSY. Any code not listed, including values outside the enum, gives KOR_ERR_REFUSED.
int refusal_error(std::uint16_t code) {
  switch (static_cast<wire::Result>(code)) {
    case wire::Result::WrongFamily:
    case wire::Result::BadHeader:
    case wire::Result::WrongModel:
      return KOR_ERR_INVALID_FILE_TYPE;
    case wire::Result::Busy:
    case wire::Result::UpgradeBusy:
      return KOR_ERR_BUSY;
    case wire::Result::HashMismatch:
    case wire::Result::LengthMismatch:
      return KOR_ERR_VERIFY_FAILED;
    default:
      return KOR_ERR_REFUSED;
  }
}

// Opens the camera upgrade service of a device (no login: the service has none).
int open_upgrade_service(std::uint32_t ip, std::unique_ptr<netio::Session>& out) {
  auto settings = netio::current_settings();
  if (!settings) return KOR_ERR_INVALID_ARGUMENT;
  out = netio::Session::connect(ip, settings->ports.camera_upgrade, netio::Millis(wire::kConnectTimeoutMs));
  if (!out) return KOR_ERR_DEVICE_NOT_FOUND;
  // Empty user and password.
  auto login = out->login(wire::Service::CameraUpgrade, "", "");
  // A rejection carries the device's code, mapped through refusal_error. Any other non-Ok status
  // is a network failure.
  if (login.status == netio::LoginStatus::Rejected) return refusal_error(login.result);
  if (login.status != netio::LoginStatus::Ok) return KOR_ERR_NETWORK;
  return KOR_OK;
}

// Runs on a worker thread and reports through callback(total, current, error, context). It sends
// (100, 0, 0) once the device accepts the upgrade, (100, percent, 0) for each progress step, and
// (100, -1, 0) on success. A failure is reported as (100, 0, error).
void run_upgrade(std::uint32_t ip, std::shared_ptr<netio::ImageFile> image, KorUpgradeCallback callback,
                 void* context) {
  // Lives in the static Workers and is passed to stream_upgrade as its cancel flag.
  const auto& stopping = workers().stopping();
  // Failure reports are dropped once the library is stopping. Returning void lets callers write
  // "return fail(e)".
  auto fail = [&](int error) {
    if (!stopping) callback(kProgressTotal, 0, error, context);
  };
  std::unique_ptr<netio::Session> session;
  if (int e = open_upgrade_service(ip, session); e != KOR_OK) return fail(e);
  auto begun = netio::begin_upgrade(*session, *image);
  if (begun.status == netio::UpgradeStatus::Refused) return fail(refusal_error(begun.code));
  if (begun.status != netio::UpgradeStatus::Ok) return fail(KOR_ERR_NETWORK);
  callback(kProgressTotal, 0, 0, context);
  auto done = netio::stream_upgrade(
      *session, *image, [&](int percent) { callback(kProgressTotal, percent, 0, context); }, &stopping);
  switch (done.status) {
    case netio::UpgradeStatus::Ok:
      // A current value of -1 marks completion.
      callback(kProgressTotal, -1, 0, context);
      return;
    case netio::UpgradeStatus::Refused:
    case netio::UpgradeStatus::Failed:
      return fail(refusal_error(done.code));
    case netio::UpgradeStatus::NetworkFailure:
      return fail(KOR_ERR_NETWORK);
    case netio::UpgradeStatus::Cancelled:
      return;  // the library is being unloaded: nobody is left to tell
  }
}

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {KOR_OK, "Success"},
    {KOR_ERR_INVALID_ARGUMENT, "Invalid argument"},
    {KOR_ERR_FILE_NOT_FOUND, "Upgrade file not found"},
    {KOR_ERR_FILE_UNREADABLE, "Upgrade file cannot be read"},
    {KOR_ERR_INVALID_FILE_TYPE, "Upgrade file is not a valid image for this device"},
    {KOR_ERR_NETWORK, "Network failure"},
    {KOR_ERR_TIMEOUT, "The device did not answer in time"},
    {KOR_ERR_REFUSED, "The device refused the request"},
    {KOR_ERR_DEVICE_NOT_FOUND, "Device not found"},
    {KOR_ERR_BUSY, "The device is busy"},
    {KOR_ERR_VERIFY_FAILED, "Firmware verification failed"},
    {KOR_ERR_INTERNAL, "Internal error"},
};

}  // namespace

// flags is ignored. bytesReturned is zeroed first, so a caller passing it sees 0 after every early
// return. The capacity counts whole records only: a buffer of two and a half records holds 2. A
// buffer smaller than one record returns KOR_OK with 0 bytes and sends no probe.
extern "C" VL_API int KorSearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs,
                                      int flags) {
  (void)flags;
  if (bytesReturned != nullptr) *bytesReturned = 0;
  if (buffer == nullptr || bytesReturned == nullptr || bufferSize < 0) return KOR_ERR_INVALID_ARGUMENT;
  auto settings = netio::current_settings();
  if (!settings) return KOR_ERR_INVALID_ARGUMENT;
  const int capacity = bufferSize / static_cast<int>(sizeof(KorDeviceInfo));
  if (capacity == 0) return KOR_OK;

  netio::DiscoveryParams params;
  params.probe_type = wire::DatagramType::KorProbe;
  params.reply_type = wire::DatagramType::KorReply;
  params.port = settings->ports.camera_discovery;
  // The caller's timeout is clamped to the camera search range.
  params.deadline = netio::Millis(std::clamp(timeoutMs, wire::kCameraSearchMinMs, wire::kCameraSearchMaxMs));
  params.reply_window = netio::Millis(wire::kReplyWindowMs);
  params.quiet = netio::Millis(wire::kSearchQuietMs);
  params.probes = wire::kProbeCount;
  params.probe_spacing = netio::Millis(wire::kProbeSpacingMs);

  auto* records = static_cast<KorDeviceInfo*>(buffer);
  int count = 0;
  netio::DeviceMerge merge;
  // Called for each reply. It decodes the reply, lets the merge drop duplicates and foreign
  // replies, and copies each new device straight into the caller's buffer. Returning Full ends the
  // collection.
  auto sink = [&](std::uint32_t source_ip, wire::ByteView payload) {
    // Guards against replies arriving after the buffer is full.
    if (count >= capacity) return netio::ReplyVerdict::Full;
    auto info = wire::decode_kor_reply(payload);
    if (!info) return netio::ReplyVerdict::Malformed;
    const auto verdict = merge.add(source_ip, info->ip, wire::field_text(info->mac));
    if (verdict != netio::ReplyVerdict::NewDevice) return verdict;
    std::memcpy(&records[count], &*info, sizeof(KorDeviceInfo));
    ++count;
    return count >= capacity ? netio::ReplyVerdict::Full : netio::ReplyVerdict::NewDevice;
  };
  // Records written before a failure are still counted in bytesReturned.
  bool ran = netio::run_discovery(params, netio::scope_destinations(settings->scope), sink);
  *bytesReturned = count * static_cast<int>(sizeof(KorDeviceInfo));
  return ran ? KOR_OK : KOR_ERR_NETWORK;
}

// Validates the arguments and the image file synchronously, and returns those errors directly. The
// upgrade itself runs in the background, so KOR_OK only means the worker started. Its outcome
// arrives through the callback.
extern "C" VL_API int KorUpdateBios(const char* ip, const char* path, KorUpgradeCallback callback,
                                    void* context) {
  if (ip == nullptr || path == nullptr || callback == nullptr) return KOR_ERR_INVALID_ARGUMENT;
  auto address = netio::parse_ip_text(ip);
  if (!address) return KOR_ERR_INVALID_ARGUMENT;
  netio::ImageFileError error{};
  auto image = netio::open_image(path, &error);
  switch (error) {
    case netio::ImageFileError::None:
      break;
    case netio::ImageFileError::NotFound:
      return KOR_ERR_FILE_NOT_FOUND;
    case netio::ImageFileError::Unreadable:
      return KOR_ERR_FILE_UNREADABLE;
    case netio::ImageFileError::BadImage:
      return KOR_ERR_INVALID_FILE_TYPE;
  }
  // Only images of the camera library family are accepted.
  if (!image || image->header.family != wire::ImageFamily::CameraLibrary) return KOR_ERR_INVALID_FILE_TYPE;
  if (!netio::current_settings()) return KOR_ERR_INVALID_ARGUMENT;
  // The image is moved into shared ownership, so the worker thread keeps it alive after this call
  // returns.
  auto shared = std::make_shared<netio::ImageFile>(std::move(*image));
  bool started = workers().start(
      [ip = *address, shared, callback, context] { run_upgrade(ip, shared, callback, context); });
  return started ? KOR_OK : KOR_ERR_INTERNAL;
}

// Runs synchronously. It sends Reboot and waits for RebootAck, skipping heartbeat acks. Any other
// frame type counts as a network failure. A result of 0 is success; anything else goes through
// refusal_error.
extern "C" VL_API int KorRebootDevice(const char* ip) {
  auto address = netio::parse_ip_text(ip);
  if (!address) return KOR_ERR_INVALID_ARGUMENT;
  std::unique_ptr<netio::Session> session;
  if (int e = open_upgrade_service(*address, session); e != KOR_OK) return e;
  // One deadline covers the send and every receive.
  const netio::Deadline deadline{netio::Millis(wire::kLoginReplyTimeoutMs)};
  if (!session->send(wire::encode_empty(wire::FrameType::Reboot), deadline)) return KOR_ERR_NETWORK;
  while (auto f = session->receive(deadline)) {
    if (f->type == wire::FrameType::HeartbeatAck) continue;
    if (f->type != wire::FrameType::RebootAck) return KOR_ERR_NETWORK;
    auto result = wire::decode_result_frame(f->payload);
    if (!result) return KOR_ERR_NETWORK;
    return *result == 0 ? KOR_OK : refusal_error(*result);
  }
  // receive gives nullopt on timeout and on a broken session; broken() tells the two apart.
  return session->broken() ? KOR_ERR_NETWORK : KOR_ERR_TIMEOUT;
}

// An unknown code yields "Unknown error". The text is cut to bufferSize - 1 characters and always
// NUL-terminated. For example, bufferSize 8 with KOR_ERR_NETWORK gives "Network" (7 characters).
// KOR_OK is returned even when the text was cut.
extern "C" VL_API int KorGetErrorInfo(int code, char* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize < 1) return KOR_ERR_INVALID_ARGUMENT;
  const char* text = "Unknown error";
  for (const auto& e : kErrorTexts)
    if (e.code == code) text = e.text;
  // bufferSize is at least 1 here, so subtracting 1 cannot wrap.
  std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(bufferSize) - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return KOR_OK;
}
