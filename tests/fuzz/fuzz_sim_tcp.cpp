// The simulator's TCP sessions: a client logs in honestly (so the fuzzer's bytes reach the frames
// after the login), then everything it sends is the fuzzer's: heartbeats, upgrades, reboots,
// camera configuration requests of any shape, cut anywhere. The session must end when its client
// does, and answer only with well-formed frames.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "fuzz_support.h"
#include "sim_devices.h"
#include "vla/wire/wire.h"

using namespace vla;

namespace {

std::unique_ptr<sim::Simulator> g_sim;
int g_inputs = 0;
std::map<wire::Salt, wire::Digest> g_keys;  // each account's key, made once per simulator

struct Door {
  std::uint32_t address;
  bool upgrade_port;
  wire::Service service;
};
const Door kDoors[] = {
    {0x7F090001u, false, wire::Service::Decoder},   {0x7F090003u, false, wire::Service::Recorder},
    {0x7F090004u, false, wire::Service::CameraNet}, {0x7F090004u, true, wire::Service::CameraUpgrade},
    {0x7F090005u, false, wire::Service::Decoder},   {0x7F090001u, false, wire::Service::Recorder},
};

bool SendAll(int fd, wire::ByteView bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadExact(int fd, std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// The next frame from the simulator; every frame it sends must be well-formed.
std::optional<std::pair<wire::FrameType, wire::Bytes>> ReadFrame(int fd) {
  std::uint8_t head[wire::kFrameHeaderSize];
  if (!ReadExact(fd, head, sizeof head)) return std::nullopt;
  auto h = wire::decode_frame_header(wire::ByteView(head, sizeof head));
  VLA_FUZZ_REQUIRE(h.has_value());
  wire::Bytes payload(h->length);
  if (!ReadExact(fd, payload.data(), payload.size())) return std::nullopt;
  return std::make_pair(h->type, std::move(payload));
}

// Hello, Challenge, the right Answer (the key made once per account), LoginResult.
bool LogIn(int fd, wire::Service service) {
  wire::Hello hello{service, {}, "admin"};
  wire::random_bytes(hello.client_nonce);
  if (!SendAll(fd, wire::encode_hello(hello))) return false;
  auto f = ReadFrame(fd);
  if (!f || f->first != wire::FrameType::Challenge) return false;
  auto challenge = wire::decode_challenge(f->second);
  VLA_FUZZ_REQUIRE(challenge.has_value());
  if (challenge->result != 0) return false;
  if (!challenge->auth_required) return true;
  auto key = g_keys.find(challenge->salt);
  if (key == g_keys.end()) {
    auto derived = wire::derive_login_key(challenge->salt, challenge->kdf_params, "fuzz");
    if (!derived) std::abort();
    key = g_keys.emplace(challenge->salt, *derived).first;
  }
  const wire::Digest answer =
      wire::login_answer(key->second, challenge->device_nonce, hello.user, hello.client_nonce);
  if (!SendAll(fd, wire::encode_answer(answer))) return false;
  f = ReadFrame(fd);
  return f && f->first == wire::FrameType::LoginResult && wire::decode_login_result(f->second) &&
         wire::decode_login_result(f->second)->result == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The camera store keeps what was set: a fresh simulator now and then keeps memory bounded.
  if (!g_sim || ++g_inputs % 2000 == 0) {
    g_sim.reset();
    g_keys.clear();
    g_sim = fuzz::MakeFuzzSimulator();
  }
  const Door& door = kDoors[data[0] % std::size(kDoors)];
  const wire::Ports ports = wire::ports_for_base(fuzz::kFuzzPortBase);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::thread device([&] {
    g_sim->serve_stream(pair[0], door.address,
                        door.upgrade_port ? ports.camera_upgrade : ports.default_data_port);
    ::shutdown(pair[0], SHUT_RDWR);
  });
  const int client = pair[1];
  if (LogIn(client, door.service)) {
    // The rest of the input, then the end of the client's stream; the session ends with it.
    std::thread writer([&] {
      SendAll(client, wire::ByteView(data + 1, size - 1));
      ::shutdown(client, SHUT_WR);
    });
    while (auto f = ReadFrame(client)) {
    }
    ::shutdown(client, SHUT_RDWR);
    writer.join();
  } else {
    ::shutdown(client, SHUT_RDWR);
  }
  device.join();
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
