// Sockets with bounded waits: every blocking step takes a deadline and polls until it.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "vla/wire/bytes.h"
#include "vla/wire/scope.h"

namespace vla::netio {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// A point in time that every wait is bounded by.
class Deadline {
 public:
  explicit Deadline(Millis from_now) : at_(Clock::now() + from_now) {}
  explicit Deadline(Clock::time_point at) : at_(at) {}
  Clock::time_point at() const { return at_; }
  bool passed() const { return Clock::now() >= at_; }
  // Milliseconds left for poll(): 0 when passed, rounded up otherwise.
  int poll_ms() const;

 private:
  Clock::time_point at_;
};

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The settings of the environment (VLA_SEARCH_SCOPE, VLA_PORT_BASE), read now; nullopt if invalid.
std::optional<wire::NetSettings> current_settings();

// Where a scope sends: host-order IPv4 addresses, each once. Lan asks getifaddrs for the
// broadcast address of every interface that is up and not loopback.
std::vector<std::uint32_t> scope_destinations(const wire::SearchScope& scope);

sockaddr_in make_address(std::uint32_t host_order_ip, std::uint16_t port);

struct ReceivedDatagram {
  std::uint32_t source_ip = 0;  // host order
  std::uint16_t source_port = 0;
  wire::Bytes bytes;
  Clock::time_point received{};  // when it was read off the socket
};

// A UDP socket bound to 0.0.0.0:0 with SO_BROADCAST and a large receive buffer.
class UdpSocket {
 public:
  // receive_buffer: bytes asked for (SO_RCVBUFFORCE first, then SO_RCVBUF).
  static std::optional<UdpSocket> open(int receive_buffer = 8 * 1024 * 1024);

  bool send_to(std::uint32_t ip, std::uint16_t port, wire::ByteView bytes) const;
  // Waits up to the deadline for one datagram; truncated datagrams are dropped.
  std::optional<ReceivedDatagram> receive(const Deadline& deadline) const;
  int fd() const { return fd_.get(); }

 private:
  explicit UdpSocket(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// Reads a UDP socket on its own thread as fast as datagrams arrive and keeps them in a queue, so
// that a burst of thousands of replies is taken off the socket while the caller decodes.
class ReceiveDrain {
 public:
  explicit ReceiveDrain(const UdpSocket& socket);
  ~ReceiveDrain();
  ReceiveDrain(const ReceiveDrain&) = delete;
  ReceiveDrain& operator=(const ReceiveDrain&) = delete;

  // At most this many datagrams wait in the queue (far more than three probes of 5120 devices
  // bring); a flood beyond it is dropped.
  static constexpr std::size_t kMaxQueuedDatagrams = 1 << 17;

  // Moves every queued datagram into out (appending); waits up to the deadline when the queue is
  // empty. Returns the number moved.
  std::size_t take(std::vector<ReceivedDatagram>& out, const Deadline& deadline);
  // Ends the reading thread, then moves what it queued and what the socket still holds into out
  // (appending; from the socket at most kMaxQueuedDatagrams). Nothing is read after this.
  void finish(std::vector<ReceivedDatagram>& out);

 private:
  void run();
  void stop();

  int fd_;
  int wake_[2] = {-1, -1};  // pipe that wakes the thread to end it
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<ReceivedDatagram> queue_;
  std::thread thread_;
};

// A connected TCP socket (non-blocking underneath; every call waits at most until its deadline).
class TcpConnection {
 public:
  // Connects within timeout; nullopt on refusal, error or timeout.
  static std::optional<TcpConnection> connect(std::uint32_t ip, std::uint16_t port, Millis timeout);
  // An already connected stream socket (a socket pair in tests and fuzzing); made non-blocking.
  static TcpConnection adopt(Fd fd);

  // Writes all bytes or fails (error, peer gone, or no progress until the deadline).
  bool write_all(wire::ByteView bytes, const Deadline& deadline) const;
  bool write_all(std::span<const wire::ByteView> parts, const Deadline& deadline) const;
  // Writes all bytes; fails when the peer took no byte for `idle` (none could be written and none of
  // those already sent was acknowledged), when `give_up` passes, or when cancel turns true (checked
  // at least every 100 ms while waiting). A slow reader behind large socket buffers is not a stall:
  // the kernel reports room to write only once half of what is queued has gone, which at a slow
  // device's pace can take longer than `idle` while it reads steadily.
  bool write_all_idle(std::span<const wire::ByteView> parts, Millis idle, const std::atomic<bool>* cancel,
                      Clock::time_point give_up = Clock::time_point::max()) const;
  // Sends `header`, then `count` bytes of the file `file_fd` from `offset`, as one run of bytes. The
  // kernel moves the file's bytes from its page cache to the socket (sendfile), never through our
  // memory, and the header is held back (MSG_MORE) so that it leaves in the same segment as the
  // first of them. Where the file system cannot do that, the bytes are read and written instead.
  // Fails like write_all_idle; FileShort when the file ended before `count` bytes (it changed).
  enum class FileSend { Ok, NetworkFailure, FileShort };
  FileSend send_header_and_file(wire::ByteView header, int file_fd, std::uint64_t offset, std::size_t count,
                                Millis idle, const std::atomic<bool>* cancel,
                                Clock::time_point give_up = Clock::time_point::max()) const;
  // Bytes written to the socket that the peer has not acknowledged yet (SIOCOUTQ); -1 when unknown.
  long unacknowledged() const;
  // Reads exactly out.size() bytes or fails.
  bool read_exact(std::span<std::uint8_t> out, const Deadline& deadline) const;
  // Reads what is there without waiting; -1 when the peer closed or an error occurred.
  long read_available(std::span<std::uint8_t> out) const;
  // Waits until readable (or the deadline); false on timeout.
  bool wait_readable(const Deadline& deadline) const;
  void shutdown() const;
  int fd() const { return fd_.get(); }

 private:
  explicit TcpConnection(Fd fd) : fd_(std::move(fd)) {}
  template <typename WaitWritable>
  bool write_parts(std::span<const wire::ByteView> parts, WaitWritable wait,
                   std::size_t* left_out = nullptr) const;
  // True when fewer bytes are unacknowledged than at the last look (the peer took some); keeps the
  // new count in last_unacknowledged.
  bool peer_took_bytes(long& last_unacknowledged) const;
  Fd fd_;
};

// Parses "a.b.c.d" text from a C string bounded by max_len; nullopt for anything else.
std::optional<std::uint32_t> parse_ip_text(const char* text, std::size_t max_len = 16);

}  // namespace vla::netio
