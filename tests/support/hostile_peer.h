// Hosts on the segment that are not what they claim, for the tests that show what the libraries do
// against them. They live on loopback only (127.x.y.z) and speak the shared codec.
//
//   HostileDevice: a TCP listener on one address and port that plays a script on every connection
//   (an impostor that asks for a weak password hash, a device that chatters and never says how its
//   upgrade ended, ...).
//   HostileResponder: a UDP socket on a discovery port beside the simulator's (both receive the
//   broadcast probe) that answers each probe with whatever replies its script makes, from whatever
//   127.x.y.z address the script names.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vla/wire/wire.h"

namespace vla::test {

// The device's side of one accepted connection.
class HostileConnection {
 public:
  HostileConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // The next frame, or nothing when the peer closed, the timeout passed, the device stops or the
  // header is malformed.
  std::optional<std::pair<wire::FrameType, wire::Bytes>> read_frame(std::chrono::milliseconds timeout);
  bool send(wire::ByteView bytes);
  // True when the client has closed its end (or the device stops).
  bool peer_closed();
  bool stopping() const { return stopping_.load(); }

  // Plays the device side of a login honestly for this password (the key is derived with the
  // challenge's parameters): Hello, Challenge, Answer checked, LoginResult with the device's proof.
  // The Hello when the client proved the password; nothing otherwise.
  std::optional<wire::Hello> login(const std::string& password, wire::Service expected,
                                   wire::Bytes service_info = {});

 private:
  bool read_exact(std::uint8_t* out, std::size_t n, std::chrono::steady_clock::time_point until);

  int fd_;
  const std::atomic<bool>& stopping_;
};

class HostileDevice {
 public:
  using Script = std::function<void(HostileConnection&)>;

  // Listens on address:port (port 0: any free one) and runs the script for each connection on a
  // thread of its own. The address must be in 127.0.0.0/8.
  HostileDevice(std::uint32_t address, std::uint16_t port, Script script);
  ~HostileDevice();
  HostileDevice(const HostileDevice&) = delete;
  HostileDevice& operator=(const HostileDevice&) = delete;

  bool listening() const { return listen_fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void accept_loop();

  Script script_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> sessions_;
};

struct ForgedReply {
  std::uint32_t from;  // source address, 127.x.y.z
  wire::Bytes datagram;
  std::chrono::milliseconds delay{0};  // after the probe (the replies of one probe go in this order)
};

class HostileResponder {
 public:
  // Gets each probe's search id and datagram type; returns the replies to send (each after its delay).
  using Script = std::function<std::vector<ForgedReply>(std::uint32_t search_id, wire::DatagramType probe)>;

  // Binds 0.0.0.0:port beside the simulator (SO_REUSEADDR on both sockets: each receives the
  // broadcast probes).
  HostileResponder(std::uint16_t port, Script script);
  ~HostileResponder();
  HostileResponder(const HostileResponder&) = delete;
  HostileResponder& operator=(const HostileResponder&) = delete;

  bool bound() const { return fd_ >= 0; }
  int probes_seen() const { return probes_.load(); }
  int replies_sent() const { return sent_.load(); }

 private:
  void run();

  Script script_;
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> probes_{0};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

}  // namespace vla::test
