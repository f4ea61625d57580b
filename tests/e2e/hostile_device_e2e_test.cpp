// The libraries against devices that are not what they claim, on loopback: an impostor that asks
// for a weaker password hash than any account has, and upgrade peers that keep sending frames but
// never say how the upgrade ended. Every upgrade must end within its bounds, in all three libraries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "decnetlib.h"
#include "device_e2e.h"
#include "devlibs/real_device_libraries.h"
#include "dvr_net_sdk.h"
#include "hostile_peer.h"
#include "kornetsdk.h"
#include "korupsesdk.h"
#include "sim_launcher.h"
#include "vla/wire/wire.h"

namespace vla::e2e {
namespace {

using test::HostileConnection;
using test::HostileDevice;

constexpr const char* kPassword = "Hostile-Pass-1";
// How long a test waits for a library call that should have ended long before; a guard against a
// hang, not a measurement.
constexpr auto kGuard = 30s;

std::string ip_text(std::uint32_t a) {
  return wire::format_ipv4(a);
}

// ---- an impostor asks for a cheap password hash ------------------------------------------------

struct ImpostorCase {
  const char* name;
  std::uint8_t kdf;
  wire::KdfParams params;
};

void PrintTo(const ImpostorCase& c, std::ostream* os) {
  *os << c.name;
}

class ImpostorLogin : public ::testing::TestWithParam<ImpostorCase> {};

// The client derives nothing and answers nothing: a recorded answer would let the impostor try
// passwords at the speed of its weak hash.
TEST_P(ImpostorLogin, GetsNoAnswerFromEitherLibrary) {
  std::atomic<int> answers{0};
  std::atomic<int> challenges{0};
  const ImpostorCase c = GetParam();
  auto script = [&](HostileConnection& conn) {
    auto hello = conn.read_frame(5s);
    if (!hello || hello->first != wire::FrameType::Hello) return;
    wire::Challenge ch;
    ch.kdf = c.kdf;
    ch.kdf_params = c.params;
    wire::random_bytes(ch.salt);
    wire::random_bytes(ch.device_nonce);
    ++challenges;  // counted before it goes out: the library may be done as soon as it arrives
    if (!conn.send(wire::encode_challenge(ch))) return;
    auto next = conn.read_frame(8s);
    if (next && next->first == wire::FrameType::Answer) ++answers;
  };
  const std::uint32_t address = *wire::parse_ipv4("127.71.0.1");
  HostileDevice impostor(address, 0, script);
  ASSERT_TRUE(impostor.listening());

  VL_SERVER_HANDLE h = vl_net_initServerInfo(ip_text(address).c_str(), impostor.port(), "admin", kPassword);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(vl_net_userLogin(h), 0);
  vl_net_deinitServerInfo(h);

  ASSERT_EQ(NET_SDK_Init(), 1);
  NET_SDK_DEVICEINFO info{};
  EXPECT_EQ(NET_SDK_Login(ip_text(address).c_str(), impostor.port(), "admin", kPassword, &info), 0);
  NET_SDK_Cleanup();

  EXPECT_EQ(challenges.load(), 2);
  EXPECT_EQ(answers.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Challenges, ImpostorLogin,
                         ::testing::Values(ImpostorCase{"one_pass", wire::kKdfArgon2id, {1, 19}},
                                           ImpostorCase{"little_memory", wire::kKdfArgon2id, {2, 1}},
                                           ImpostorCase{"retired_sha256", 1, {0, 0}},
                                           ImpostorCase{
                                               "beyond_what_a_client_spends", wire::kKdfArgon2id, {2, 4096}}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a camera whose replies do not fit ----------------------------------------------------------

// Replies carry more bytes than asked for, or a list count beyond the bytes that came: the library
// copies no more than the caller's buffer holds and never reports entries that are not there.
TEST(HostileCamera, RepliesNeverReachPastTheCallersBuffersNorCountEntriesThatAreNotThere) {
  auto script = [](HostileConnection& conn) {
    if (!conn.login(kPassword, wire::Service::CameraNet)) return;
    while (auto f = conn.read_frame(5s)) {
      if (f->first != wire::FrameType::KnRequest) return;
      auto rq = wire::decode_kn_request(f->second);
      if (!rq) return;
      wire::KnReply reply;
      reply.request_id = rq->request_id;
      reply.result = 1;
      if (rq->op == wire::KnOp::GetList) {
        reply.count = 1000;  // 1000 entries claimed, two sent
        reply.data.assign(2 * 32, 0x4C);
      } else {
        reply.data.assign(64 * 1024, 0x41);  // far more than any buffer below
      }
      if (!conn.send(wire::encode_kn_reply(reply))) return;
    }
  };
  const std::uint32_t address = *wire::parse_ipv4("127.73.0.1");
  HostileDevice camera(address, 0, script);
  ASSERT_TRUE(camera.listening());
  devlibs::RealKorNetSdk f;
  ASSERT_TRUE(f.binding().ok());
  KorNetDeviceInfo info{};
  std::int32_t error = -1;
  const std::int32_t login =
      f.Login(ip_text(address).c_str(), camera.port(), "admin", kPassword, &info, &error);
  ASSERT_GE(login, 1) << error;

  // Exact-size heap buffers: a byte written beyond them is reported by AddressSanitizer.
  auto config = std::make_unique<std::uint8_t[]>(16);
  std::uint32_t returned = 0;
  EXPECT_NE(f.GetConfig(login, 1, 0, config.get(), 16, &returned, 1000), 0);
  EXPECT_EQ(returned, 16u);
  auto param = std::make_unique<std::uint32_t>(7);
  f.Control(login, 110, param.get(), 1000);
  EXPECT_EQ(*param, 0x41414141u);

  auto list = std::make_unique<std::uint8_t[]>(256);
  std::uint32_t count = 99;
  EXPECT_EQ(f.GetList(login, 7, list.get(), 256, &count, 1000), 0) << "1000 entries of 32 bytes do not fit";
  EXPECT_EQ(count, 0u);
  EXPECT_NE(f.GetLastError(), 0u);
}

// ---- upgrade peers that never end --------------------------------------------------------------

enum class Library { Decoder, Recorder, Camera };

const char* library_name(Library l) {
  switch (l) {
    case Library::Decoder:
      return "decNetLib";
    case Library::Recorder:
      return "DVR_NET_SDK";
    case Library::Camera:
      return "korupsesdk";
  }
  return "?";
}

wire::ImageFamily family_of(Library l) {
  switch (l) {
    case Library::Decoder:
      return wire::ImageFamily::DecoderCamera;
    case Library::Recorder:
      return wire::ImageFamily::Recorder;
    case Library::Camera:
      return wire::ImageFamily::CameraLibrary;
  }
  return wire::ImageFamily::DecoderCamera;
}

wire::Service service_of(Library l) {
  switch (l) {
    case Library::Decoder:
      return wire::Service::Decoder;
    case Library::Recorder:
      return wire::Service::Recorder;
    case Library::Camera:
      return wire::Service::CameraUpgrade;
  }
  return wire::Service::Decoder;
}

// What the peer does once every byte of the image has arrived.
enum class AfterLastByte {
  Chatter,  // heartbeat acknowledgements and the same "verifying 99 %" again and again
  Creep,    // a new, higher percentage just inside the stall bound each time, from 0 to 99
};

constexpr int kStallMs = 500;

// Logs in (or opens the camera upgrade service), accepts the image, takes every byte and then
// never sends a result.
void never_ending_upgrade(HostileConnection& conn, wire::Service service, AfterLastByte after) {
  if (!conn.login(kPassword, service)) return;
  auto begin = conn.read_frame(5s);
  if (!begin || begin->first != wire::FrameType::UpgradeBegin) return;
  auto header = wire::decode_image_header(begin->second);
  if (!header || !conn.send(wire::encode_result_frame(wire::FrameType::UpgradeAccept, 0))) return;
  std::uint64_t received = 0;
  while (received < header->payload_length) {
    auto f = conn.read_frame(10s);
    if (!f) return;
    if (f->first == wire::FrameType::UpgradeData) received += f->second.size();
  }
  std::uint32_t sequence = 0;
  int percent = 0;
  while (!conn.peer_closed()) {
    if (after == AfterLastByte::Chatter) {
      if (!conn.send(wire::encode_heartbeat(wire::FrameType::HeartbeatAck, ++sequence)) ||
          !conn.send(wire::encode_upgrade_progress({2, 99})))
        return;
      std::this_thread::sleep_for(50ms);
    } else {
      if (percent <= 99 &&
          !conn.send(wire::encode_upgrade_progress({2, static_cast<std::uint8_t>(percent++)})))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs * 4 / 5));
    }
  }
}

struct NeverEndingCase {
  Library library;
  AfterLastByte after;
};

std::string case_name(const NeverEndingCase& c) {
  return std::string(library_name(c.library)) + (c.after == AfterLastByte::Chatter ? "_chatter" : "_creep");
}

void PrintTo(const NeverEndingCase& c, std::ostream* os) {
  *os << case_name(c);
}

// Runs `call` on a thread and waits for it (at most kGuard); `release` unblocks it otherwise.
bool ends_in_time(const std::function<void()>& call, const std::function<void()>& release) {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::thread t([&] {
    call();
    std::lock_guard lock(mutex);
    done = true;
    done_cv.notify_all();
  });
  bool in_time;
  {
    std::unique_lock lock(mutex);
    in_time = done_cv.wait_for(lock, kGuard, [&] { return done; });
  }
  if (!in_time) release();
  t.join();
  return in_time;
}

class NeverEndingUpgrade : public ::testing::TestWithParam<NeverEndingCase> {};

TEST_P(NeverEndingUpgrade, EndsAsANetworkFailureWithinItsBounds) {
  const NeverEndingCase c = GetParam();
  ScopedEnv stall("VLA_UPGRADE_STALL_MS", std::to_string(kStallMs).c_str());
  ScratchDir dir;
  ImageSpec spec;
  spec.family = family_of(c.library);
  spec.size = 64 * 1024;
  const std::string image = write_image(dir, "image.bin", spec);

  // The camera library finds its upgrade service at the port base + 2.
  const std::uint16_t base = test::pick_free_port_base();
  ScopedEnv port_base("VLA_PORT_BASE", std::to_string(base).c_str());
  const std::uint16_t port = c.library == Library::Camera ? wire::ports_for_base(base).camera_upgrade
                                                          : static_cast<std::uint16_t>(0);
  const std::uint32_t address = *wire::parse_ipv4("127.72.0.1");
  auto device = std::make_unique<HostileDevice>(address, port, [&](HostileConnection& conn) {
    never_ending_upgrade(conn, service_of(c.library), c.after);
  });
  ASSERT_TRUE(device->listening());
  const std::string ip = ip_text(address);
  auto release = [&] { device.reset(); };

  switch (c.library) {
    case Library::Decoder: {
      VL_SERVER_HANDLE h = vl_net_initServerInfo(ip.c_str(), device->port(), "admin", kPassword);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(vl_net_userLogin(h), 0);
      int result = 0;
      EXPECT_TRUE(ends_in_time([&] { result = vl_net_upgradeSystem(h, image.c_str()); }, release));
      EXPECT_EQ(result, VL_UPGRADE_NETWORK_ERROR);
      vl_net_userLogout(h);
      vl_net_deinitServerInfo(h);
      break;
    }
    case Library::Recorder: {
      ASSERT_EQ(NET_SDK_Init(), 1);
      NET_SDK_DEVICEINFO info{};
      const std::int32_t login = NET_SDK_Login(ip.c_str(), device->port(), "admin", kPassword, &info);
      ASSERT_GT(login, 0);
      const std::int32_t handle = NET_SDK_Upgrade(login, image.c_str());
      ASSERT_GT(handle, 0);
      int progress = 0;
      EXPECT_TRUE(ends_in_time(
          [&] {
            const auto until = std::chrono::steady_clock::now() + kGuard;
            while (std::chrono::steady_clock::now() < until) {
              progress = NET_SDK_GetUpgradeProgress(handle);
              if (progress < 0 || progress == 100) return;
              std::this_thread::sleep_for(50ms);
            }
          },
          release));
      EXPECT_EQ(progress, -1);
      NET_SDK_Logout(login);
      NET_SDK_Cleanup();
      break;
    }
    case Library::Camera: {
      struct Final {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        int error = 0;
      } final;
      KorUpgradeCallback callback = [](int, int current, int error, void* context) {
        auto* f = static_cast<Final*>(context);
        if (error == 0 && current != -1) return;
        std::lock_guard lock(f->mutex);
        f->done = true;
        f->error = error;
        f->cv.notify_all();
      };
      ASSERT_EQ(KorUpdateBios(ip.c_str(), image.c_str(), callback, &final), KOR_OK);
      EXPECT_TRUE(ends_in_time(
          [&] {
            std::unique_lock lock(final.mutex);
            final.cv.wait_for(lock, kGuard, [&] { return final.done; });
          },
          release));
      std::unique_lock lock(final.mutex);
      final.cv.wait_for(lock, kGuard, [&] { return final.done; });
      EXPECT_EQ(final.error, KOR_ERR_NETWORK);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, NeverEndingUpgrade,
                         ::testing::Values(NeverEndingCase{Library::Decoder, AfterLastByte::Chatter},
                                           NeverEndingCase{Library::Decoder, AfterLastByte::Creep},
                                           NeverEndingCase{Library::Recorder, AfterLastByte::Chatter},
                                           NeverEndingCase{Library::Recorder, AfterLastByte::Creep},
                                           NeverEndingCase{Library::Camera, AfterLastByte::Chatter},
                                           NeverEndingCase{Library::Camera, AfterLastByte::Creep}),
                         [](const auto& p) { return case_name(p.param); });

}  // namespace
}  // namespace vla::e2e
