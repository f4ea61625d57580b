// One TCP session with a device: framing, login by challenge and keyed hash, and a write lock so
// that whole frames from several threads (an upgrade and a heartbeat) never interleave.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vla/netio/socket.h"
#include "vla/wire/frame.h"

namespace vla::netio {

// A lock that can be waited for with a bound (the shape of std::timed_mutex, built on a mutex and
// a condition variable so that thread checkers understand it).
class TimedLock {
 public:
  void lock() {
    std::unique_lock l(mutex_);
    free_.wait(l, [&] { return !held_; });
    held_ = true;
  }
  bool try_lock() {
    std::lock_guard l(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
  }
  bool try_lock_until(std::chrono::steady_clock::time_point at) {
    std::unique_lock l(mutex_);
    if (!free_.wait_until(l, at, [&] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  template <typename Rep, typename Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> d) {
    return try_lock_until(std::chrono::steady_clock::now() + d);
  }
  void unlock() {
    {
      std::lock_guard l(mutex_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
};

struct Frame {
  wire::FrameType type{};
  wire::Bytes payload;
};

enum class LoginStatus { Ok, Rejected, NetworkFailure };

struct LoginOutcome {
  LoginStatus status = LoginStatus::NetworkFailure;
  std::uint16_t result = 0;  // the device's result code when rejected
  std::uint32_t retry_after_ms = 0;
  wire::Bytes info;  // service info on success
};

class Session {
 public:
  // Connects within connect_timeout, trying `attempts` times; nullptr when no attempt succeeded.
  static std::unique_ptr<Session> connect(std::uint32_t ip, std::uint16_t port, Millis connect_timeout,
                                          int attempts = 1);

  // An already connected stream socket to a peer at `ip` (tests and fuzzing).
  static std::unique_ptr<Session> adopt(Fd fd, std::uint32_t ip);

  // How the login key is made from the password: wire::derive_login_key. Only the fuzzing of the
  // session's parsing hands in a cheap stand-in, so that it reaches the frames after the challenge
  // at speed; whatever is handed in is called only with parameters login_kdf_acceptable allows.
  using KeyDerivation = std::optional<wire::Digest> (*)(const wire::Salt&, const wire::KdfParams&,
                                                        std::string_view password);

  // Hello, Challenge, Answer, LoginResult. Services that need a login refuse a device that offers
  // the session without one, and a device that cannot prove it knows the key.
  LoginOutcome login(wire::Service service, std::string_view user, std::string_view password,
                     KeyDerivation derive = &wire::derive_login_key);

  // Sends a whole frame under the write lock.
  bool send(wire::ByteView frame, const Deadline& deadline);
  // Same, but gives up (returning `busy_result`) when the lock is not free within lock_wait: the
  // connection is busy with a long write, which keeps it alive anyway.
  bool send_if_free(wire::ByteView frame, Millis lock_wait, bool busy_result);
  // Sends parts of one frame, failing after `idle` without progress, at `give_up`, or on cancel.
  bool send_parts(std::span<const wire::ByteView> parts, Millis idle, const std::atomic<bool>* cancel,
                  Clock::time_point give_up = Clock::time_point::max());

  // Sends one frame of `type` whose payload is `length` bytes of the file `file_fd` from `offset`,
  // straight from the file to the socket (TcpConnection::send_header_and_file), under the write
  // lock. Anything but Ok leaves the session broken.
  TcpConnection::FileSend send_file_frame(wire::FrameType type, int file_fd, std::uint64_t offset,
                                          std::size_t length, Millis idle, const std::atomic<bool>* cancel,
                                          Clock::time_point give_up);

  // The next whole frame, waiting at most until the deadline. nullopt on timeout, on a closed
  // connection and on a malformed frame (after which the session is broken).
  std::optional<Frame> receive(const Deadline& deadline);
  // A frame already received or readable now, without waiting; sets broken() on errors.
  std::optional<Frame> poll_frame();

  bool broken() const { return broken_.load(); }
  void mark_broken();
  const TcpConnection& connection() const { return conn_; }
  std::uint32_t peer_ip() const { return peer_ip_; }

 private:
  Session(TcpConnection conn, std::uint32_t ip) : conn_(std::move(conn)), peer_ip_(ip) {}
  std::optional<Frame> parse_buffered();
  bool fill_once();

  TcpConnection conn_;
  std::uint32_t peer_ip_;
  TimedLock write_mutex_;
  std::mutex read_mutex_;  // one reader at a time
  wire::Bytes in_;         // received bytes not yet parsed
  std::atomic<bool> broken_{false};
};

// A timeout from a library argument in ms: 0 means the default, values are clamped.
Millis clamp_timeout(std::uint32_t value, Millis fallback, Millis min, Millis max);

// Reads an integer setting of the environment (for tests and demos), clamped; fallback if unset.
Millis env_millis(const char* name, Millis fallback, Millis min, Millis max);

}  // namespace vla::netio
