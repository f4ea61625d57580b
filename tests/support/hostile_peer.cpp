/*
 * Loopback-only test peers that speak the wire protocol. HostileConnection wraps one accepted TCP
 * socket with deadline-bounded reads and writes and the device side of the login handshake.
 * HostileDevice accepts connections and runs the script on one thread per connection.
 * HostileResponder answers UDP probes with scripted datagrams and sets the source address of each
 * reply. Every loop polls for at most 100 ms and rechecks its stop flag, so the destructors can
 * join their threads promptly.
 */
#include "hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vla::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Returns the time left in milliseconds, clamped to 0..100. Callers therefore recheck the stop
// flag and the deadline at least every 100 ms, and a passed deadline gives a non-blocking poll.
int poll_ms(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 100));
}

}  // namespace

// ---- one connection ------------------------------------------------------------------------------

bool HostileConnection::read_exact(std::uint8_t* out, std::size_t n, Clock::time_point until) {
  // Fails on stop, on the deadline, on an orderly close by the peer (recv returns 0) or on a hard
  // error. Poll timeouts, EINTR and EAGAIN just loop.
  std::size_t got = 0;
  while (got < n) {
    if (stopping() || Clock::now() >= until) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, poll_ms(until)) <= 0) continue;
    ssize_t r = ::recv(fd_, out + got, n - got, 0);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

std::optional<std::pair<wire::FrameType, wire::Bytes>> HostileConnection::read_frame(
    std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  std::uint8_t head[wire::kFrameHeaderSize];
  if (!read_exact(head, sizeof head, until)) return std::nullopt;
  auto h = wire::decode_frame_header(wire::ByteView(head, sizeof head));
  if (!h) return std::nullopt;
  wire::Bytes payload(h->length);
  // The payload gets 10 s beyond the header's deadline; the buffer is sized from the length
  // decoded from the header.
  if (!read_exact(payload.data(), payload.size(), until + 10s)) return std::nullopt;
  return std::make_pair(h->type, std::move(payload));
}

bool HostileConnection::send(wire::ByteView bytes) {
  std::size_t sent = 0;
  const auto until = Clock::now() + 10s;
  while (sent < bytes.size()) {
    if (stopping() || Clock::now() >= until) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, poll_ms(until)) <= 0) continue;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT
    // keeps a partial buffer from blocking past the 10 s bound.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool HostileConnection::peer_closed() {
  if (stopping()) return true;
  pollfd p{fd_, POLLRDHUP, 0};
  // A zero-timeout check; POLLRDHUP reports that the peer shut down its sending side. Stopping
  // also counts as closed, so scripts end.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The handshake is Hello (which must name the expected service), a Challenge with a fresh salt and
// nonce, then an Answer checked against the derived key. Success gets session 1, a device proof
// and service_info.
std::optional<wire::Hello> HostileConnection::login(const std::string& password, wire::Service expected,
                                                    wire::Bytes service_info) {
  auto f = read_frame(5s);
  if (!f || f->first != wire::FrameType::Hello) return std::nullopt;
  auto hello = wire::decode_hello(f->second);
  if (!hello || hello->service != expected) return std::nullopt;
  wire::Challenge ch;
  // CameraUpgrade skips authentication, and login returns right after the challenge.
  ch.auth_required = expected != wire::Service::CameraUpgrade;
  wire::random_bytes(ch.salt);
  wire::random_bytes(ch.device_nonce);
  if (!send(wire::encode_challenge(ch))) return std::nullopt;
  if (!ch.auth_required) return hello;
  auto key = wire::derive_login_key(ch.salt, ch.kdf_params, password);
  f = read_frame(10s);
  if (!key || !f || f->first != wire::FrameType::Answer) return std::nullopt;
  auto answer = wire::decode_answer(f->second);
  wire::LoginResult result;
  if (!answer || !wire::digests_equal(
                     *answer, wire::login_answer(*key, ch.device_nonce, hello->user, hello->client_nonce))) {
    // The rejection is sent without checking the result, because login fails either way.
    result.result = static_cast<std::uint16_t>(wire::Result::BadCredentials);
    send(wire::encode_login_result(result));
    return std::nullopt;
  }
  result.session_id = 1;
  result.proof = wire::device_proof(*key, hello->client_nonce, ch.device_nonce);
  result.info = std::move(service_info);
  if (!send(wire::encode_login_result(result))) return std::nullopt;
  return hello;
}

// ---- the TCP device ------------------------------------------------------------------------------

HostileDevice::HostileDevice(std::uint32_t address, std::uint16_t port, Script script)
    : script_(std::move(script)) {
  if ((address >> 24) != 127) return;  // loopback only
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  socklen_t len = sizeof a;
  // getsockname reads the bound port back, so port 0 yields the kernel's chosen port in port_.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return;
  }
  listen_fd_ = fd;
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HostileDevice::~HostileDevice() {
  // The acceptor is joined before the sessions are taken, so no session can be added after the
  // swap. The sessions are joined outside the lock.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> sessions;
  {
    std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
  for (auto& t : sessions) t.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void HostileDevice::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    ++connections_;
    std::lock_guard lock(mutex_);
    // Each session thread owns the descriptor c and closes it once the script returns.
    sessions_.emplace_back([this, c] {
      HostileConnection connection(c, stopping_);
      script_(connection);
      ::close(c);
    });
  }
}

// ---- the UDP responder ---------------------------------------------------------------------------

HostileResponder::HostileResponder(std::uint16_t port, Script script) : script_(std::move(script)) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The send buffer is 8 MiB (8 << 20). SO_SNDBUFFORCE needs privilege; the SO_SNDBUF fallback is
  // capped at the system maximum.
  int one = 1, buffer = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // Binding to INADDR_ANY lets broadcast probes arrive as well as unicast ones.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  thread_ = std::thread([this] { run(); });
}

HostileResponder::~HostileResponder() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void HostileResponder::run() {
  std::uint8_t buffer[wire::kDatagramBufferSize];
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in src{};
    socklen_t len = sizeof src;
    ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &len);
    if (n <= 0) continue;
    auto d = wire::decode_datagram(wire::ByteView(buffer, static_cast<std::size_t>(n)));
    // Only DecProbe and KorProbe datagrams are answered, and only when they come from loopback
    // senders.
    if (!d || (d->type != wire::DatagramType::DecProbe && d->type != wire::DatagramType::KorProbe)) continue;
    if ((ntohl(src.sin_addr.s_addr) >> 24) != 127) continue;  // loopback only
    ++probes_;
    const auto probed = Clock::now();
    for (const auto& reply : script_(d->id, d->type)) {
      if ((reply.from >> 24) != 127) continue;
      while (!stopping_ && Clock::now() < probed + reply.delay) std::this_thread::sleep_for(5ms);
      iovec iov{const_cast<std::uint8_t*>(reply.datagram.data()), reply.datagram.size()};
      char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
      msghdr msg{};
      msg.msg_name = &src;
      msg.msg_namelen = sizeof src;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      // Setting ipi_spec_dst makes each reply leave from reply.from, so one socket can answer as
      // several 127.x devices.
      info.ipi_spec_dst.s_addr = htonl(reply.from);
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
      // sent_ counts only datagrams the kernel accepted.
      if (::sendmsg(fd_, &msg, 0) > 0) ++sent_;
    }
  }
}

}  // namespace vla::test
