// vla-bench-search: the whole search a user waits for, from the click on Search (or the start of
// `vlassistant-cli search`) to the sorted list, with both real libraries against the simulator on
// loopback. Every figure is printed beside its goal as a ratio; nothing is asserted.
//
//   (a) 200 devices (150 decoder library, 50 camera library) whose replies are spread over 0-500 ms:
//       click to sorted list, goal <= 800 ms, and returned at most 150 ms after the last reply;
//   (b) 5119 and 5120 decoder-library devices: goal <= 1000 ms, every device listed;
//   (c) 5120 devices with 2% of the replies lost: at least 99.9% listed;
//   (d) no device at all: goal <= 800 ms.
//
// The last reply is the latest datagram from a discovery port that reached the loopback interface
// before the search returned, timed by the kernel on the receiving side (a packet socket; it needs
// CAP_NET_RAW, and without it that figure says so). Each case runs five times; the worst run is
// held against the goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devlibs/real_device_libraries.h"
#include "discovery/search_cycle.h"
#include "discovery/search_state.h"
#include "listview/device_list_model.h"
#include "reply_watch.h"
#include "sim_launcher.h"
#include "vla/wire/scope.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 5;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Round {
  double total_ms = 0;              // click to sorted list
  double after_last_reply_ms = -1;  // return minus the last reply's arrival; -1: not observed
  int rows = 0;
  int late_replies = 0;  // replies that reached the host after the search had returned
};

// One search cycle as the window and the CLI run it, over the real libraries.
Round SearchOnce(vla::bench::ReplyWatch* watch) {
  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::discovery::SearchState state;
  vla::listview::DeviceListModel model;
  vla::discovery::ModelSearchSink sink(model);
  vla::discovery::SearchCycle cycle(decoder, camera, state, sink);
  if (watch != nullptr) watch->Reset();
  const auto start = Clock::now();
  cycle.Run();
  const auto end = Clock::now();
  const std::int64_t returned_at = vla::bench::RealtimeNs();
  Round round;
  round.total_ms = Ms(end - start);
  round.rows = model.RowCount();
  if (watch != nullptr) watch->CutAt(returned_at);
  // The devices' last repeats are still on their way: let them land (and the watch read them)
  // before the next round, so that no round sees the replies of another.
  std::this_thread::sleep_for(800ms);
  if (watch != nullptr && watch->available() && watch->Latest() > 0) {
    round.after_last_reply_ms = static_cast<double>(returned_at - watch->Latest()) / 1e6;
    round.late_replies = watch->After();
  }
  return round;
}

std::vector<Round> SearchRounds(const std::string& dir, const std::string& scenario_lines) {
  std::vector<Round> rounds;
  if (scenario_lines.empty()) {
    // No simulator: a port base nobody serves, so no device answers.
    ::setenv("VLA_PORT_BASE", std::to_string(vla::test::pick_free_port_base()).c_str(), 1);
    for (int i = 0; i < kRounds; ++i) rounds.push_back(SearchOnce(nullptr));
    return rounds;
  }
  const std::string scenario = dir + "/search.scn";
  std::ofstream(scenario) << "set quiet_search=1\n" << scenario_lines;
  vla::test::SimLauncher sim({"--scenario", scenario});
  if (!sim.ready()) {
    std::printf("  simulator did not start: %s\n", sim.failure().c_str());
    return rounds;
  }
  sim.apply_environment();
  const auto ports = vla::wire::ports_for_base(sim.port_base());
  vla::bench::ReplyWatch watch({ports.decoder_discovery, ports.camera_discovery});
  for (int i = 0; i < kRounds; ++i) rounds.push_back(SearchOnce(&watch));
  return rounds;
}

void PrintRounds(const std::vector<Round>& rounds) {
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    const Round& r = rounds[i];
    std::printf("  run %zu: %5d listed, %6.1f ms", i + 1, r.rows, r.total_ms);
    if (r.after_last_reply_ms >= 0)
      std::printf(", returned %6.1f ms after the last reply (%d repeats came later)", r.after_last_reply_ms,
                  r.late_replies);
    std::printf("\n");
  }
}

int misses = 0;

// measured / goal, where the goal is an upper bound (a ratio <= 1 meets it).
void AtMost(const char* what, double measured, double goal, const char* unit) {
  const double ratio = measured / goal;
  if (ratio > 1.0) ++misses;
  std::printf("  %-44s %8.1f %-3s goal <= %6.1f %-3s ratio %.2f (goal <= 1.00)%s\n", what, measured, unit,
              goal, unit, ratio, ratio > 1.0 ? "  MISSED" : "");
}

// measured / goal, where the goal is a lower bound (a ratio >= 1 meets it).
void AtLeast(const char* what, double measured, double goal, const char* unit) {
  const double ratio = measured / goal;
  if (ratio < 1.0) ++misses;
  std::printf("  %-44s %8.2f %-3s goal >= %6.2f %-3s ratio %.4f (goal >= 1.0000)%s\n", what, measured, unit,
              goal, unit, ratio, ratio < 1.0 ? "  MISSED" : "");
}

double Worst(const std::vector<Round>& rounds, double Round::*field, bool largest) {
  double worst = largest ? -1e300 : 1e300;
  for (const Round& r : rounds) worst = largest ? std::max(worst, r.*field) : std::min(worst, r.*field);
  return worst;
}

double WorstRows(const std::vector<Round>& rounds) {
  int fewest = INT32_MAX;
  for (const Round& r : rounds) fewest = std::min(fewest, r.rows);
  return fewest;
}

bool Observed(const std::vector<Round>& rounds) {
  return !rounds.empty() &&
         std::all_of(rounds.begin(), rounds.end(), [](const Round& r) { return r.after_last_reply_ms >= 0; });
}

}  // namespace

int main() {
  // Loopback only, whatever the caller's environment says.
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  const auto dir =
      std::filesystem::temp_directory_path() / ("vla-bench-search-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  std::printf(
      "vla-bench-search: click to sorted list, both libraries, simulator on loopback; %d runs each,\n"
      "the worst run against the goal\n",
      kRounds);

  std::printf("\n(a) 200 devices (150 decoder, 50 camera library), replies spread over 0-500 ms\n");
  auto a = SearchRounds(dir,
                        "decoder count=150 ip=127.60.0.1 mac=00:1D:00:00:00:01\n"
                        "camera count=50 ip=127.61.0.1 mac=00:1E:00:00:00:01\n");
  PrintRounds(a);
  if (!a.empty()) {
    AtMost("click to sorted list", Worst(a, &Round::total_ms, true), 800, "ms");
    if (Observed(a))
      AtMost("returned after the last reply", Worst(a, &Round::after_last_reply_ms, true), 150, "ms");
    else
      std::printf("  returned after the last reply: not observable here (needs CAP_NET_RAW)\n");
    AtLeast("devices listed", 100.0 * WorstRows(a) / 200, 100, "%");
  }

  for (int count : {5119, 5120}) {
    std::printf("\n(b) %d decoder-library devices, replies spread over 0-500 ms\n", count);
    auto b = SearchRounds(
        dir, "decoder count=" + std::to_string(count) + " ip=127.62.0.1 mac=00:1F:00:00:00:01\n");
    PrintRounds(b);
    if (!b.empty()) {
      AtMost("click to sorted list", Worst(b, &Round::total_ms, true), 1000, "ms");
      AtLeast("devices listed", 100.0 * WorstRows(b) / count, 100, "%");
    }
  }

  std::printf("\n(c) 5120 decoder-library devices, 2%% of the replies lost\n");
  auto c = SearchRounds(dir, "decoder count=5120 ip=127.62.0.1 mac=00:1F:00:00:00:01 loss=0.02\n");
  PrintRounds(c);
  if (!c.empty()) AtLeast("devices listed", 100.0 * WorstRows(c) / 5120, 99.9, "%");

  std::printf("\n(d) no device at all\n");
  auto d = SearchRounds(dir, "");
  PrintRounds(d);
  if (!d.empty()) AtMost("click to sorted list", Worst(d, &Round::total_ms, true), 800, "ms");

  std::printf("\n%s\n", misses == 0 ? "every search goal met" : "some search goals missed (see MISSED)");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
