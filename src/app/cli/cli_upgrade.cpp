/*
 * Runs the upgrade command without a window. It reads the image header to judge which devices the
 * image fits, searches, and builds one DeviceRun per chosen device with its route. It then
 * confirms, asks for a password only when some route needs a login, and drives
 * upgrade::UpgradeBatch through CliUpgradeHost, which plays the window's UI thread, list, timers
 * and dialogs. The command's loop drains posted work, ticks the monitor timer and redraws a
 * ProgressView until no upgrade is active, while the result observer fills each run's key and
 * message. Afterwards an optional Verify searches again, PrintResults writes table, CSV or JSON,
 * and the exit code is picked from interruption, failure and verification in that order.
 */
#include "app/cli/cli_upgrade.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/cli/cli_output.h"
#include "app/cli/cli_search.h"
#include "devlibs/device_libraries.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "onvif/onvif_directory.h"
#include "platform/parse.h"
#include "platform/text.h"
#include "upgrade/upgrade_batch.h"
#include "vla/wire/image.h"

namespace vla::cli {
namespace {

using Clock = std::chrono::steady_clock;
// Sleep between passes of the command's loop: it bounds how late posted work runs, how often
// progress is redrawn and how precisely the monitor timer is ticked.
constexpr auto kLoopStep = std::chrono::milliseconds(100);
// Wait before each verification search, so rebooting devices get time between searches.
constexpr auto kVerifyPause = std::chrono::seconds(2);

// The window's side of the upgrade, without a window: one lock plays the UI thread (Send runs
// under it, posted work runs under it when the command's loop drains it), the selected devices
// are the list, timer 100 is ticked by the loop, and every result is collected per device.
class CliUpgradeHost final : public platform::IUiBridge,
                             public platform::ITimers,
                             public platform::IDialogs,
                             public upgrade::IUpgradeList,
                             public upgrade::IUpgradeControls,
                             public upgrade::IDeviceDirectory {
 public:
  // Rows are copied from search.Devices() in its order, and the batch reads and writes this copy
  // by row number; credentials and file name are converted to UTF-16 once here.
  CliUpgradeHost(const DeviceSearch& search, std::string user, std::string password, std::string file)
      : search_(search),
        user_(platform::Utf8ToUtf16(user)),
        password_(platform::Utf8ToUtf16(password)),
        file_(platform::Utf8ToUtf16(file)) {
    for (const FoundDevice& device : search.Devices()) rows_.push_back(device.cells);
  }

  // Runs fn under the UI lock and returns its result; the lock is recursive, so a Send made on the
  // same thread from inside fn does not deadlock.
  template <typename Fn>
  auto OnUi(Fn&& fn) {
    std::lock_guard lock(ui_);
    return fn();
  }
  // Marks a row for NextSelectedRow; selecting a row twice keeps one entry.
  void Select(int row) { selected_.insert(row); }
  // The queue is swapped out under posts_mutex_ before running, so workers can keep posting while
  // the taken work runs under ui_; work posted meanwhile waits for the next call.
  void DrainPosts() {
    std::deque<std::function<void()>> posts;
    {
      std::lock_guard lock(posts_mutex_);
      posts.swap(posts_);
    }
    std::lock_guard lock(ui_);
    for (auto& fn : posts) fn();
  }
  // UI side (under OnUi).
  std::u16string Progress(int row) const { return rows_.at(static_cast<std::size_t>(row))[10]; }
  std::vector<std::u16string> notes;  // boxes that belong to no device

  // Runs fn at once on the calling thread under ui_, so a worker's Send waits while the loop holds
  // the lock in OnUi or DrainPosts.
  bool Send(std::function<void()> fn) override {
    std::lock_guard lock(ui_);
    fn();
    return true;
  }
  // Only queues fn; it runs at the loop's next DrainPosts, never inside Post.
  bool Post(std::function<void()> fn) override {
    std::lock_guard lock(posts_mutex_);
    posts_.push_back(std::move(fn));
    return true;
  }
  // Timers are ids in a set and the interval is ignored: the command's loop ticks the monitor
  // timer itself whenever IsRunning reports it.
  void StartTimer(int id, int) override { timers_.insert(id); }
  void KillTimer(int id) override { timers_.erase(id); }
  bool IsRunning(int id) const override { return timers_.count(id) != 0; }
  // Answers Ok to every box. The one box right after ResultComing is dropped, since its result is
  // printed in the table; any other text is kept in notes and written to standard error at the
  // end.
  platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view,
                              platform::MessageStyle) override {
    // A device's box follows its result at once; the results are printed in the table.
    if (in_result_) {
      in_result_ = false;
    } else {
      notes.emplace_back(text);
    }
    return platform::MessageAnswer::Ok;
  }
  // Set by the result observer just before the device's own box is expected.
  void ResultComing() { in_result_ = true; }

  int RowCount() const override { return static_cast<int>(rows_.size()); }
  // A row or column outside the list or past the fixed columns reads as empty text.
  std::u16string CellText(int row, int column) const override {
    if (row < 0 || row >= RowCount() || column < 0 || column >= listview::kFixedColumns) return {};
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  // Writes outside the list or past the fixed columns are ignored.
  void SetCellText(int row, int column, std::u16string_view text) override {
    if (row < 0 || row >= RowCount() || column < 0 || column >= listview::kFixedColumns) return;
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
  }
  // Smallest selected row above after, or -1: with rows 2 and 5 selected, after -1 gives 2, after
  // 2 gives 5, after 5 gives -1.
  int NextSelectedRow(int after) const override {
    const auto it = selected_.upper_bound(after);
    return it == selected_.end() ? -1 : *it;
  }

  // No window controls exist, so enabling search and setting the file text do nothing.
  void SetSearchEnabled(bool) override {}
  std::u16string UserName() const override { return user_; }
  std::u16string Password() const override { return password_; }
  std::u16string UpgradeFileText() const override { return file_; }
  void SetUpgradeFileText(std::u16string_view) override {}

  // The class of the search record with this IP, or nullopt when the search did not find that IP.
  std::optional<std::uint32_t> ClassOf(std::u16string_view ip) const override {
    const _msg_broadcast_t* record = search_.State().FindByIp(ip);
    if (record == nullptr) return std::nullopt;
    return record->dev_class;
  }
  std::optional<std::uint32_t> KindOf(std::u16string_view ip) const override {
    return search_.State().FindKindByIp(ip);
  }
  // A service URL only for a device the search found over ONVIF, when an ONVIF directory is
  // attached and knows the IP.
  std::optional<std::string> OnvifServiceOf(std::u16string_view ip) const override {
    const _msg_broadcast_t* record = search_.State().FindByIp(ip);
    if (record == nullptr || !search_.State().FoundOverOnvif(*record) || search_.Onvif() == nullptr)
      return std::nullopt;
    const onvif_app::OnvifDevice* device = search_.Onvif()->Find(platform::Utf16ToUtf8(ip));
    if (device == nullptr) return std::nullopt;
    return device->service_url;
  }

 private:
  const DeviceSearch& search_;
  std::u16string user_, password_, file_;
  std::vector<listview::RowTexts> rows_;
  std::set<int> selected_;
  std::set<int> timers_;
  bool in_result_ = false;
  // Recursive so that work run under OnUi or DrainPosts can call Send on the same thread.
  std::recursive_mutex ui_;
  std::mutex posts_mutex_;
  std::deque<std::function<void()>> posts_;
};

// The route word used in progress lines, the table and JSON; empty for a value outside the four
// routes.
const char* RouteName(upgrade::Route route) {
  switch (route) {
    case upgrade::Route::Camera:
      return "camera";
    case upgrade::Route::Decoder:
      return "decoder";
    case upgrade::Route::Recorder:
      return "recorder";
    case upgrade::Route::Onvif:
      return "onvif";
  }
  return "";
}

// The stable outcome word of a result key, for scripts.
std::string OutcomeOf(std::u16string_view key) {
  if (key == u"UpgradeOK") return "ok";
  if (key == u"LoginFailed") return "login-failed";
  if (key == u"UpgradeFailed") return "failed";
  if (key == u"NetwordInvalid") return "network-error";
  if (key == u"InvalidFileType") return "refused";
  if (key == u"AddressTooLong") return "address-too-long";
  if (key == u"UpgradePathTooLong") return "path-too-long";
  // Any other key, including the empty key of a device that got no result, maps to no-result.
  return "no-result";
}

// Whether an image of this header fits the device: its route serves the image's family, and the
// image names no model or the device's own (camera-library searches carry no model code, so an
// image for one model is never assumed to fit them).
bool ImageFits(const wire::ImageHeader& image, upgrade::Route route, const FoundDevice& device) {
  const bool family =
      (image.family == wire::ImageFamily::DecoderCamera && route == upgrade::Route::Decoder) ||
      (image.family == wire::ImageFamily::Recorder && route == upgrade::Route::Recorder) ||
      (image.family == wire::ImageFamily::CameraLibrary && route == upgrade::Route::Camera) ||
      (image.family == wire::ImageFamily::Onvif && route == upgrade::Route::Onvif);
  if (!family) return false;
  // Model code 0 means any model of the family. For example, a recorder image with code 0 fits
  // every recorder-route device; with a nonzero code it fits only a device whose entry has that
  // code; a camera-library image with a nonzero code fits none.
  if (image.model_code == 0) return true;
  return route != upgrade::Route::Camera && device.entry != nullptr &&
         device.entry->model_code == image.model_code;
}

// Reads exactly kImageHeaderSize bytes and decodes them. It returns nullopt with error set when
// the file cannot be opened, is shorter than a header, or the header does not decode.
std::optional<wire::ImageHeader> ReadImageHeader(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the upgrade file " + file;
    return std::nullopt;
  }
  std::array<std::uint8_t, wire::kImageHeaderSize> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    error = file + " is too short to be a firmware image";
    return std::nullopt;
  }
  wire::ImageHeaderError why{};
  std::optional<wire::ImageHeader> header =
      wire::decode_image_header(wire::ByteView(bytes.data(), bytes.size()), &why);
  if (!header) error = file + " is not a firmware image (its header does not decode)";
  return header;
}

// One device's upgrade. It is created before the batch starts, filled by the result observer (key,
// message) and by Verify (verified, found_version); device points into search.Devices(), so that
// search must outlive the runs.
struct DeviceRun {
  const FoundDevice* device = nullptr;
  upgrade::Route route = upgrade::Route::Recorder;
  std::string ip, mac;
  std::u16string key;      // the result's key; empty: none yet
  std::u16string message;  // its text in the chosen language
  int last_shown = -1;     // the last percent written as a plain line
  // Unset when never checked; true or false once Verify has looked for the device.
  std::optional<bool> verified;
  std::string found_version;
};

// The IP comes from cell 1 and the MAC from cell 8 of the found device's row.
DeviceRun RunOf(const FoundDevice& device, upgrade::Route route) {
  DeviceRun run;
  run.device = &device;
  run.route = route;
  run.ip = ToUtf8(device.cells[1]);
  run.mac = ToUtf8(device.cells[8]);
  return run;
}

// -1 for an empty cell (no progress yet), else the leading integer of the text.
int ProgressPercent(std::u16string_view text) {
  if (text.empty()) return -1;
  return platform::LeadingInt(text);
}

// The progress block: one line per device, rewritten in place on a terminal.
class ProgressView {
 public:
  ProgressView(ICliIo& io, std::vector<DeviceRun>& runs) : io_(io), runs_(runs) {}

  // Lines are built under the UI lock and written after it is released. On a terminal every run
  // gets a line on each pass. Otherwise only changes are printed: the result once, marked by
  // last_shown 1000, and progress when its tens digit changes. Since -1/10 is 0, readings of 0 to
  // 9 print nothing; 12 prints and stores 12, 19 is skipped, 20 prints.
  void Update(CliUpgradeHost& host) {
    std::vector<std::string> lines;
    host.OnUi([&] {
      for (DeviceRun& run : runs_) {
        const int percent = ProgressPercent(host.Progress(run.device->row));
        std::string state =
            run.key.empty() ? (percent >= 0 ? std::to_string(percent) + "%" : "waiting") : OutcomeOf(run.key);
        if (io_.ErrIsTerminal()) {
          lines.push_back(run.ip + "  " + RouteName(run.route) + "  " + state);
        } else if (!run.key.empty() && run.last_shown != 1000) {
          run.last_shown = 1000;
          lines.push_back(run.ip + " " + OutcomeOf(run.key) + ": " + ToUtf8(run.message));
        } else if (run.key.empty() && percent >= 0 && percent / 10 != run.last_shown / 10) {
          run.last_shown = percent;
          lines.push_back(run.ip + " " + std::to_string(percent) + "%");
        }
      }
    });
    if (!io_.ErrIsTerminal()) {
      for (const std::string& line : lines) io_.Err(line + "\n");
      return;
    }
    std::string block;
    // Moves the cursor up over the previous block; each line is then cleared and rewritten, so the
    // block is redrawn in place with one line per run.
    if (drawn_ > 0) block += "\x1b[" + std::to_string(drawn_) + "A";
    for (const std::string& line : lines) block += "\r\x1b[2K" + line + "\n";
    drawn_ = static_cast<int>(lines.size());
    io_.Err(block);
  }

 private:
  ICliIo& io_;
  std::vector<DeviceRun>& runs_;
  int drawn_ = 0;
};

// JSON gives an array of objects with a fixed key order; otherwise one DeviceTable goes to
// FormatCsv or FormatTable. The verified and version fields appear only with --verify; an
// unchecked run is null in JSON and "-" in the table.
void PrintResults(const GlobalOptions& global, CliEnvironment& env, const std::vector<DeviceRun>& runs,
                  bool verify) {
  if (global.format == OutputFormat::Json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DeviceRun& run : runs) {
      nlohmann::ordered_json item;
      item["ip"] = run.ip;
      item["mac"] = run.mac;
      item["route"] = RouteName(run.route);
      item["outcome"] = OutcomeOf(run.key);
      item["message"] = ToUtf8(run.message);
      if (verify) {
        item["verified"] =
            run.verified ? nlohmann::ordered_json(*run.verified) : nlohmann::ordered_json(nullptr);
        item["version"] = run.found_version;
      }
      list.push_back(item);
    }
    env.io.Out(JsonText(list));
    return;
  }
  DeviceTable table;
  table.titles = {u"ip", u"mac", u"route", u"outcome", u"message"};
  if (verify) {
    table.titles.push_back(u"verified");
    table.titles.push_back(u"version");
  }
  for (const DeviceRun& run : runs) {
    std::vector<std::u16string> row = {platform::Utf8ToUtf16(run.ip), platform::Utf8ToUtf16(run.mac),
                                       platform::Utf8ToUtf16(RouteName(run.route)),
                                       platform::Utf8ToUtf16(OutcomeOf(run.key)), run.message};
    if (verify) {
      row.push_back(!run.verified ? u"-" : (*run.verified ? u"yes" : u"no"));
      row.push_back(platform::Utf8ToUtf16(run.found_version));
    }
    table.rows.push_back(std::move(row));
  }
  env.io.Out(global.format == OutputFormat::Csv ? FormatCsv(table) : FormatTable(table));
}

// Searches until every device that reported success shows the image's version again (camera-library
// devices: answers the search again; their searches carry no version), or the time is up.
void Verify(const GlobalOptions& global, CliEnvironment& env, std::vector<DeviceRun>& runs,
            const std::string& version, int timeout_s) {
  // Only runs that reported UpgradeOK are waited for; the others keep verified unset.
  std::vector<DeviceRun*> pending;
  for (DeviceRun& run : runs) {
    if (run.key == u"UpgradeOK") pending.push_back(&run);
  }
  if (pending.empty()) return;
  env.io.Err("vlassistant-cli: waiting for " + std::to_string(pending.size()) +
             " devices to come back with version " + version + "\n");
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  // Stops on none pending, the deadline or the stop flag; a search started before the deadline
  // runs to its end, so the wait can exceed the timeout by a pause and a search.
  while (!pending.empty() && Clock::now() < deadline && !(env.stop != nullptr && env.stop->load())) {
    std::this_thread::sleep_for(kVerifyPause);
    DeviceSearch search(env.decoder, env.camera);
    if (global.onvif && env.onvif != nullptr)
      search.UseOnvif(*env.onvif, global.onvif_user, env.onvif_password.value_or(""));
    search.Run(env.stop);
    // A fresh search replaces the last each pass; a run leaves pending once its IP reappears with
    // the version, or for the camera route on any reappearance.
    for (auto it = pending.begin(); it != pending.end();) {
      DeviceRun& run = **it;
      bool back = false;
      for (const FoundDevice& found : search.Devices()) {
        if (ToUtf8(found.cells[1]) != run.ip) continue;
        // Updated at every match even when it differs, so the printed version is the last one
        // seen.
        run.found_version = ToUtf8(found.cells[9]);
        back = run.route == upgrade::Route::Camera || run.found_version == version;
        if (back) break;
      }
      if (back) {
        run.verified = true;
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Whatever is still pending when waiting ends counts as not verified.
  for (DeviceRun* run : pending) run->verified = false;
}

}  // namespace

// The options live in a shared_ptr held by both the callback and the runner, because CLI11 fills
// them during parsing, after this function has returned.
void AddUpgradeCommand(CLI::App& app, CommandRunner& chosen) {
  auto options = std::make_shared<UpgradeOptions>();
  CLI::App* command = app.add_subcommand(
      "upgrade",
      "Upgrade the firmware of the selected devices from one image, as the window's batch does:\n"
      "each device through the library that serves it, a progress line each, one result each.\n"
      "--all takes every found device the image fits (family and model) and says how many it left\n"
      "out. Exit codes: 0 every device succeeded (and, with --verify, came back with the image's\n"
      "version); 1 a device failed or was refused; 4 --verify: a device did not come back with it.");
  command->add_option("--file", options->file, "the firmware image")->required()->type_name("FILE");
  AddSelectionOptions(*command, options->selection, true);
  command->add_option("--user", options->user, "the devices' user name (default admin)")->type_name("NAME");
  command->add_flag("--password-stdin", options->password_stdin, "read the password from standard input");
  command->add_flag("--yes", options->yes, "do not ask for confirmation");
  command->add_flag("--verify", options->verify,
                    "after the reboots, search until each device shows the image's version");
  command
      ->add_option("--verify-timeout", options->verify_timeout_s, "how long --verify waits (s, default 180)")
      ->check(CLI::Range(1, 3600))
      ->type_name("S");
  // The callback only stores the runner in chosen; RunUpgradeCommand runs later, once global
  // options and environment exist.
  command->callback([&chosen, options] {
    chosen = [options](const GlobalOptions& g, CliEnvironment& e) {
      return RunUpgradeCommand(g, e, *options);
    };
  });
}

int RunUpgradeCommand(const GlobalOptions& global, CliEnvironment& env, const UpgradeOptions& options) {
  // Without --ip, --mac or --all nothing is searched.
  if (options.selection.Empty()) {
    env.io.Err("vlassistant-cli: say which devices: --ip, --mac or --all\n");
    return kExitUsage;
  }
  std::string error;
  const std::optional<wire::ImageHeader> image = ReadImageHeader(options.file, error);
  // Without a readable header --all cannot filter by family and model; an explicit selection goes
  // on and leaves the judgement to the devices.
  if (!image && options.selection.all) {
    env.io.Err("vlassistant-cli: " + error + "; --all needs an image whose family and model it can read\n");
    return kExitUsage;
  }
  if (!image) env.io.Err("vlassistant-cli: warning: " + error + "; the devices will judge it\n");

  // Texts in the language of lang.ini (or --lang), as the window shows them.
  i18n::TranslationCatalogue catalogue;
  // --lang wins over lang.ini; the catalogue is installed process-wide so i18n::Translate in the
  // result observer uses it.
  const std::u16string code = global.language ? platform::Utf8ToUtf16(*global.language)
                                              : i18n::ReadLanguageCode(i18n::LangIniPath(env.program_dir));
  i18n::LoadLanguage(catalogue, env.program_dir, code);
  i18n::SetProcessCatalogue(std::move(catalogue));

  DeviceSearch search(env.decoder, env.camera);
  // Any non-OK search outcome (no device, failed, interrupted) is the command's exit code as it
  // is.
  if (const int code_of_search = SearchForCommand(global, env, search); code_of_search != kExitOk) {
    return code_of_search;
  }

  const std::string file = options.file;
  // A host with empty credentials, used only to answer RouteOf's directory questions from the
  // search.
  CliUpgradeHost probe(search, "", "", file);
  std::vector<DeviceRun> runs;
  if (options.selection.all) {
    int left_out = 0;
    for (const FoundDevice& device : search.Devices()) {
      const upgrade::Route route = upgrade::RouteOf(probe, device.cells[1], device.cells[4]);
      // The header is present here, because --all without one returned above.
      if (!ImageFits(*image, route, device)) {
        ++left_out;
        continue;
      }
      runs.push_back(RunOf(device, route));
    }
    env.io.Err("vlassistant-cli: the image (" + std::string(wire::image_family_name(image->family)) + ", " +
               image->version + ") fits " + std::to_string(runs.size()) + " of the found devices; " +
               std::to_string(left_out) + " left out\n");
  } else {
    // Unmatched addresses are reported but do not end the command; selected devices get their
    // route with no fit check.
    const SelectionResult selected = SelectDevices(search.Devices(), options.selection);
    for (const std::string& unmatched : selected.unmatched) {
      env.io.Err("vlassistant-cli: no device found for " + unmatched + "\n");
    }
    for (const FoundDevice* device : selected.devices) {
      runs.push_back(RunOf(*device, upgrade::RouteOf(probe, device->cells[1], device->cells[4])));
    }
  }
  if (runs.empty()) {
    env.io.Err("vlassistant-cli: no device to upgrade\n");
    return kExitNoDevice;
  }

  const std::string question = "Upgrade " + std::to_string(runs.size()) + " device" +
                               (runs.size() == 1 ? "" : "s") + " from " + options.file + "?";
  // A refusal, or an error while asking, ends the command before anything is sent.
  if (!Confirm(env.io, question, options.yes, error)) {
    env.io.Err("vlassistant-cli: " +
               (error.empty() ? std::string("not confirmed; nothing was upgraded") : error) + "\n");
    return kExitUsage;
  }

  // The password only when a device needs a login (the camera route has none).
  std::string password;
  bool needs_login = false;
  // A login is needed as soon as one run takes a route other than the camera route.
  for (const DeviceRun& run : runs) needs_login = needs_login || run.route != upgrade::Route::Camera;
  if (needs_login && env.onvif_password && !options.password_stdin) {
    password = *env.onvif_password;  // --onvif asked for it already
  } else if (needs_login) {
    const std::optional<std::string> read = ReadPassword(env.io, options.password_stdin, error);
    if (!read) {
      env.io.Err("vlassistant-cli: " + error + "\n");
      return kExitUsage;
    }
    password = *read;
  }
  // The limit is counted in UTF-8 bytes; when both are too long, the user name is the one
  // reported.
  if (options.user.size() > 23 || password.size() > 23) {
    env.io.Err(std::string("vlassistant-cli: the ") + (options.user.size() > 23 ? "user name" : "password") +
               " is too long for the devices (at most 23 bytes)\n");
    return kExitUsage;
  }

  CliUpgradeHost host(search, options.user, password, file);
  // Init's result tells the batch whether the recorder library is ready. Without a recorder
  // library, NoRecorder answers every call with 0 and progress with -1, and recorder_ready stays
  // 0.
  const int recorder_ready = env.recorder != nullptr ? env.recorder->Init() : 0;
  devlibs::IDvrNetSdk* recorder = env.recorder;
  class NoRecorder final : public devlibs::IDvrNetSdk {
   public:
    int Init() override { return 0; }
    int Cleanup() override { return 0; }
    int SetConnectTime(uint32_t, uint32_t) override { return 0; }
    int SetReconnect(uint32_t, int) override { return 0; }
    int32_t Login(const char*, uint16_t, const char*, const char*, NET_SDK_DEVICEINFO*) override { return 0; }
    int32_t Upgrade(int32_t, const char*) override { return 0; }
    int GetUpgradeState(int32_t) override { return 0; }
    int GetUpgradeProgress(int32_t) override { return -1; }
    int Logout(int32_t) override { return 0; }
  } no_recorder;
  if (recorder == nullptr) recorder = &no_recorder;

  bool interrupted = false;
  {
    // The braces end the batch's life before Cleanup runs and before the notes are read.
    upgrade::UpgradeServices services{env.decoder, env.camera, *recorder, host, host, host, host, host, host};
    if (global.onvif) services.onvif = env.onvif;
    upgrade::UpgradeBatch batch(services);
    batch.SetRecorderReady(recorder_ready);
    batch.SetUpgradeFilePath(platform::Utf8ToUtf16(file));
    // Marks the next box as belonging to this result. The first run with this IP and no key yet
    // takes the key, so runs sharing an IP get results in arrival order.
    batch.SetResultObserver([&runs, &host](const std::u16string& ip, std::u16string_view key) {
      host.ResultComing();
      for (DeviceRun& run : runs) {
        if (run.key.empty() && platform::Utf8ToUtf16(run.ip) == ip) {
          run.key = key;
          // As the window says it: the address glued to the text ("... upgrade failed."), except
          // for a text that stands alone.
          const std::u16string text = i18n::Translate(key);
          // A translation that starts with a space or colon is glued after the IP; any other text,
          // or an empty one, is used as it is.
          run.message = !text.empty() && (text[0] == u' ' || text[0] == u':') ? ip + text : text;
          break;
        }
      }
    });
    // Rows are selected before OnUpgrade, which walks them through NextSelectedRow.
    for (const DeviceRun& run : runs) host.Select(run.device->row);

    ProgressView view(env.io, runs);
    // Started under the UI lock, as a click on the window's UI thread would be.
    host.OnUi([&] { batch.OnUpgrade(); });
    auto last_tick = Clock::now();
    while (true) {
      host.DrainPosts();
      if (batch.ActiveUpgrades() == 0) {
        host.DrainPosts();  // message 1125 is posted before its worker ends
        break;
      }
      // The stop flag does not cancel running workers; it only prints a notice once, skips
      // --verify and sets the exit code.
      if (!interrupted && env.stop != nullptr && env.stop->load()) {
        interrupted = true;
        env.io.Err(
            "vlassistant-cli: interrupted; waiting for the running upgrades to end (a device "
            "stopped mid-image may not start again)\n");
      }
      // Stands in for the window's timer: the monitor runs only while the batch keeps its timer
      // started.
      if (Clock::now() - last_tick >= std::chrono::milliseconds(upgrade::kUpgradeMonitorPeriodMs)) {
        last_tick = Clock::now();
        host.OnUi([&] {
          if (host.IsRunning(upgrade::kUpgradeMonitorTimer)) batch.OnUpgradeMonitorTimer();
        });
      }
      view.Update(host);
      std::this_thread::sleep_for(kLoopStep);
    }
    // A last redraw so every result line shows before the table.
    view.Update(host);
    batch.Shutdown();
  }
  if (env.recorder != nullptr) env.recorder->Cleanup();
  for (const std::u16string& note : host.notes) env.io.Err("vlassistant-cli: " + ToUtf8(note) + "\n");

  // A run with no key gets a "no result" message and counts as failed.
  bool all_ok = true;
  for (DeviceRun& run : runs) {
    if (run.key.empty()) run.message = platform::Utf8ToUtf16(run.ip) + u": no result (not upgraded)";
    all_ok = all_ok && run.key == u"UpgradeOK";
  }
  // Verification needs the version from the header, so without one it is skipped with a warning.
  if (options.verify && !image)
    env.io.Err("vlassistant-cli: --verify needs the image's version; not verified\n");
  if (options.verify && image && !interrupted)
    Verify(global, env, runs, image->version, options.verify_timeout_s);
  PrintResults(global, env, runs, options.verify);

  // Interruption wins over failure, and failure over verification; a run with verified unset fails
  // the verification check.
  if (interrupted) return kExitInterrupted;
  if (!all_ok) return kExitFailed;
  if (options.verify) {
    for (const DeviceRun& run : runs) {
      if (!run.verified.value_or(false)) return kExitNotVerified;
    }
  }
  return kExitOk;
}

}  // namespace vla::cli
