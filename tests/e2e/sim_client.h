// A minimal raw client of the simulator for its own end-to-end tests: probes, setting requests and
// session frames built with the wire codec, over loopback only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vla/wire/wire.h"

namespace simtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vla::wire::Bytes;
using vla::wire::ByteView;

// One received datagram, with the sender's IPv4 address in host byte order (collect applies
// ntohl).
struct Reply {
  std::uint32_t from;
  Bytes bytes;
};

class UdpClient {
 public:
  UdpClient() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // 8 << 20 is 8 MiB of receive buffer, so a burst of device replies can queue while collect has
    // not yet read them.
    int one = 1, buf = 8 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buf, sizeof buf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~UdpClient() { ::close(fd_); }

  // Only loopback destinations: these tests never leave the machine.
  void send(std::uint32_t to, std::uint16_t port, ByteView bytes) {
    if ((to >> 24) != 127) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(to);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

  // Everything that arrives until `quiet` passes without a datagram (bounded by `limit`).
  std::vector<Reply> collect(std::chrono::milliseconds quiet, std::chrono::milliseconds limit = 5000ms) {
    // Ends after the first poll that waits a full quiet period with no datagram. limit is checked
    // only between datagrams, so the whole call can run up to one quiet period past it.
    std::vector<Reply> out;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
      // A datagram longer than 2048 bytes is cut to that size.
      std::uint8_t buf[2048];
      sockaddr_in src{};
      socklen_t len = sizeof src;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
      if (n < 0) break;
      out.push_back(Reply{ntohl(src.sin_addr.s_addr), Bytes(buf, buf + n)});
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// Blocking TCP client for frame sessions. The 10 s send and receive timeouts turn a silent device
// into a failed read instead of a hang.
class TcpClient {
 public:
  TcpClient(std::uint32_t address, std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Connects only to 127.x addresses. Otherwise connected() is false and no connection is
    // attempted.
    connected_ = (address >> 24) == 127 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TcpClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Loops over partial sends. MSG_NOSIGNAL makes a closed peer return an error instead of raising
  // SIGPIPE.
  bool send(ByteView bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next frame; nullopt when the connection closed, timed out or sent a malformed header.
  std::optional<std::pair<vla::wire::FrameType, Bytes>> read_frame() {
    // Reads the fixed-size header first, then exactly the payload length the header declares.
    std::uint8_t head[vla::wire::kFrameHeaderSize];
    if (!read_exact(head, sizeof head)) return std::nullopt;
    auto h = vla::wire::decode_frame_header(ByteView(head, sizeof head));
    if (!h) return std::nullopt;
    Bytes payload(h->length);
    if (!read_exact(payload.data(), payload.size())) return std::nullopt;
    return std::make_pair(h->type, std::move(payload));
  }

  // Reads frames until one of the type arrives (skipping others, e.g. progress).
  std::optional<Bytes> read_until(vla::wire::FrameType type) {
    // Frames of other types, such as progress, are read and discarded. It stops at the first match
    // or when a read fails.
    while (auto f = read_frame())
      if (f->first == type) return f->second;
    return std::nullopt;
  }

  // Hello, challenge, answer; the login result.
  std::optional<vla::wire::LoginResult> login(vla::wire::Service service, const std::string& user,
                                              const std::string& password, Bytes* answer_out = nullptr,
                                              const Bytes* replay = nullptr) {
    using namespace vla::wire;
    // A fresh random client nonce for each login. It goes into the answer below, so an answer is
    // tied to this exchange.
    Hello hello{service, {}, user};
    random_bytes(hello.client_nonce);
    if (!send(encode_hello(hello))) return std::nullopt;
    auto f = read_frame();
    if (!f || f->first != FrameType::Challenge) return std::nullopt;
    auto ch = decode_challenge(f->second);
    if (!ch || ch->result != 0) return std::nullopt;
    // A device that needs no login gets a default LoginResult, and no answer is sent.
    if (!ch->auth_required) return LoginResult{};
    // The key comes from the device's salt and KDF parameters plus the password. Only the answer
    // built from it, the device nonce, the user and the client nonce is sent, never the password.
    auto key = derive_login_key(ch->salt, ch->kdf_params, password);
    if (!key) return std::nullopt;
    Digest answer = login_answer(*key, ch->device_nonce, user, hello.client_nonce);
    // With replay, a previously captured answer frame goes out in place of this exchange's answer.
    // It was built from another exchange's nonces.
    Bytes frame = replay != nullptr ? *replay : encode_answer(answer);
    // answer_out receives exactly the frame that was sent, so a later test can replay it.
    if (answer_out != nullptr) *answer_out = frame;
    if (!send(frame)) return std::nullopt;
    f = read_frame();
    if (!f || f->first != FrameType::LoginResult) return std::nullopt;
    return decode_login_result(f->second);
  }

 private:
  // Loops recv until n bytes arrive. It returns false on close, on error, or when the 10 s receive
  // timeout expires.
  bool read_exact(std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd_, out + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
};

// Dereferences the parse result without checking it, so only valid literal addresses may be
// passed.
inline std::uint32_t ip(const char* text) {
  return *vla::wire::parse_ipv4(text);
}

}  // namespace simtest
