/*
 * Wraps a TcpConnection in framed messages and a login handshake. Writers take write_mutex_ and
 * readers take read_mutex_, so one send and one receive can run at the same time from different
 * threads. Incoming bytes pile up in in_ until a whole frame (header plus its length) can be cut
 * off the front. A failed write, a malformed header, a closed peer or a failed login step marks
 * the session broken, and every later send then fails. login must run Hello, Challenge, Answer and
 * LoginResult in that order.
 */
#include "vla/netio/session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vla/wire/crypto.h"
#include "vla/wire/protocol.h"

namespace vla::netio {

std::unique_ptr<Session> Session::connect(std::uint32_t ip, std::uint16_t port, Millis connect_timeout,
                                          int attempts) {
  // Attempts below 1 still make one try. Each try gets the full connect_timeout and there is no
  // pause between tries, so the worst case is attempts times the timeout.
  for (int i = 0; i < std::max(1, attempts); ++i) {
    if (auto conn = TcpConnection::connect(ip, port, connect_timeout))
      return std::unique_ptr<Session>(new Session(std::move(*conn), ip));
  }
  return nullptr;
}

std::unique_ptr<Session> Session::adopt(Fd fd, std::uint32_t ip) {
  return std::unique_ptr<Session>(new Session(TcpConnection::adopt(std::move(fd)), ip));
}

// The descriptor stays open and owned by conn_. Shutting down both directions makes calls blocked
// on it, and later calls, end instead of waiting.
void Session::mark_broken() {
  broken_ = true;
  conn_.shutdown();
}

bool Session::send(wire::ByteView frame, const Deadline& deadline) {
  if (broken_) return false;
  std::unique_lock lock(write_mutex_, std::defer_lock);
  // Time spent waiting for another writer comes out of the same deadline as the write itself.
  if (!lock.try_lock_until(deadline.at())) return false;
  if (!conn_.write_all(frame, deadline)) {
    mark_broken();
    return false;
  }
  return true;
}

bool Session::send_if_free(wire::ByteView frame, Millis lock_wait, bool busy_result) {
  if (broken_) return false;
  std::unique_lock lock(write_mutex_, std::defer_lock);
  // When another writer holds the lock past lock_wait, nothing is sent and the caller's
  // busy_result is returned. The caller decides whether "busy" counts as success. Once the lock is
  // taken, the write gets kUpgradeStallMs.
  if (!lock.try_lock_for(lock_wait)) return busy_result;
  if (!conn_.write_all(frame, Deadline(Millis(wire::kUpgradeStallMs)))) {
    mark_broken();
    return false;
  }
  return true;
}

bool Session::send_parts(std::span<const wire::ByteView> parts, Millis idle, const std::atomic<bool>* cancel,
                         Clock::time_point give_up) {
  if (broken_) return false;
  // Unlike send, this waits for the lock without a time limit.
  std::lock_guard lock(write_mutex_);
  if (!conn_.write_all_idle(parts, idle, cancel, give_up)) {
    mark_broken();
    return false;
  }
  return true;
}

TcpConnection::FileSend Session::send_file_frame(wire::FrameType type, int file_fd, std::uint64_t offset,
                                                 std::size_t length, Millis idle,
                                                 const std::atomic<bool>* cancel, Clock::time_point give_up) {
  if (broken_) return TcpConnection::FileSend::NetworkFailure;
  std::lock_guard lock(write_mutex_);
  const auto header = wire::encode_frame_header(type, static_cast<std::uint32_t>(length));
  const auto result = conn_.send_header_and_file(header, file_fd, offset, length, idle, cancel, give_up);
  // FileShort breaks the session too: the header already announced length bytes and fewer
  // followed, so the framing of the stream is lost.
  if (result != TcpConnection::FileSend::Ok) mark_broken();
  return result;
}

std::optional<Frame> Session::parse_buffered() {
  // Callers hold read_mutex_. nullopt means either "not complete yet" or a bad header, and only a
  // bad header sets broken_.
  if (in_.size() < wire::kFrameHeaderSize) return std::nullopt;
  auto header = wire::decode_frame_header(wire::ByteView(in_.data(), wire::kFrameHeaderSize));
  if (!header) {
    mark_broken();
    return std::nullopt;
  }
  // A header announcing 10 bytes makes whole equal to kFrameHeaderSize + 10. Nothing is returned
  // until that many bytes are buffered.
  std::size_t whole = wire::kFrameHeaderSize + header->length;
  if (in_.size() < whole) return std::nullopt;
  Frame f;
  f.type = header->type;
  f.payload.assign(in_.begin() + wire::kFrameHeaderSize, in_.begin() + static_cast<std::ptrdiff_t>(whole));
  // Bytes of a following frame stay at the front of in_ for the next call.
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(whole));
  return f;
}

// Reads what the socket holds now into the buffer; false when the peer closed or failed.
bool Session::fill_once() {
  std::uint8_t chunk[16384];
  // read_available returns 0 when nothing is waiting. That appends nothing and still counts as
  // success.
  long n = conn_.read_available(chunk);
  if (n < 0) return false;
  in_.insert(in_.end(), chunk, chunk + n);
  return true;
}

std::optional<Frame> Session::poll_frame() {
  std::lock_guard lock(read_mutex_);
  // Frames already buffered are delivered even after the session broke, so one that arrived before
  // a failure is not lost.
  if (auto f = parse_buffered()) return f;
  if (broken_) return std::nullopt;
  if (!fill_once()) {
    if (auto f = parse_buffered()) return f;
    mark_broken();
    return std::nullopt;
  }
  return parse_buffered();
}

std::optional<Frame> Session::receive(const Deadline& deadline) {
  std::lock_guard lock(read_mutex_);
  while (true) {
    if (auto f = parse_buffered()) return f;
    if (broken_) return std::nullopt;
    // A timeout returns nullopt without marking the session broken, so it can still be used
    // afterwards.
    if (!conn_.wait_readable(deadline)) return std::nullopt;
    if (!fill_once()) {
      if (auto f = parse_buffered()) return f;
      mark_broken();
      return std::nullopt;
    }
  }
}

LoginOutcome Session::login(wire::Service service, std::string_view user, std::string_view password,
                            KeyDerivation derive) {
  LoginOutcome out;
  // A user name that is too long is refused before anything is sent, and the session is not
  // broken.
  if (user.size() > wire::kMaxUserName) {
    out.status = LoginStatus::Rejected;
    out.result = static_cast<std::uint16_t>(wire::Result::BadRequest);
    return out;
  }
  wire::Hello hello;
  hello.service = service;
  hello.user = std::string(user);
  // On this and the other early returns, out keeps its default status.
  if (!wire::random_bytes(hello.client_nonce)) return out;
  const Millis reply_timeout(wire::kLoginReplyTimeoutMs);
  // Each step below gets its own fresh kLoginReplyTimeoutMs deadline, so the whole login can take
  // several times that long.
  if (!send(wire::encode_hello(hello), Deadline(reply_timeout))) return out;

  auto frame = receive(Deadline(reply_timeout));
  if (!frame || frame->type != wire::FrameType::Challenge) {
    mark_broken();
    return out;
  }
  auto challenge = wire::decode_challenge(frame->payload);
  if (!challenge) {
    mark_broken();
    return out;
  }
  if (challenge->result != 0) {
    out.status = LoginStatus::Rejected;
    out.result = challenge->result;
    mark_broken();
    return out;
  }
  // Only CameraUpgrade may be entered without a login.
  const bool login_optional = service == wire::Service::CameraUpgrade;
  if (!challenge->auth_required) {
    if (!login_optional) {  // a device that waives the login of a logged-in service is not trusted
      out.status = LoginStatus::Rejected;
      out.result = static_cast<std::uint16_t>(wire::Result::BadRequest);
      mark_broken();
      return out;
    }
    out.status = LoginStatus::Ok;
    return out;
  }

  // A device that asks for a weaker password hash than every account has (or an absurdly costly
  // one) is not answered: an impostor must not learn anything cheaper to guess from than a real
  // device's challenge gives.
  std::optional<wire::Digest> derived;
  // derive is not called at all for unacceptable parameters. The empty result then takes the
  // BadRequest path below.
  if (wire::login_kdf_acceptable(challenge->kdf_params))
    derived = derive(challenge->salt, challenge->kdf_params, password);
  if (!derived) {
    out.status = LoginStatus::Rejected;
    out.result = static_cast<std::uint16_t>(wire::Result::BadRequest);
    mark_broken();
    return out;
  }
  wire::Digest key = *derived;
  // The derived key, the key and the answer are each wiped as soon as they have been used.
  OPENSSL_cleanse(derived->data(), derived->size());
  wire::Digest answer = wire::login_answer(key, challenge->device_nonce, hello.user, hello.client_nonce);
  // The expected proof is computed while the key is still available and is checked only after
  // LoginResult arrives.
  wire::Digest expected_proof = wire::device_proof(key, hello.client_nonce, challenge->device_nonce);
  OPENSSL_cleanse(key.data(), key.size());
  bool sent = send(wire::encode_answer(answer), Deadline(reply_timeout));
  OPENSSL_cleanse(answer.data(), answer.size());
  if (!sent) return out;

  // The device may delay a wrong answer (up to 2 s) before it says so.
  frame = receive(Deadline(reply_timeout));
  if (!frame || frame->type != wire::FrameType::LoginResult) {
    mark_broken();
    return out;
  }
  auto result = wire::decode_login_result(frame->payload);
  if (!result) {
    mark_broken();
    return out;
  }
  if (result->result != 0) {
    out.status = LoginStatus::Rejected;
    out.result = result->result;
    // The device's back-off hint is passed on to the caller unchanged.
    out.retry_after_ms = result->retry_after_ms;
    mark_broken();
    return out;
  }
  // Even a result of 0 is refused when the proof does not match. A peer that accepts without
  // knowing the key ends as BadCredentials.
  if (!wire::digests_equal(result->proof, expected_proof)) {
    out.status = LoginStatus::Rejected;
    out.result = static_cast<std::uint16_t>(wire::Result::BadCredentials);
    mark_broken();
    return out;
  }
  out.status = LoginStatus::Ok;
  out.info = std::move(result->info);
  return out;
}

Millis clamp_timeout(std::uint32_t value, Millis fallback, Millis min, Millis max) {
  // 0 means "not set" and gives the fallback. Any other value is clamped: 50 with a min of 100
  // gives 100.
  if (value == 0) return fallback;
  return std::clamp(Millis(value), min, max);
}

Millis env_millis(const char* name, Millis fallback, Millis min, Millis max) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // Trailing text such as "250ms" gives the fallback. A negative number such as "-5" parses and is
  // clamped up to min.
  if (end == text || *end != '\0') return fallback;
  return std::clamp(Millis(v), min, max);
}

}  // namespace vla::netio
