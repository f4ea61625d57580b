// A search with a hostile host on the segment (on loopback, beside the simulator): it sees the
// broadcast probe, so it knows the search id and can answer before the real devices do. It must not
// take a real device's place, fill the result buffer or end the search; a MAC claimed from two
// addresses is reported to the user. The same responder also plays an honest device that is slow
// and unlucky: it hears only the last probe and answers late.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decnetlib.h"
#include "device_e2e.h"
#include "hostile_peer.h"
#include "korupsesdk.h"
#include "platform/program_dir.h"
#include "vla/wire/wire.h"

namespace vla::e2e {
namespace {

using test::ForgedReply;
using test::HostileResponder;

// The real LAN: decoder-library devices and camera-library devices.
const char* const kLan = R"(set reply_delay_max=100
decoder ip=127.81.0.1 mac=00:81:00:00:00:01
decoder ip=127.81.0.2 mac=00:81:00:00:00:02
nvr ip=127.81.0.3 mac=00:81:00:00:00:03
decoder ip=127.81.0.4 mac=00:81:00:00:00:04
camera ip=127.81.0.11 mac=00:81:00:00:00:11
camera ip=127.81.0.12 mac=00:81:00:00:00:12
)";
const std::vector<std::string> kDecoderIps = {"127.81.0.1", "127.81.0.2", "127.81.0.3", "127.81.0.4"};
const std::vector<std::string> kCameraIps = {"127.81.0.11", "127.81.0.12"};
const std::map<std::string, std::string> kMacOf = {
    {"127.81.0.1", "00:81:00:00:00:01"},  {"127.81.0.2", "00:81:00:00:00:02"},
    {"127.81.0.3", "00:81:00:00:00:03"},  {"127.81.0.4", "00:81:00:00:00:04"},
    {"127.81.0.11", "00:81:00:00:00:11"}, {"127.81.0.12", "00:81:00:00:00:12"}};

const std::uint32_t kHostile = *wire::parse_ipv4("127.66.0.1");
constexpr int kMadeUp = 5120;

// A reply naming ip and mac; the impostors' records carry the version "EVIL".
wire::Bytes forged_reply(wire::DatagramType probe, std::uint32_t search_id, const std::string& ip,
                         const std::string& mac, const char* version = "EVIL") {
  if (probe == wire::DatagramType::DecProbe) {
    DeviceEntry e{};
    e.msg.data_port = 24010;
    wire::set_field(e.msg.ip, ip);
    wire::set_field(e.msg.mac, mac);
    wire::set_field(e.msg.version, version);
    e.dev_kind = VL_KIND_CAMERA;
    return wire::encode_dec_reply(search_id, e);
  }
  KorDeviceInfo k{};
  k.data_port = 24010;
  wire::set_field(k.ip, ip);
  wire::set_field(k.mac, mac);
  return wire::encode_kor_reply(search_id, k);
}

// Every search gets, once and before any real device can answer: each real device's address and
// MAC from the hostile host's own address; with `claimed_mac`, a little later (while the real
// devices answer) a reply from a second hostile address that names itself but claims a real
// device's MAC; then kMadeUp made-up devices under the hostile host's own address.
HostileResponder::Script flood(const std::string& claimed_mac = "") {
  auto answered = std::make_shared<std::pair<std::mutex, std::set<std::uint32_t>>>();
  return [answered, claimed_mac](std::uint32_t id, wire::DatagramType probe) {
    std::vector<ForgedReply> out;
    {
      std::lock_guard lock(answered->first);
      if (!answered->second.insert(id).second) return out;
    }
    const auto& real = probe == wire::DatagramType::DecProbe ? kDecoderIps : kCameraIps;
    for (const auto& ip : real) out.push_back({kHostile, forged_reply(probe, id, ip, kMacOf.at(ip))});
    if (!claimed_mac.empty() && probe == wire::DatagramType::DecProbe)
      out.push_back({kHostile + 1,
                     forged_reply(probe, id, wire::format_ipv4(kHostile + 1), claimed_mac, "CLAIM"), 150ms});
    for (int i = 0; i < kMadeUp; ++i) {
      char mac[24];
      std::snprintf(mac, sizeof mac, "06:66:00:00:%02X:%02X", (i >> 8) & 0xFF, i & 0xFF);
      out.push_back({kHostile, forged_reply(probe, id, wire::format_ipv4(kHostile), mac, "MADE-UP")});
    }
    return out;
  };
}

struct Found {
  std::string ip, mac;
};

std::vector<Found> decoder_search() {
  std::vector<DeviceEntry> buffer(5120);
  const int n = vl_net_searchDevice(buffer.data(), static_cast<int>(buffer.size()));
  std::vector<Found> out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n, 0)); ++i)
    out.push_back({wire::field_text(buffer[i].msg.ip), wire::field_text(buffer[i].msg.mac)});
  return out;
}

std::vector<Found> camera_search() {
  std::vector<KorDeviceInfo> buffer(200);  // the application's 32800 bytes
  int bytes = 0;
  EXPECT_EQ(KorSearchDevice(buffer.data(), static_cast<int>(buffer.size() * sizeof(KorDeviceInfo)), &bytes,
                            4000, 0),
            KOR_OK);
  std::vector<Found> out;
  for (int i = 0; i < bytes / static_cast<int>(sizeof(KorDeviceInfo)); ++i)
    out.push_back({wire::field_text(buffer[static_cast<std::size_t>(i)].ip),
                   wire::field_text(buffer[static_cast<std::size_t>(i)].mac)});
  return out;
}

struct LibraryCase {
  const char* name;
  bool decoder;
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

class ForgedReplies : public ::testing::TestWithParam<LibraryCase> {};

// The real devices are all found with their own records; the hostile host is at most the bounded
// number of devices under its own address and is never found under a real device's address.
TEST_P(ForgedReplies, NeitherTakeARealDevicesPlaceNorPushTheRealDevicesOut) {
  SimulatedLan lan(kLan);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  const auto ports = wire::ports_for_base(lan.sim->port_base());
  HostileResponder responder(GetParam().decoder ? ports.decoder_discovery : ports.camera_discovery, flood());
  ASSERT_TRUE(responder.bound());

  const std::vector<Found> found = GetParam().decoder ? decoder_search() : camera_search();
  EXPECT_GE(responder.probes_seen(), 1);
  std::map<std::string, std::vector<std::string>> macs_at;
  for (const auto& f : found) macs_at[f.ip].push_back(f.mac);
  for (const auto& ip : GetParam().decoder ? kDecoderIps : kCameraIps)
    EXPECT_EQ(macs_at[ip], std::vector<std::string>{kMacOf.at(ip)}) << ip << " is found once, as itself";
  EXPECT_EQ(macs_at[wire::format_ipv4(kHostile)].size(),
            static_cast<std::size_t>(wire::kMaxDevicesPerSource));
  EXPECT_EQ(found.size(), (GetParam().decoder ? kDecoderIps.size() : kCameraIps.size()) +
                              static_cast<std::size_t>(wire::kMaxDevicesPerSource));
}

INSTANTIATE_TEST_SUITE_P(Libraries, ForgedReplies,
                         ::testing::Values(LibraryCase{"decNetLib", true}, LibraryCase{"korupsesdk", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The whole search as the user sees it, through vlassistant-cli: every real device is listed (but
// for the one whose MAC was claimed: the first of the two replies gets the row, whichever came
// first), and the claimed MAC is reported on standard error with both addresses.
TEST(HostileSearch, TheListKeepsEveryRealDeviceAndTheCliReportsTheClaimedMac) {
  const std::string cli = platform::ProgramDirectory() + "vlassistant-cli";
  ASSERT_EQ(::access(cli.c_str(), X_OK), 0) << "missing " << cli;
  SimulatedLan lan(kLan);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  const auto ports = wire::ports_for_base(lan.sim->port_base());
  HostileResponder decoder_side(ports.decoder_discovery, flood("00:81:00:00:00:02"));
  HostileResponder camera_side(ports.camera_discovery, flood());
  ASSERT_TRUE(decoder_side.bound() && camera_side.bound());

  const std::string err_file = lan.dir.file("err.txt");
  std::FILE* pipe = ::popen(
      ("timeout -k 5 120 " + cli + " --format csv search --scope loopback 2>" + err_file).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  std::string err;
  std::getline(std::ifstream(err_file), err, '\0');
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;

  // CSV records (no field here holds a comma or a quote): the address is the first field.
  std::map<std::string, std::string> record_of;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) record_of[line.substr(0, line.find(','))] = line;
  for (const auto& [ip, mac] : kMacOf) {
    if (ip == "127.81.0.2") continue;
    ASSERT_EQ(record_of.count(ip), 1u) << ip << " is listed:\n" << out;
    EXPECT_NE(record_of[ip].find("," + mac + ","), std::string::npos) << record_of[ip];
  }
  EXPECT_EQ(out.find("EVIL"), std::string::npos) << "no forged record under a real address:\n" << out;
  const bool real_first = record_of.count("127.81.0.2") == 1;
  EXPECT_NE(real_first, record_of.count("127.66.0.2") == 1) << "one row for the claimed MAC:\n" << out;
  const std::string expected =
      real_first ? "MAC 00:81:00:00:00:02 is claimed by 127.81.0.2 (listed) and by 127.66.0.2"
                 : "MAC 00:81:00:00:00:02 is claimed by 127.66.0.2 (listed) and by 127.81.0.2";
  EXPECT_NE(err.find(expected), std::string::npos) << err;
}

// A device whose first two probes were lost answers the last one late in its allowed delay, long
// after the simulator's devices (which answer at once) have gone quiet. Each library still lists
// it: the search listens for a device's whole delay after the last probe.
class LateDevice : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LateDevice, AnsweringOnlyTheLastProbeLateIsStillFound) {
  SimulatedLan lan(R"(set reply_delay_max=0
decoder ip=127.82.0.1 mac=00:82:00:00:00:01
camera ip=127.82.0.11 mac=00:82:00:00:00:11
)");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  const auto ports = wire::ports_for_base(lan.sim->port_base());
  const std::uint32_t late = *wire::parse_ipv4("127.82.0.9");
  auto probes_of = std::make_shared<std::pair<std::mutex, std::map<std::uint32_t, int>>>();
  HostileResponder slow_device(
      GetParam().decoder ? ports.decoder_discovery : ports.camera_discovery,
      [probes_of, late](std::uint32_t id, wire::DatagramType probe) {
        std::vector<ForgedReply> out;
        std::lock_guard lock(probes_of->first);
        if (++probes_of->second[id] != wire::kProbeCount) return out;  // the earlier probes were lost
        // Late, though not to the last millisecond: a loaded host must still send it in time.
        out.push_back({late, forged_reply(probe, id, wire::format_ipv4(late), "00:82:00:00:00:09", "LATE"),
                       std::chrono::milliseconds(wire::kDeviceReplyDelayMaxMs - 100)});
        return out;
      });
  ASSERT_TRUE(slow_device.bound());

  const std::vector<Found> found = GetParam().decoder ? decoder_search() : camera_search();
  std::map<std::string, std::string> mac_at;
  for (const auto& f : found) mac_at[f.ip] = f.mac;
  EXPECT_EQ(mac_at.count(GetParam().decoder ? "127.82.0.1" : "127.82.0.11"), 1u);
  EXPECT_EQ(mac_at["127.82.0.9"], "00:82:00:00:00:09");
  EXPECT_EQ(found.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Libraries, LateDevice,
                         ::testing::Values(LibraryCase{"decNetLib", true}, LibraryCase{"korupsesdk", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vla::e2e
