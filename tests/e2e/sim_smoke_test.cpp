// The simulator on loopback, spoken to with the raw wire codec: discovery, setting broadcasts,
// login, upgrade with reboot, and the camera configuration store.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kornetsdk.h"
#include "sim_client.h"
#include "sim_launcher.h"
#include "vl_records.h"  // before kornetsdk.h, which uses its static-assert macro
#include "vla/wire/wire.h"

using namespace simtest;
using namespace vla::wire;
using vla::test::SimLauncher;

namespace {

// Thirteen decoder-port devices on 127.20.0.x plus one camera at .5. .1 and .2 share a MAC, and
// most other lines carry one fault each, so every test picks its behaviour by address.
const char kScenario[] = R"(# devices of every family, with faults
set reply_delay_max=40 reboot_ms=300 stall_ms=300 seed=7
decoder ip=127.20.0.1 mac=00:11:22:33:44:01 name=IPkamepa kind=0x4A4B0001 wireless=1 version=V1.0 password=s3cret-pass
decoder ip=127.20.0.2 mac=00:11:22:33:44:01 kind=0 name=Zeb-IPC
decoder ip=127.20.0.3 mac=00:11:22:33:44:03 fault=zero-address
recorder ip=127.20.0.4 mac=00:11:22:33:44:04 kind=nvr name="東京 NVR" password=rec-pass
camera ip=127.20.0.5 mac=00:11:22:33:44:05 type=AHD password=cam-pass
decoder ip=127.20.0.6 mac=00:11:22:33:44:06 malformed=1
decoder ip=127.20.0.7 mac=00:11:22:33:44:07 fault=wrong-password
decoder ip=127.20.0.8 mac=00:11:22:33:44:08 fault=refuse-upgrade
decoder ip=127.20.0.9 mac=00:11:22:33:44:09 drop_at=50
decoder ip=127.20.0.10 mac=00:11:22:33:44:10 version=V5
decoder ip=127.20.0.11 mac=00:11:22:33:44:11 fault=no-ack
decoder ip=127.20.0.12 mac=00:11:22:33:44:12 stall_at=20
decoder ip=127.20.0.13 mac=00:11:22:33:44:13 password=lock-me version=V3
)";

// mkstemp makes a unique path. The descriptor is closed and the file is rewritten through
// ofstream. TearDownTestSuite removes it.
std::string write_scenario() {
  char path[] = "/tmp/vla-sim-scenario-XXXXXX";
  int fd = ::mkstemp(path);
  ::close(fd);
  std::ofstream(path) << kScenario;
  return path;
}

// All tests share one simulator. Tests change device state: .2 is moved and restored, .10 gets a
// new version, and .13 is locked and then reset.
class SimSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scenario_ = new std::string(write_scenario());
    vla::test::SimLaunchOptions options;
    // record=true makes sim_->recorded_bytes() available; the login test searches it for
    // passwords.
    options.record = true;
    sim_ = new SimLauncher({"--scenario", *scenario_}, options);
  }
  static void TearDownTestSuite() {
    delete sim_;
    std::remove(scenario_->c_str());
    delete scenario_;
  }
  void SetUp() override { ASSERT_TRUE(sim_->ready()) << sim_->failure(); }

  static Ports ports() { return ports_for_base(sim_->port_base()); }

  // Decoder replies to one broadcast probe, keyed by source address; malformed ones are counted.
  static std::map<std::uint32_t, DeviceEntry> search(DatagramType probe, std::size_t* dropped = nullptr,
                                                     std::uint32_t to = kLoopbackBroadcast) {
    // A new socket for each search, plus the random id below, keeps replies to earlier probes out
    // of this result.
    UdpClient udp;
    const std::uint32_t id = random_id();
    // Decoder probes go to the decoder discovery port, and camera probes to the camera discovery
    // port.
    bool dec = probe == DatagramType::DecProbe;
    udp.send(to, dec ? ports().decoder_discovery : ports().camera_discovery, encode_probe(probe, id, 0));
    std::map<std::uint32_t, DeviceEntry> found;
    for (const auto& r : udp.collect(300ms)) {
      auto d = decode_datagram(r.bytes);
      std::optional<DeviceEntry> e;
      if (d && d->id == id && dec) e = decode_dec_reply(d->payload);
      if (d && d->id == id && !dec) {
        // A camera-library reply is turned into a DeviceEntry by copying only its 16-byte ip, its
        // data port and its 24-byte mac. Every other field stays zero.
        if (auto k = decode_kor_reply(d->payload)) {
          DeviceEntry conv{};
          std::memcpy(conv.msg.ip, k->ip, 16);
          conv.msg.data_port = k->data_port;
          std::memcpy(conv.msg.mac, k->mac, 24);
          e = conv;
        }
      }
      // Keyed by source address, so a second reply from the same address replaces the first.
      if (e) {
        found[r.from] = *e;
      } else if (dropped != nullptr) {
        ++*dropped;
      }
    }
    return found;
  }

  static Bytes image(ImageFamily family, const std::string& version, std::size_t size,
                     std::uint32_t model = 0, bool wrong_hash = false) {
    Bytes payload(size);
    // The payload is i*7 truncated to a byte. For example, i=40 gives 280, stored as 24.
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    ImageHeader h{family, model, version, size, sha256(payload)};
    // Flipping one bit of the first hash byte makes the header disagree with the payload, to
    // provoke a hash mismatch.
    if (wrong_hash) h.sha256[0] ^= 1;
    auto head = encode_image_header(h);
    // The image is the header followed directly by the payload.
    Bytes out(kImageHeaderSize + size);
    std::copy(head->begin(), head->end(), out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(kImageHeaderSize));
    return out;
  }

  struct UpgradeOutcome {
    // 0xFFFF means no accept frame was read: the connection, the login or the begin step failed
    // first.
    std::uint16_t accept = 0xFFFF;
    std::optional<UpgradeResult> result;
    // -1 means no progress frame arrived.
    int last_percent = -1;
    bool heartbeat_answered = false;
  };

  // Logs in to a decoder device and streams the image, with a heartbeat in the middle.
  static UpgradeOutcome upgrade(const char* address, const Bytes& img,
                                const std::string& password = "admin") {
    UpgradeOutcome out;
    TcpClient c(ip(address), ports().default_data_port);
    if (!c.connected()) return out;
    auto lr = c.login(Service::Decoder, "admin", password);
    // A failed or refused login returns the defaults, so accept stays 0xFFFF.
    if (!lr || lr->result != 0) return out;
    // The begin frame carries only the image header. The device accepts or refuses before any
    // payload is sent.
    c.send(encode_frame(FrameType::UpgradeBegin, ByteView(img).first(kImageHeaderSize)));
    auto accept = c.read_until(FrameType::UpgradeAccept);
    if (!accept) return out;
    out.accept = *decode_result_frame(*accept);
    // A refusal returns before any data is sent, so result stays empty.
    if (out.accept != 0) return out;
    ByteView payload = ByteView(img).subspan(kImageHeaderSize);
    // 64 KiB chunks: a 1 MiB image goes out in 16 data frames.
    const std::size_t chunk = 64 * 1024;
    for (std::size_t off = 0; off < payload.size(); off += chunk) {
      if (!c.send(encode_frame(FrameType::UpgradeData,
                               payload.subspan(off, std::min(chunk, payload.size() - off)))))
        break;
      // A heartbeat with value 77 after the first chunk checks that the device answers it in the
      // middle of an upgrade.
      if (off == 0) c.send(encode_heartbeat(FrameType::Heartbeat, 77));
    }
    // Reads until a result frame arrives or the connection ends or times out. The drop and stall
    // cases end without a result.
    while (auto f = c.read_frame()) {
      if (f->first == FrameType::HeartbeatAck) out.heartbeat_answered = decode_heartbeat(f->second) == 77u;
      if (f->first == FrameType::UpgradeProgress)
        out.last_percent = decode_upgrade_progress(f->second)->percent;
      if (f->first == FrameType::UpgradeResult) {
        out.result = decode_upgrade_result(f->second);
        break;
      }
    }
    return out;
  }

  static std::string* scenario_;
  static SimLauncher* sim_;
};

std::string* SimSmoke::scenario_ = nullptr;
SimLauncher* SimSmoke::sim_ = nullptr;

}  // namespace

TEST_F(SimSmoke, DecoderProbeIsAnsweredByEachDeviceFromItsOwnAddress) {
  std::size_t dropped = 0;
  auto found = search(DatagramType::DecProbe, &dropped);
  std::set<std::uint32_t> expected;
  // Every address from .1 to .13 except the camera at .5 and the malformed device at .6.
  for (int i = 1; i <= 13; ++i)
    if (i != 5 && i != 6) expected.insert(ip(("127.20.0." + std::to_string(i)).c_str()));
  std::set<std::uint32_t> got;
  for (const auto& [from, e] : found) got.insert(from);
  EXPECT_EQ(got, expected) << "camera-library device and malformed replies are not decoder devices";
  // Only .6's reply fails to decode, because the camera at .5 does not answer the decoder probe.
  EXPECT_EQ(dropped, 1u) << "the malformed reply is dropped by the codec";

  const DeviceEntry& cam = found.at(ip("127.20.0.1"));
  EXPECT_EQ(field_text(cam.msg.ip), "127.20.0.1");
  EXPECT_EQ(field_text(cam.msg.dev_name), "IPkamepa");
  EXPECT_EQ(cam.wireless, 1);
  EXPECT_EQ(cam.dev_kind, 0x4A4B0001u);
  EXPECT_EQ(cam.msg.data_port, ports().default_data_port);
  // .1 and .2 report the same MAC, and both stay in the result because it is keyed by address.
  EXPECT_EQ(field_text(found.at(ip("127.20.0.2")).msg.mac), "00:11:22:33:44:01")
      << "duplicate MAC stays visible";
  EXPECT_EQ(field_text(found.at(ip("127.20.0.3")).msg.ip), "0.0.0.0");
  const DeviceEntry& nvr = found.at(ip("127.20.0.4"));
  EXPECT_EQ(field_text(nvr.msg.dev_name), "東京 NVR");
  EXPECT_EQ(nvr.dev_kind, 0x4A4B0003u);
}

TEST_F(SimSmoke, CameraProbeAndUnicastProbeReachOnlyTheirDevices) {
  auto cams = search(DatagramType::KorProbe);
  ASSERT_EQ(cams.size(), 1u);
  EXPECT_EQ(cams.begin()->first, ip("127.20.0.5"));
  EXPECT_EQ(field_text(cams.begin()->second.msg.ip), "127.20.0.5");

  // A probe to .2 alone is answered only by .2.
  auto one = search(DatagramType::DecProbe, nullptr, ip("127.20.0.2"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.begin()->first, ip("127.20.0.2"));
}

TEST_F(SimSmoke, LoginNeedsTheRightPasswordAndNeverSeesIt) {
  Bytes answer;
  {
    TcpClient c(ip("127.20.0.1"), ports().default_data_port);
    ASSERT_TRUE(c.connected());
    // Keeps this successful answer frame for the replay case below.
    auto lr = c.login(Service::Decoder, "admin", "s3cret-pass", &answer);
    ASSERT_TRUE(lr);
    EXPECT_EQ(lr->result, 0);
    EXPECT_NE(lr->session_id, 0u);
    EXPECT_EQ(lr->info.size(), kDecReplyPayloadSize);
  }
  struct Case {
    const char* what;
    const char* address;
    Service service;
    const char* password;
    bool replay;
  };
  // Wrong password changes only the case of the last letter. The replay case sends the first
  // login's answer to a fresh challenge. .7 rejects every login.
  const Case cases[] = {
      {"wrong password", "127.20.0.1", Service::Decoder, "s3cret-pasS", false},
      {"replayed answer", "127.20.0.1", Service::Decoder, "s3cret-pass", true},
      {"device that rejects every login", "127.20.0.7", Service::Decoder, "admin", false},
  };
  for (const auto& c : cases) {
    TcpClient t(ip(c.address), ports().default_data_port);
    auto lr = t.login(c.service, "admin", c.password, nullptr, c.replay ? &answer : nullptr);
    ASSERT_TRUE(lr) << c.what;
    // Each case reaches a login result of BadCredentials with session 0; none fails at the
    // connection level.
    EXPECT_EQ(lr->result, static_cast<std::uint16_t>(Result::BadCredentials)) << c.what;
    EXPECT_EQ(lr->session_id, 0u) << c.what;
  }
  {
    // A service the device does not offer is refused in the challenge.
    TcpClient t(ip("127.20.0.1"), ports().default_data_port);
    // Asks the decoder at .1 for the recorder service. The nonce is left empty because no login
    // follows.
    Hello hello{Service::Recorder, {}, "admin"};
    t.send(encode_hello(hello));
    auto f = t.read_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(decode_challenge(f->second)->result, static_cast<std::uint16_t>(Result::UnsupportedService));
  }
  {
    TcpClient r(ip("127.20.0.4"), ports().default_data_port);
    auto lr = r.login(Service::Recorder, "admin", "rec-pass");
    ASSERT_TRUE(lr);
    ASSERT_EQ(lr->result, 0);
    // A recorder login returns 296 bytes of info, while the camera login later returns 176.
    ASSERT_EQ(lr->info.size(), 296u);
  }
  // The simulator recorded all the traffic. Neither password may appear in it, since only derived
  // answers are sent.
  std::string recorded = sim_->recorded_bytes();
  EXPECT_FALSE(recorded.empty());
  for (const char* secret : {"s3cret-pass", "rec-pass"})
    EXPECT_EQ(recorded.find(secret), std::string::npos) << secret << " crossed the wire";
}

TEST_F(SimSmoke, AcceptedUpgradeReportsProgressRebootsAndShowsTheNewVersion) {
  Bytes img = image(ImageFamily::DecoderCamera, "V9.9.9", 1 << 20);
  auto out = upgrade("127.20.0.10", img);
  ASSERT_EQ(out.accept, 0);
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.result->result, 0);
  EXPECT_EQ(out.result->version, "V9.9.9");
  // The last progress frame reads 99. Completion arrives as the result frame.
  EXPECT_EQ(out.last_percent, 99);
  EXPECT_TRUE(out.heartbeat_answered);
  EXPECT_TRUE(sim_->wait_for_line("reboot ip=127.20.0.10", 5s));

  // After its reboot the device reports the image's version (polled, bounded).
  std::string version;
  // Up to 40 probes, each taking at least the 300 ms quiet period, until .10 reports the new
  // version after its reboot.
  for (int i = 0; i < 40 && version != "V9.9.9"; ++i) {
    auto found = search(DatagramType::DecProbe);
    if (auto it = found.find(ip("127.20.0.10")); it != found.end())
      version = field_text(it->second.msg.version);
  }
  EXPECT_EQ(version, "V9.9.9");
}

TEST_F(SimSmoke, RefusedAndFailedUpgrades) {
  struct Case {
    const char* what;
    const char* address;
    Bytes img;
    std::uint16_t accept;
    std::optional<std::uint16_t> result;  // nullopt: the connection ends without a result
  };
  // The first three cases are refused at the begin step with no result. The hash mismatch is
  // accepted and then fails with a result. The drop and stall cases are accepted and end without
  // one.
  const Case cases[] = {
      {"wrong family",
       "127.20.0.2",
       image(ImageFamily::Recorder, "R1", 1000),
       static_cast<std::uint16_t>(Result::WrongFamily),
       {}},
      {"wrong model",
       "127.20.0.2",
       image(ImageFamily::DecoderCamera, "D1", 1000, 0xBEEF),
       static_cast<std::uint16_t>(Result::WrongModel),
       {}},
      {"device refuses",
       "127.20.0.8",
       image(ImageFamily::DecoderCamera, "D1", 1000),
       static_cast<std::uint16_t>(Result::Refused),
       {}},
      {"hash mismatch", "127.20.0.2", image(ImageFamily::DecoderCamera, "D2", 5000, 0, true), 0,
       static_cast<std::uint16_t>(Result::HashMismatch)},
      {"dropped at 50%", "127.20.0.9", image(ImageFamily::DecoderCamera, "D3", 1 << 20), 0, std::nullopt},
      {"stalled at 20%", "127.20.0.12", image(ImageFamily::DecoderCamera, "D4", 4 << 20), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto out = upgrade(c.address, c.img);
    EXPECT_EQ(out.accept, c.accept) << c.what;
    ASSERT_EQ(out.result.has_value(), c.result.has_value()) << c.what;
    if (c.result) {
      EXPECT_EQ(out.result->result, *c.result) << c.what;
      // A failed hash check must not report the image's version as installed.
      EXPECT_NE(out.result->version, "D2") << c.what;
    }
  }
  // The simulator's log confirms that the drop and the stall happened on those devices.
  EXPECT_TRUE(sim_->wait_for_line("upgrade-dropped ip=127.20.0.9", 5s));
  EXPECT_TRUE(sim_->wait_for_line("upgrade-stalled ip=127.20.0.12", 5s));
}

TEST_F(SimSmoke, RepeatedFailuresLockLoginsUntilAFactoryResetWithTheExactRecord) {
  const char* device = "127.20.0.13";
  // kLockAfterFailures wrong passwords, each on a new connection, each answered BadCredentials.
  for (int i = 0; i < kLockAfterFailures; ++i) {
    TcpClient t(ip(device), ports().default_data_port);
    auto lr = t.login(Service::Decoder, "admin", "guess" + std::to_string(i));
    ASSERT_TRUE(lr);
    EXPECT_EQ(lr->result, static_cast<std::uint16_t>(Result::BadCredentials));
  }
  {
    TcpClient t(ip(device), ports().default_data_port);
    auto lr = t.login(Service::Decoder, "admin", "lock-me");
    ASSERT_TRUE(lr);
    // Once locked, even the right password is answered with Locked and a retry delay.
    EXPECT_EQ(lr->result, static_cast<std::uint16_t>(Result::Locked)) << "even the right password waits";
    EXPECT_GT(lr->retry_after_ms, 0u);
  }

  // A probe to .13 alone fetches its record exactly as the device reports it, which the factory
  // reset needs.
  auto found = search(DatagramType::DecProbe, nullptr, ip(device));
  ASSERT_EQ(found.size(), 1u);
  _msg_broadcast_t record = found.begin()->second.msg;
  // Broadcasts a factory reset carrying the record. It returns true only if a SettingAck with the
  // same id arrives and decodes.
  auto factory = [&](const _msg_broadcast_t& m, std::uint32_t id) {
    UdpClient udp;
    udp.send(kLoopbackBroadcast, ports().decoder_discovery,
             encode_restore(DatagramType::RestoreFactory, id, m));
    for (const auto& r : udp.collect(400ms)) {
      auto d = decode_datagram(r.bytes);
      if (d && d->type == DatagramType::SettingAck && d->id == id)
        return decode_setting_ack(d->payload).has_value();
    }
    return false;
  };
  // Changing only the version field makes the record differ from the one found, so no
  // acknowledgement comes.
  _msg_broadcast_t wrong_version = record;
  set_field(wrong_version.version, "V4");
  EXPECT_FALSE(factory(wrong_version, 501)) << "factory reset needs the record as found";
  EXPECT_TRUE(factory(record, 502));
  EXPECT_TRUE(sim_->wait_for_line("restore-factory old=127.20.0.13", 2s));

  TcpClient t(ip(device), ports().default_data_port);
  auto lr = t.login(Service::Decoder, "admin", "lock-me");
  ASSERT_TRUE(lr);
  EXPECT_EQ(lr->result, 0) << "the reset cleared the lock";
}

TEST_F(SimSmoke, SetIpIsAcknowledgedOnlyForTheMatchingDeviceAndMovesIt) {
  auto setip_for = [](const char* mac, const char* old_ip, const char* new_ip) {
    _msg_setip_t m{};
    set_field(m.old_mac, mac);
    set_field(m.old_ip, old_ip);
    set_field(m.new_mac, mac);
    set_field(m.new_ip, new_ip);
    set_field(m.new_netmask, "255.255.0.0");
    set_field(m.new_gateway, "127.30.0.254");
    m.new_data_port = ports().default_data_port;
    m.new_web_port = 81;
    return m;
  };
  // Broadcasts with id 4242 and keeps the acknowledgements carrying that id, each with its sender.
  auto send_and_collect = [](const _msg_setip_t& m) {
    UdpClient udp;
    udp.send(kLoopbackBroadcast, ports().decoder_discovery, encode_set_ip(4242, m));
    std::vector<std::pair<std::uint32_t, SettingAck>> acks;
    for (const auto& r : udp.collect(400ms)) {
      auto d = decode_datagram(r.bytes);
      if (d && d->type == DatagramType::SettingAck && d->id == 4242)
        if (auto a = decode_setting_ack(d->payload)) acks.emplace_back(r.from, *a);
    }
    return acks;
  };

  // No device has this MAC.
  EXPECT_TRUE(send_and_collect(setip_for("00:11:22:33:44:99", "127.20.0.2", "127.30.0.2")).empty())
      << "unknown MAC";
  EXPECT_TRUE(send_and_collect(setip_for("00:11:22:33:44:03", "127.20.0.3", "127.30.0.3")).empty())
      << "the old address must be the one the device reports (0.0.0.0 here)";
  // .11 has the no-ack fault, so nothing answers.
  EXPECT_TRUE(send_and_collect(setip_for("00:11:22:33:44:11", "127.20.0.11", "127.30.0.11")).empty())
      << "device without acknowledgement";

  // Two devices share this MAC; the old address picks one.
  auto acks = send_and_collect(setip_for("00:11:22:33:44:01", "127.20.0.2", "127.30.0.2"));
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].first, ip("127.20.0.2")) << "acknowledged from the old address";
  EXPECT_EQ(acks[0].second.result, 0);
  EXPECT_EQ(acks[0].second.ip, "127.30.0.2");

  // At its new address the device answers a probe with the new gateway and web port.
  auto moved = search(DatagramType::DecProbe, nullptr, ip("127.30.0.2"));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(field_text(moved.begin()->second.msg.gateway), "127.30.0.254");
  EXPECT_EQ(moved.begin()->second.msg.web_port, 81);
  TcpClient c(ip("127.30.0.2"), ports().default_data_port);
  // .2 has no password in the scenario, and admin logs in at the new address.
  auto lr = c.login(Service::Decoder, "admin", "admin");
  ASSERT_TRUE(lr) << "the TCP service follows the device";
  EXPECT_EQ(lr->result, 0);

  // Restore default brings it back to its configured address.
  _msg_broadcast_t restore = moved.begin()->second.msg;
  UdpClient udp;
  // Restore default is sent with the record read from the new address. The acknowledgement names
  // the scenario's address, 127.20.0.2.
  udp.send(kLoopbackBroadcast, ports().decoder_discovery,
           encode_restore(DatagramType::RestoreDefault, 99, restore));
  bool acked = false;
  for (const auto& r : udp.collect(400ms)) {
    auto d = decode_datagram(r.bytes);
    if (d && d->type == DatagramType::SettingAck && d->id == 99)
      acked = decode_setting_ack(d->payload)->ip == "127.20.0.2";
  }
  EXPECT_TRUE(acked);
  // The device answers at .2 again.
  EXPECT_EQ(search(DatagramType::DecProbe, nullptr, ip("127.20.0.2")).size(), 1u);
}

TEST_F(SimSmoke, CameraConfigurationStoreReturnsWhatWasSet) {
  TcpClient c(ip("127.20.0.5"), ports().default_data_port);
  auto lr = c.login(Service::CameraNet, "admin", "cam-pass");
  ASSERT_TRUE(lr);
  ASSERT_EQ(lr->result, 0);
  ASSERT_EQ(lr->info.size(), 176u);

  // Request ids come from a static counter, so they rise across calls. Each reply must carry its
  // request's id. Frames of other types are skipped.
  auto call = [&](KnRequest rq) {
    static std::uint32_t next = 1;
    rq.request_id = next++;
    EXPECT_TRUE(c.send(encode_kn_request(rq)));
    auto reply = decode_kn_reply(*c.read_until(FrameType::KnReply));
    EXPECT_EQ(reply->request_id, rq.request_id);
    return *reply;
  };
  KnReply first = call({0, KnOp::GetConfig, 22, 1, 64, {}});
  // In this store, result 1 means success and 0 means refusal, as the wrong-size set below shows.
  EXPECT_EQ(first.result, 1);
  ASSERT_EQ(first.data.size(), 64u);
  // A second read of the untouched default returns the same bytes.
  EXPECT_EQ(call({0, KnOp::GetConfig, 22, 1, 64, {}}).data, first.data) << "defaults are deterministic";

  Bytes mine(64, 0x42);
  EXPECT_EQ(call({0, KnOp::SetConfig, 22, 1, 0, mine}).result, 1);
  EXPECT_EQ(call({0, KnOp::GetConfig, 22, 1, 64, {}}).data, mine);
  // Writing index 1 leaves index 2 (the "channel" of the message) at its default.
  EXPECT_EQ(call({0, KnOp::GetConfig, 22, 2, 64, {}}).data.size(), 64u)
      << "another channel keeps its default";
  EXPECT_NE(call({0, KnOp::GetConfig, 22, 2, 64, {}}).data, mine);

  Bytes large(KORNET_LARGE_B_SIZE, 0x17);
  EXPECT_EQ(call({0, KnOp::SetLargeB, 0, 3, 0, large}).result, 1);
  EXPECT_EQ(call({0, KnOp::GetLargeB, 0, 0, KORNET_LARGE_B_SIZE, {}}).data, large);
  // 100 bytes is not the block's size, so SetLargeA is refused with result 0.
  EXPECT_EQ(call({0, KnOp::SetLargeA, 0, 0, 0, Bytes(100, 1)}).result, 0)
      << "a large block of the wrong size";

  // An unsupported control request gives result 0 with kKnErrNotSupported as last_error.
  KnReply control = call({0, KnOp::Control, 103, 0, 0, Bytes(12, 0)});
  EXPECT_EQ(control.result, 0);
  EXPECT_EQ(control.last_error, kKnErrNotSupported);
  KnReply list = call({0, KnOp::GetList, 2, 0, 1024, {}});
  // List 2 holds 4 entries in 16 bytes; list 7 below holds one user in 32 bytes.
  EXPECT_EQ(list.count, 4u);
  EXPECT_EQ(list.data.size(), 16u);
  KnReply users = call({0, KnOp::GetList, 7, 0, 1024, {}});  // list 7: the device's users
  EXPECT_EQ(users.count, 1u);
  EXPECT_EQ(users.data.size(), 32u);
  KnReply channel = call({0, KnOp::OpenChannel, 0, 0, 0, {}});
  // A non-zero result is the channel handle. The first close returns 1. A second close of the same
  // handle returns 0.
  EXPECT_NE(channel.result, 0);
  EXPECT_EQ(call({0, KnOp::CloseChannel, 0, channel.result, 0, {}}).result, 1);
  EXPECT_EQ(call({0, KnOp::CloseChannel, 0, channel.result, 0, {}}).result, 0);
}

TEST(SimTools, MkimageMakesAnImageTheCodecAccepts) {
  char dir[] = "/tmp/vla-mkimage-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/fw.img";
  // Runs the mkimage tool for a recorder image with a 4096-byte payload. Its standard output is
  // discarded.
  std::string cmd = vla::test::mkimage_binary_path() +
                    " --family recorder --model 0x201 --version R9.1 --size 4096 -o " + out + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out, std::ios::binary | std::ios::ate);
  // std::ios::ate puts the position at the end, so tellg gives the file size. The max with 0 turns
  // a failed tellg of -1 into an empty buffer.
  Bytes file(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  ASSERT_EQ(file.size(), kImageHeaderSize + 4096);
  auto h = decode_image_header(file);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->family, ImageFamily::Recorder);
  EXPECT_EQ(h->model_code, 0x201u);
  EXPECT_EQ(h->version, "R9.1");
  // The header's hash must equal the SHA-256 of everything after the header.
  EXPECT_EQ(h->sha256, sha256(ByteView(file).subspan(kImageHeaderSize)));
  std::remove(out.c_str());
  ::rmdir(dir);
}

// A port of the simulator's base that something else holds: the simulator stops with one line that
// names the port and how to move the base, rather than a bare socket error.
TEST(SimPorts, APortInUseGivesOneLineNamingItAndTheOption) {
  struct Case {
    int type;
    int offset;  // from the port base
    const char* transport;
  };
  // A UDP port at offset 0 and a TCP port at offset 2 from the base.
  for (const Case& c : {Case{SOCK_DGRAM, 0, "UDP"}, Case{SOCK_STREAM, 2, "TCP"}}) {
    // A base of 0 means no free base was found.
    const std::uint16_t base = vla::test::pick_free_port_base();
    ASSERT_NE(base, 0);
    const auto port = static_cast<std::uint16_t>(base + c.offset);
    const int holder = ::socket(AF_INET, c.type, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is taken before the simulator starts. The TCP socket also listens, so the port is
    // fully in use.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (c.type == SOCK_STREAM) {
      ASSERT_EQ(::listen(holder, 1), 0);
    }

    char dir[] = "/tmp/vla-sim-ports-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string err = std::string(dir) + "/stderr";
    // One device on the chosen base. Standard error goes to a file so its lines can be counted.
    const std::string cmd = vla::test::sim_binary_path() + " --devices 1 --port-base " +
                            std::to_string(base) + " > /dev/null 2> " + err;
    const int status = std::system(cmd.c_str());
    ::close(holder);
    // The simulator must exit with status 1, not crash or succeed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.transport << " status " << status;

    std::ifstream in(err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Exactly one line on standard error.
    ASSERT_EQ(lines.size(), 1u) << c.transport;
    EXPECT_NE(
        lines[0].find(std::string(c.transport) + " port " + std::to_string(port) + " is already in use"),
        std::string::npos)
        << lines[0];
    // The line must name both ways to move the base, the command option and the environment
    // variable.
    EXPECT_NE(lines[0].find("--port-base"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("VLA_PORT_BASE"), std::string::npos) << lines[0];
    std::remove(err.c_str());
    ::rmdir(dir);
  }
}
