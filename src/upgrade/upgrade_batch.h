// The batch firmware upgrade: the upgrade command, the routing of each selected row to the library
// that serves it, the per-row upgrade slots, the monitor timer, and the three routes' workers and
// callbacks.
//
// Routes, tested in this order for each row:
//   camera   - the first found record with the row's IP came from the camera library (class 42000):
//              korupsesdk runs the upgrade and reports through OnCameraUpgradeStatus;
//   decoder  - the kind table gives the IP kind 0x4A4B0001 or 0, or column 4 holds a camera type
//              word: DecoderUpgradeWorker logs in through decNetLib and makes the blocking upgrade
//              call, OnDecoderUpgradeStatus reports progress;
//   recorder - every other row: RecorderUpgradeWorker logs in through DVR_NET_SDK, starts the
//              upgrade and polls it.
// With the ONVIF switch on, a row the ONVIF search listed takes the ONVIF route before the decoder
// and recorder tests: OnvifUpgradeWorker sends the image through the device service with the
// window's login and shows its progress in the row.
//
// Threads. OnUpgrade, DispatchUpgrade, OnUpgradeMonitorTimer, OnUpgradeFinished and the file choice
// run on the UI thread. The walk only routes each row, converts and checks its texts, marks its
// slot busy and starts its worker: no login and no other library call that may wait for a device
// runs on the UI thread (a login derives its key with Argon2id and may wait 1.6 s for a device that
// does not answer). Each decoder or recorder upgrade, login included, runs on a worker thread of its
// own, owned by this object; at most kConcurrentLogins of them log in at once. The libraries call
// their callbacks on threads of their choice. Workers and callbacks reach the list, the controls
// and the message boxes only through IUiBridge::Send/Post. A slot's heartbeat and the release of
// the same connection (its worker) hold the slot's lock, so they never overlap, and a heartbeat
// goes only to a connection whose login has succeeded. Shutdown() waits for every worker and every
// camera upgrade to end (each library call is bounded by the library's own timeouts) and only then
// returns, so no worker or callback ever touches this object after it is gone.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "devlibs/device_libraries.h"
#include "devlibs/onvif_client.h"
#include "platform/dialogs.h"
#include "platform/timers.h"
#include "platform/ui_bridge.h"
#include "upgrade/upgrade_ports.h"

namespace vla::upgrade {

inline constexpr int kSlots = 5120;
inline constexpr int kUpgradeMonitorTimer = 100;
inline constexpr int kUpgradeMonitorPeriodMs = 3000;
inline constexpr int WM_UPGRADE_FINISHED = 1125;   // wParam 0, lParam the row (-1: not found)
inline constexpr std::size_t kPathCapacity = 260;  // upgrade_file_path: 259 characters + terminator
// Logins that run at once. A login derives its key with Argon2id (19 MiB, CPU-bound; the libraries
// run one derivation per core at most) while the device waits 5 s at most for the answer to its
// challenge. Unbounded, 64 logins on a small machine would queue for the derivations with their
// challenges open and the last ones would miss that window. 8 keeps the cores of a usual machine
// busy with the network waits overlapped, caps the login memory near 150 MiB, and 64 devices that
// do not answer cost 8 rounds of the 1.6 s connect wait, on the workers.
inline constexpr int kConcurrentLogins = 8;

// Device list columns the upgrade reads and writes.
inline constexpr int kNumberColumn = 0;
inline constexpr int kIpColumn = 1;
inline constexpr int kPortColumn = 2;
inline constexpr int kTypeColumn = 4;
inline constexpr int kProgressColumn = 10;

// Progress texts: "%d%%......" (decoder), "%d%%" (recorder, and camera after its percent). A text
// must fit 11 characters; nullopt when it would not.
std::optional<std::u16string> DecoderProgressText(int percent);
std::optional<std::u16string> PercentText(long long percent);

// The route a device takes, as DispatchUpgrade decides it: camera when the first found record with
// its IP came from the camera library; decoder when the kind table gives kind 0x4A4B0001 or 0, or
// column 4 shows one of the five camera type words; recorder otherwise. With the ONVIF switch on, a
// device the ONVIF search listed takes the ONVIF route (after the camera test).
enum class Route { Camera, Decoder, Recorder, Onvif };
bool TakesCameraRoute(std::optional<std::uint32_t> dev_class);
bool TakesDecoderRoute(std::optional<std::uint32_t> kind, std::u16string_view type_word);
Route RouteOf(const IDeviceDirectory& directory, std::u16string_view ip, std::u16string_view type_word);

// A device's result as the user reads it: its IP and the key of its message ("UpgradeOK",
// "LoginFailed", "UpgradeFailed", "NetwordInvalid", "InvalidFileType", "AddressTooLong",
// "UpgradePathTooLong"). Only "UpgradeOK" is a success.
using ResultObserver = std::function<void(const std::u16string& ip, std::u16string_view key)>;

struct UpgradeServices {
  devlibs::IDecNetLib& decoder;
  devlibs::IKorUpSdk& camera;
  devlibs::IDvrNetSdk& recorder;
  platform::IUiBridge& bridge;
  platform::ITimers& timers;
  platform::IDialogs& dialogs;
  IUpgradeList& list;
  IUpgradeControls& controls;
  IDeviceDirectory& directory;
  // The recorder worker's poll interval (tests shorten it).
  std::chrono::milliseconds recorder_poll{300};
  // The ONVIF client (nullptr: no ONVIF route).
  devlibs::IOnvifClient* onvif = nullptr;
};

class UpgradeBatch {
 public:
  explicit UpgradeBatch(UpgradeServices services);
  // Waits for the workers (see Shutdown).
  ~UpgradeBatch();
  UpgradeBatch(const UpgradeBatch&) = delete;
  UpgradeBatch& operator=(const UpgradeBatch&) = delete;

  // The recorder library's start-up result (NET_SDK_Init); 0: recorder rows are skipped.
  void SetRecorderReady(int ready) { recorder_ready_ = ready; }
  // Told every device's result (UI thread), besides its message box.
  void SetResultObserver(ResultObserver observer) { result_observer_ = std::move(observer); }
  // Message 1125 goes here (on the UI thread) instead of straight to OnUpgradeFinished, so the
  // window can dispatch it through its own message table.
  void SetMessageSink(std::function<void(int message, std::intptr_t wparam, std::intptr_t lparam)> sink) {
    message_sink_ = std::move(sink);
  }

  // ---- UI thread ----
  // Command 32771: upgrade every selected row from the chosen file.
  void OnUpgrade();
  // Routes the row at `row` and starts its upgrade.
  void DispatchUpgrade(int row);
  // Timer 100: counts busy slots, keeps decoder connections alive, ends the batch.
  void OnUpgradeMonitorTimer();
  // Message 1125 from the decoder callback: the success box of the device in `row`.
  void OnUpgradeFinished(std::intptr_t row);
  // True when the camera route took the row (whether or not the library accepted the upgrade).
  bool StartCameraUpgrade(std::u16string_view ip);

  // The chosen upgrade file (at most 259 characters; "" when none). Written by the file choice.
  std::u16string UpgradeFilePath() const;
  void SetUpgradeFilePath(std::u16string_view path);

  // Per-row slots by index (column 0 number minus 1): busy from the dispatch until the worker ends.
  bool SlotBusy(int slot) const;

  // Devices whose upgrade has not ended yet: running workers and camera upgrades without their
  // final report. Any thread.
  int ActiveUpgrades() const;
  // While closing, results still reach the rows but no message box is shown (the user asked to
  // close; a box would hold the close up). UI thread.
  void SetClosing(bool closing) { closing_ = closing; }
  // Refuses new upgrades, waits until every worker has ended and every camera upgrade has had its
  // final report, and joins the workers. The caller shuts the UI bridge first, so a worker waiting
  // in Send is released. Safe to call more than once.
  void Shutdown();

  // ---- Library callbacks (threads of the libraries' choice) ----
  static int VL_CALLBACK OnDecoderUpgradeStatus(int percent, std::intptr_t context);
  static void VL_CALLBACK OnCameraUpgradeStatus(int total, int current, int error, void* context);

 private:
  struct DecoderContext {
    UpgradeBatch* batch = nullptr;
    int slot = 0;
  };
  struct CameraContext {
    UpgradeBatch* batch = nullptr;
    std::string ip;    // ANSI; also what the library is given as the device
    std::string path;  // ANSI
  };
  // What a worker needs of its row, taken and checked on the UI thread at dispatch, so the worker
  // never reads the window for it and a later choice of file does not change a started device.
  struct DeviceJob {
    int slot = 0;
    std::u16string ip;  // column 1 as the row showed it
    int port = 0;
    char narrow_ip[16] = {};
    char user[24] = {};
    char password[24] = {};
    char path[kPathCapacity] = {};
    ~DeviceJob();  // wipes the password
  };
  // Counts the logins that run at once (kConcurrentLogins); a login waits here for its turn.
  class LoginTurns {
   public:
    void Acquire();
    void Release();

   private:
    std::mutex mutex_;
    std::condition_variable free_;
    int running_ = 0;
  };

  void DecoderUpgradeWorker(DeviceJob& job);
  void RecorderUpgradeWorker(DeviceJob& job);
  void DispatchOnvif(int slot, const std::u16string& ip, std::string service_url);
  void OnvifUpgradeWorker(int slot, const std::u16string& ip, const onvif::Target& target,
                          const std::string& path);
  void CameraStatus(CameraContext& context, int total, int current, int error);
  void DecoderStatus(int slot, int percent);

  // False when no thread could be started (the system's limit): nothing runs then.
  [[nodiscard]] bool StartWorker(std::function<void()> body);
  void CameraUpgradeEnded();
  void Heartbeat(int slot);
  void QueueHeartbeat(int slot);
  void HeartbeatLoop();
  void StopHeartbeats();
  void DeliverUpgradeFinished(std::intptr_t row);
  bool OthersRunning(int camera_upgrades_of_caller) const;
  int BusySlots() const;

  // A message box, from any thread; skipped while closing or once the bridge is shut.
  void Box(const std::u16string& text, std::u16string_view caption_key, platform::MessageStyle style);
  // A device's result: told to the observer, and shown as Box does.
  void Result(std::u16string_view ip, std::u16string_view key, const std::u16string& text,
              std::u16string_view caption_key, platform::MessageStyle style);
  // UI thread: the row whose column 0 number is slot + 1, or -1.
  int RowOfSlot(int slot) const;
  // Any thread: sets column 10 of the slot's row, found afresh.
  void SetSlotProgress(int slot, const std::optional<std::u16string>& text);

  UpgradeServices s_;
  int recorder_ready_ = 0;
  bool closing_ = false;              // UI thread
  bool credentials_refused_ = false;  // this walk already said the user name or password is too long
  std::function<void(int, std::intptr_t, std::intptr_t)> message_sink_;
  ResultObserver result_observer_;

  mutable std::mutex path_mutex_;
  std::u16string upgrade_file_path;

  // Per-row slots. upgrade_login and upgrade_handle are written and read by the slot's worker only;
  // upgrade_busy is set by the UI thread before the worker starts and cleared by the worker.
  std::array<std::atomic<std::uint8_t>, kSlots> upgrade_busy{};
  std::array<std::intptr_t, kSlots> upgrade_login{};
  std::array<std::int32_t, kSlots> upgrade_handle{};
  // The decoder connection a heartbeat may use, per slot; set by the worker once its login has
  // succeeded, cleared by it before it releases the connection, both under the slot's lock.
  std::array<std::mutex, kSlots> slot_locks_;
  std::array<VL_SERVER_HANDLE, kSlots> heartbeat_handle_{};
  std::array<DecoderContext, kSlots> decoder_contexts_{};

  // Heartbeats go out on a thread of their own: a heartbeat may wait for a connection that is
  // busy writing image data, and the UI thread must not wait for 64 of them in a row.
  std::mutex heartbeat_mutex_;
  std::condition_variable heartbeat_cv_;
  std::deque<int> heartbeat_queue_;
  std::bitset<kSlots> heartbeat_queued_;
  bool heartbeat_stop_ = false;
  std::thread heartbeat_thread_;

  LoginTurns login_turns_;

  // Workers are joined by workers, never by the UI thread (a worker that has just ended may wait
  // for a core before it is gone): each one that ends takes the place of last_ended_ and joins the
  // one it found there; Shutdown joins the last.
  mutable std::mutex workers_mutex_;
  std::condition_variable workers_cv_;
  std::list<std::thread> workers_;
  std::thread last_ended_;
  int running_workers_ = 0;
  int camera_upgrades_ = 0;
  bool shut_down_ = false;
  std::atomic<bool> cancel_onvif_{false};  // Shutdown ends the ONVIF uploads that still run
};

}  // namespace vla::upgrade
