// When a library search ends: the rule on its own, fed with the moments the probes went out and the
// new devices were heard, as the libraries use it.
#include <gtest/gtest.h>

#include <vector>

#include "vla/netio/discovery.h"
#include "vla/wire/protocol.h"

namespace vla::netio {
namespace {

Clock::time_point At(int ms) {
  return Clock::time_point{} + Millis(ms);
}

struct EndCase {
  const char* what;
  int deadline_ms;
  std::vector<int> probes_ms;
  std::vector<int> new_devices_ms;
  int end_ms;
};

std::vector<int> Every(int step_ms, int from_ms, int to_ms) {
  std::vector<int> times;
  for (int t = from_ms; t <= to_ms; t += step_ms) times.push_back(t);
  return times;
}

TEST(SearchEndRuleTest, EndsWhenTheLastProbesAnswersAreDueAndNoNewDeviceIsHeard) {
  const EndCase cases[] = {
      {"no device at all: the last probe's answers are due", 3000, {0, 60, 120}, {}, 670},
      {"every device answered at once", 3000, {0, 60, 120}, {1, 2, 61, 122}, 670},
      {"a device answers the last probe as late as it may", 3000, {0, 60, 120}, {620}, 670},
      {"devices later than promised keep the search listening", 3000, {0, 60, 120}, {640, 690}, 740},
      {"late probes (a busy host) move the window with them", 3000, {0, 60, 300}, {}, 850},
      {"a probe still to send", 3000, {0, 60}, {5, 500}, 3000},
      {"new devices without pause stop at the deadline", 3000, {0, 60, 120}, Every(40, 600, 4000), 3000},
      {"the camera library's shortest deadline", 700, {0, 60, 120}, {690}, 700},
  };
  for (const EndCase& c : cases) {
    DiscoveryParams params;
    params.deadline = Millis(c.deadline_ms);
    SearchEndRule rule(params, At(0));
    for (int t : c.probes_ms) rule.probe_sent(At(t));
    for (int t : c.new_devices_ms) rule.new_device(At(t));
    EXPECT_EQ(rule.end(), At(c.end_ms)) << c.what;
  }
}

// Whenever the last probe goes out and whatever devices were heard, an answer the device was
// allowed to give (up to its longest delay after that probe) still has the margin for its way back
// before the search ends.
TEST(SearchEndRuleTest, NoAnswerWithinTheDevicesDelayIsCutOff) {
  for (int last_probe : {120, 200, 900}) {
    for (int heard : {-1, 50, 400, 700}) {
      DiscoveryParams params;
      SearchEndRule rule(params, At(0));
      rule.probe_sent(At(0));
      rule.probe_sent(At(60));
      rule.probe_sent(At(last_probe));
      if (heard >= 0) rule.new_device(At(heard));
      EXPECT_GE(rule.end(), At(last_probe + wire::kDeviceReplyDelayMaxMs + wire::kReplyTransitMarginMs))
          << "last probe " << last_probe << ", heard " << heard;
    }
  }
}

}  // namespace
}  // namespace vla::netio
