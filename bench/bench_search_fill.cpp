// vla-bench-search-fill: from the click on Search to a full, sorted list of 5120 devices, split into
// the time the search libraries take and the time to fill and sort the list. Prints, never asserts.
//
// Two runs:
//  1. in process: scripted doubles hand over 5120 ready records (4920 from the decoder library, 200
//     from the camera library), so the split shows what the list itself costs, per batch size;
//  2. the real libraries against vla-sim playing the same 5120 devices on loopback (skipped when
//     vla-sim is not beside this program): click to sorted list, libraries' time against the rest.
// The goal for filling and sorting is under a quarter of a second. Loopback scope only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "devlibs/device_libraries.h"
#include "discovery/search_cycle.h"
#include "discovery/search_state.h"
#include "listview/device_list_model.h"
#include "search_only_libraries.h"
#if VLA_BENCH_WITH_SIM
#include <unistd.h>

#include "devlibs/real_device_libraries.h"
#include "sim_launcher.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Converts any steady_clock duration to fractional milliseconds; every printed time goes through
// it.
double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
  // Zeroing first means text shorter than the field is followed by zero bytes; the copy then stops
  // at N bytes however long the text is.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

std::string Address(int i) {
  return "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
         std::to_string(i % 256);
}

// Hands over prepared decoder records and stamps the copy's start and end, so the libraries' share
// covers only that copy.
class PlayedDecoder : public vla::test::SearchOnlyDecNetLib {
 public:
  explicit PlayedDecoder(std::vector<DeviceEntry> devices) : devices_(std::move(devices)) {}
  int SearchDevice(DeviceEntry* results, int capacity) override {
    began = Clock::now();
    // At most capacity records are copied; any beyond it are dropped, and the returned count tells
    // the caller how many slots hold data.
    const int n = std::min(static_cast<int>(devices_.size()), capacity);
    std::copy_n(devices_.begin(), n, results);
    ended = Clock::now();
    return n;
  }
  // Times of the latest call only; they stay default-constructed if SearchDevice is never called.
  Clock::time_point began{}, ended{};

 private:
  std::vector<DeviceEntry> devices_;
};

class PlayedCamera : public vla::test::SearchOnlyKorUpSdk {
 public:
  explicit PlayedCamera(std::vector<KorDeviceInfo> devices) : devices_(std::move(devices)) {}
  // The buffer size is in bytes, so only whole records that fit are copied. The timeout and flags
  // are ignored, KOR_OK is returned every time, and the record count reaches the caller only
  // through bytesReturned.
  int SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int, int) override {
    began = Clock::now();
    const std::size_t n =
        std::min(devices_.size(), static_cast<std::size_t>(bufferSize) / sizeof(KorDeviceInfo));
    std::memcpy(buffer, devices_.data(), n * sizeof(KorDeviceInfo));
    *bytesReturned = static_cast<int>(n * sizeof(KorDeviceInfo));
    ended = Clock::now();
    return KOR_OK;
  }
  Clock::time_point began{}, ended{};

 private:
  std::vector<KorDeviceInfo> devices_;
};

// The two libraries search at once: their time is the span from the first call to the last return.
template <typename A, typename B>
double LibrariesMs(const A& a, const B& b) {
  // Overlapping calls are counted once: decoder 0 to 3 ms and camera 1 to 5 ms give 5 ms, not 3 +
  // 4.
  return Ms(std::max(a.ended, b.ended) - std::min(a.began, b.began));
}

// Times what the list does: adding rows, sorting, renumbering.
class TimedSink : public vla::discovery::ModelSearchSink {
 public:
  using ModelSearchSink::ModelSearchSink;
  // Adds every call's time to fill, so when the cycle delivers rows in several calls, fill holds
  // their sum.
  void AddRows(std::vector<vla::listview::RowTexts> rows) override {
    const auto start = Clock::now();
    ModelSearchSink::AddRows(std::move(rows));
    fill += Clock::now() - start;
  }
  // Accumulated like fill; the time covers only the base class's sort.
  void SortByColumn(int column, bool ascending) override {
    const auto start = Clock::now();
    ModelSearchSink::SortByColumn(column, ascending);
    sort += Clock::now() - start;
  }
  // Accumulated like fill, over every renumbering the cycle asks for.
  void Renumber() override {
    const auto start = Clock::now();
    ModelSearchSink::Renumber();
    renumber += Clock::now() - start;
  }
  // These start at zero and are never reset, so each RunOnce builds its own sink.
  Clock::duration fill{}, sort{}, renumber{};
};

#if VLA_BENCH_WITH_SIM
// Wraps a real library and times its search call.
class TimedDecoder : public vla::test::SearchOnlyDecNetLib {
 public:
  // Keeps only a reference, so the real library must outlive this wrapper; in the run loop it is
  // declared first.
  explicit TimedDecoder(vla::devlibs::IDecNetLib& inner) : inner_(inner) {}
  int SearchDevice(DeviceEntry* results, int capacity) override {
    began = Clock::now();
    const int n = inner_.SearchDevice(results, capacity);
    ended = Clock::now();
    return n;
  }
  Clock::time_point began{}, ended{};

 private:
  vla::devlibs::IDecNetLib& inner_;
};

class TimedCamera : public vla::test::SearchOnlyKorUpSdk {
 public:
  explicit TimedCamera(vla::devlibs::IKorUpSdk& inner) : inner_(inner) {}
  // Passes every argument through unchanged and records only the span of the inner call.
  int SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs, int flags) override {
    began = Clock::now();
    const int result = inner_.SearchDevice(buffer, bufferSize, bytesReturned, timeoutMs, flags);
    ended = Clock::now();
    return result;
  }
  Clock::time_point began{}, ended{};

 private:
  vla::devlibs::IKorUpSdk& inner_;
};

void RunAgainstSimulator() {
  // The process id in the name keeps two benchmarks running at once from sharing one scenario
  // file.
  const std::string scenario = "/tmp/vla-bench-search-fill-" + std::to_string(::getpid()) + ".scn";
  std::ofstream(scenario) << "set quiet_search=1\n"
                             "decoder count=4920 ip=127.40.0.1 mac=00:1B:00:00:00:01\n"
                             "camera count=200 ip=127.41.0.1 mac=00:1C:00:00:00:01\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  // The file is deleted as soon as the launcher's constructor returns, whether or not the
  // simulator started.
  std::remove(scenario.c_str());
  if (!sim.ready()) {
    std::printf("\nsimulated LAN: skipped (%s)\n", sim.failure().c_str());
    return;
  }
  sim.apply_environment();  // loopback scope and the simulator's port base
  std::printf("\nsimulated LAN: real libraries against vla-sim, 4920 + 200 devices on loopback\n");
  std::printf("%-6s %10s %10s %10s %12s %8s %8s\n", "run", "total ms", "decoder ms", "camera ms",
              "fill+sort ms", "rows", "ratio");
  // Each of the three runs builds fresh libraries, state and model, so no run lists another run's
  // devices.
  for (int run = 1; run <= 3; ++run) {
    vla::devlibs::RealDecNetLib real_decoder;
    vla::devlibs::RealKorUpSdk real_camera;
    TimedDecoder decoder(real_decoder);
    TimedCamera camera(real_camera);
    vla::discovery::SearchState state;
    vla::listview::DeviceListModel model;
    vla::discovery::ModelSearchSink sink(model);
    vla::discovery::SearchCycle cycle(decoder, camera, state, sink);
    const auto start = Clock::now();
    cycle.Run();
    const double total = Ms(Clock::now() - start);
    const double libraries = LibrariesMs(decoder, camera);
    // Rest is everything outside the libraries' overlapped span. For example, a total of 600 ms
    // with 560 ms in the libraries leaves 40 ms, printed as 6.667%.
    const double rest = total - libraries;
    std::printf("%-6d %10.1f %10.1f %10.1f %12.2f %8d %7.3f%%\n", run, total,
                Ms(decoder.ended - decoder.began), Ms(camera.ended - camera.began), rest, model.RowCount(),
                100.0 * rest / total);
  }
  std::printf(
      "ratio: the share of click-to-sorted-list spent outside the libraries' search calls (which run at\n"
      "the same time: libraries = first call to last return).\n");
}
#else
void RunAgainstSimulator() {
  std::printf("\nsimulated LAN: skipped (built without the simulator)\n");
}
#endif

struct Sample {
  // Times in milliseconds. Here rows is the remainder, total minus the libraries minus fill, sort
  // and renumber, which is the time spent building row texts and running the cycle's own logic.
  double total, libraries, rows, fill, sort, renumber;
};

Sample RunOnce(const std::vector<DeviceEntry>& decoded, const std::vector<KorDeviceInfo>& cameras,
               std::size_t batch) {
  PlayedDecoder decoder(decoded);
  PlayedCamera camera(cameras);
  vla::discovery::SearchState state;
  vla::listview::DeviceListModel model;
  model.SetColumns(
      u"No.,40;IP Address,110;Port,50;,0;Type,110;Link,60;Subnet Mask,100;Gateway,100;"
      u"MAC Address,130;Version,140;Progress,90");
  TimedSink sink(model);
  vla::discovery::SearchCycle cycle(decoder, camera, state, sink);
  cycle.SetBatchSize(batch);
  const auto start = Clock::now();
  cycle.Run();
  const double total = Ms(Clock::now() - start);
  // A wrong count is reported on stderr, but the timings are still returned and printed.
  if (model.RowCount() != 5120) std::fprintf(stderr, "unexpected row count %d\n", model.RowCount());
  const double libraries = LibrariesMs(decoder, camera);
  const double list = Ms(sink.fill + sink.sort + sink.renumber);
  // Brace order follows the struct's fields, so the third value is the remainder described above.
  return {total, libraries, total - libraries - list, Ms(sink.fill), Ms(sink.sort), Ms(sink.renumber)};
}

}  // namespace

int main() {
  // The fixed seed makes every run shuffle the devices in the same order, so results stay
  // comparable between runs.
  std::mt19937 random(5120);
  std::vector<int> order(5120);
  for (int i = 0; i < 5120; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);  // devices answer in no particular order

  std::vector<DeviceEntry> decoded;
  std::vector<KorDeviceInfo> cameras;
  for (int i = 0; i < 5120; ++i) {
    // The position i decides which library reports a device (the first 4920 shuffled positions go
    // to the decoder). The device number n decides its address and MAC, so both libraries end up
    // with addresses scattered over the whole range.
    const int n = order[static_cast<std::size_t>(i)];
    char mac[24];
    // The low four bytes of n become the MAC's last four: n = 300 gives 00:1A:00:00:01:2C.
    std::snprintf(mac, sizeof mac, "00:1A:%02X:%02X:%02X:%02X", n >> 24 & 0xFF, n >> 16 & 0xFF, n >> 8 & 0xFF,
                  n & 0xFF);
    if (i < 4920) {
      DeviceEntry e{};
      e.msg.dev_class = 0x4C560200;
      e.msg.data_port = 8000;
      SetField(e.msg.ip, Address(n));
      SetField(e.msg.mac, mac);
      SetField(e.msg.netmask, "255.0.0.0");
      SetField(e.msg.gateway, "10.0.0.1");
      SetField(e.msg.version, "V3.2.1.1024");
      SetField(e.msg.dns1, "10.0.0.53");
      // Every third decoder device is an NVR with a name; the rest are cameras with an empty name
      // field.
      if (n % 3 == 0) {
        e.dev_kind = VL_KIND_NVR;
        SetField(e.msg.dev_name, "NVR-" + std::to_string(n));
      } else {
        e.dev_kind = VL_KIND_CAMERA;
      }
      decoded.push_back(e);
    } else {
      KorDeviceInfo k{};
      SetField(k.ip, Address(n));
      SetField(k.mac, mac);
      SetField(k.netmask, "255.0.0.0");
      SetField(k.gateway, "10.0.0.1");
      k.data_port = 9000;
      k.web_port = 80;
      cameras.push_back(k);
    }
  }

  std::printf(
      "vla-bench-search-fill: 5120 devices (4920 decoder library, 200 camera library), median of 7 runs\n");
  std::printf("%-10s %10s %10s %10s %10s %10s %10s %12s\n", "batch", "total ms", "libs ms", "rows ms",
              "fill ms", "sort ms", "renum ms", "fill+sort ms");
  // From one row per batch up to a single batch of all 5120 rows.
  for (std::size_t batch : {std::size_t{1}, std::size_t{64}, std::size_t{256}, std::size_t{5120}}) {
    std::vector<Sample> samples;
    for (int run = 0; run < 7; ++run) samples.push_back(RunOnce(decoded, cameras, batch));
    // Samples are sorted by total alone, and the middle one (index 3 of 7) is printed whole. Its
    // other columns come from that same run rather than being medians of their own.
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.total < b.total; });
    const Sample& m = samples[samples.size() / 2];
    // Includes the row-building remainder as well as the list's work. Dividing by 2.5 turns it
    // into a share of the 250 ms goal: 50 ms prints 20%.
    const double fill_and_sort = m.total - m.libraries;
    std::printf("%-10zu %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %12.2f  (%.0f%% of the 250 ms goal)\n",
                batch, m.total, m.libraries, m.rows, m.fill, m.sort, m.renumber, fill_and_sort,
                fill_and_sort / 2.5);
  }
  std::printf(
      "libs: from the first library's search call to the last one's return (they search at once); rows: "
      "building the row texts from the\n"
      "records; fill/sort/renum: the list's own work. fill+sort = total - libs.\n");

  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);  // never the real network
  // Runs only after the environment line above it, so the real libraries created inside search
  // loopback alone.
  RunAgainstSimulator();
  return 0;
}
