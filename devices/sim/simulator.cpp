/*
 * Plays a set of network devices on loopback or namespace addresses, each reachable by its own
 * address and ports. UDP datagrams go from udp_loop through handle_datagram to handle_probe, whose
 * answers are queued with a random delay and sent by scheduler_loop, or to handle_setting, which
 * changes a device and acknowledges at once; send_from sets each reply's source to the device's
 * address. accept_loop hands each TCP connection to its own detached thread, where a Session picks
 * the device by the local address the client dialled, logs in and serves frames. mu_ guards every
 * device and the address map; a reboot bumps the device's epoch, which ends its open sessions.
 * start must come before any traffic, and stop (also run by the destructor) joins the threads
 * before any socket is closed.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "camera_store.h"
#include "dvr_net_sdk.h"
#include "kornetsdk.h"
#include "vl_records.h"
#include "vla/onvif/discovery.h"

namespace vla::sim {

using namespace std::chrono_literals;
using wire::Bytes;
using wire::ByteView;

namespace {

// Every wait is cut into slices of at most this many milliseconds, so loops notice a stop request
// or a device's reboot within about a fifth of a second.
constexpr int kPollSliceMs = 200;
// A device reports its upgrade progress when the percentage changes, but no more often than this:
// a person reads a percentage no faster, and on a fast link a frame per percent costs both ends
// a small send and its processing a hundred times per image.
constexpr auto kProgressInterval = 20ms;
constexpr std::size_t kRememberedRequests = 1024;  // setting requests kept for the duplicate window

// Declared here because stop uses it before its definition further down.
void send_from(int fd, std::uint32_t from, std::uint32_t to, std::uint16_t to_port, ByteView bytes);

std::string ip_text(std::uint32_t a) {
  return wire::format_ipv4(a);
}

// Used only to name the service in event lines; "?" covers a value outside the enumerators.
const char* service_name(wire::Service s) {
  switch (s) {
    case wire::Service::Decoder:
      return "decoder";
    case wire::Service::Recorder:
      return "recorder";
    case wire::Service::CameraUpgrade:
      return "camera-upgrade";
    case wire::Service::CameraNet:
      return "camera-net";
  }
  return "?";
}

// Which services a device of this family answers a Hello for. ONVIF-only devices serve none of
// them, so any Hello to one is refused; a camera serves two, and run also ties CameraUpgrade to
// the camera upgrade port.
bool family_offers(Family f, wire::Service s) {
  switch (f) {
    case Family::Decoder:
      return s == wire::Service::Decoder;
    case Family::Recorder:
      return s == wire::Service::Recorder;
    case Family::Camera:
      return s == wire::Service::CameraUpgrade || s == wire::Service::CameraNet;
    case Family::Onvif:
      return false;
  }
  return false;
}

}  // namespace

// Host-order IPv4 addresses of every interface in this network namespace. When getifaddrs fails
// the list is empty, so every address outside the loopback range then counts as not configured.
std::vector<std::uint32_t> local_addresses() {
  std::vector<std::uint32_t> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in a;
    std::memcpy(&a, it->ifa_addr, sizeof a);
    out.push_back(ntohl(a.sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return out;
}

std::string check_device_addresses(const SimConfig& cfg) {
  std::vector<std::uint32_t> local;
  bool read = false;
  for (const auto& d : cfg.devices) {
    // Loopback devices need no interface; the interface list is read at most once, and only when
    // some device lies outside that range.
    if ((d.address >> 24) == 127) continue;
    if (!read) local = local_addresses(), read = true;
    if (std::find(local.begin(), local.end(), d.address) == local.end())
      return "device address " + ip_text(d.address) +
             " is not configured on any interface of this network namespace (add it first, e.g. "
             "ip addr add " +
             ip_text(d.address) + "/24 dev eth0)";
  }
  return {};
}

std::string Device::reported_ip() const {
  return spec.faults.zero_address ? "0.0.0.0" : ip_text(address);
}

// ------------------------------------------------------------------------------------------------
// One TCP connection: buffered, bounded reads and writes.

class Session {
 public:
  // The receive buffer is left uninitialised: only what a read has put there is ever looked at, and
  // a session that only logs in touches a page or two of it, not the whole megabyte.
  Session(Simulator& sim, int fd) : sim_(sim), fd_(fd), buf_(new std::uint8_t[kBufferSize]) {}

  // Serves the connection as one accepted at local_addr:local_port (which picks the device).
  void run(std::uint32_t local_addr, std::uint16_t local_port);

 private:
  // Closed covers an orderly close, a socket error, a malformed frame header, a stop request and a
  // reboot of the device; Timeout means only that the deadline passed with nothing read.
  enum class Read { Ok, Closed, Timeout };

  // False once the simulator stops or the device's epoch has moved since the session began; before
  // run has chosen a device any session counts as alive.
  bool alive() const;
  // Reads whatever the socket has into the buffer's free space (waiting up to the timeout for the
  // first byte).
  Read fill(int timeout_ms);
  // Copies n bytes out of the buffer, refilling it as needed; the timeout bounds the whole read,
  // not each piece.
  Read read_exact(std::uint8_t* out, std::size_t n, int timeout_ms);
  // A header that does not decode is reported as Closed, so the caller ends the connection instead
  // of trying to resynchronise.
  Read read_frame_header(wire::FrameHeader& h, int timeout_ms);
  Read read_frame(wire::FrameHeader& h, Bytes& payload, int timeout_ms);
  // Hands the next n bytes to use(pointer, count) where they lie in the receive buffer.
  template <typename Use>
  Read consume(std::size_t n, int timeout_ms, Use use);
  bool send(ByteView bytes);
  void abort_connection();
  // True only when the session may go on to serve frames: after a good answer, or after the
  // challenge on a CameraUpgrade session.
  bool login(const wire::Hello& hello);
  void upgrade(ByteView header_bytes);
  void kornet(const wire::KnRequest& rq);
  Bytes service_info(wire::Service s);
  void sleep_bounded(std::chrono::milliseconds d);

  Simulator& sim_;
  int fd_;
  // Points at a device owned through a unique_ptr in the simulator, so the address stays valid
  // while the device moves; chosen in run under mu_.
  Device* dev_ = nullptr;
  bool logged_in_ = false;  // counted in dev_->sessions until the connection ends
  // The device's epoch when the session began; alive compares it to the current one.
  std::uint64_t epoch_ = 0;
  // The device's address as text at connect time, used in event lines even if a later set-ip moves
  // the device.
  std::string ip_;
  static constexpr std::size_t kBufferSize = 1u << 20;
  std::unique_ptr<std::uint8_t[]> buf_;
  // The unread bytes are buf_[beg_, end_); both return to zero whenever the buffer empties.
  std::size_t beg_ = 0, end_ = 0;
};

bool Session::alive() const {
  if (sim_.stopping_) return false;
  std::lock_guard lock(sim_.mu_);
  return dev_ == nullptr || dev_->epoch == epoch_;
}

// Sleeps in steps of at most 50 ms so that a stop request cuts the sleep short; a reboot of the
// device does not.
void Session::sleep_bounded(std::chrono::milliseconds d) {
  auto until = Clock::now() + d;
  while (Clock::now() < until && !sim_.stopping_)
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), 50ms));
}

Session::Read Session::fill(int timeout_ms) {
  // An empty buffer starts over at its beginning, so the next read gets the full megabyte of free
  // space.
  if (beg_ == end_) beg_ = end_ = 0;
  if (end_ == kBufferSize) {
    std::memmove(buf_.get(), buf_.get() + beg_, end_ - beg_);
    end_ -= beg_;
    beg_ = 0;
  }
  // One read takes all the socket holds, up to the buffer's free space. No SO_RCVLOWAT: Linux
  // clamps the receive window to the low-water mark, so the sender could never have more than that
  // in flight and both ends would wake more often, not less (measured: more CPU per byte).
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The bytes are usually there already: read first, wait only when there is nothing.
  bool wait = false;
  // The first pass reads without waiting; only EAGAIN sets wait, after which each pass polls for
  // at most one slice and rechecks alive and the deadline.
  while (true) {
    if (!alive()) return Read::Closed;
    if (wait) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::Timeout;
      pollfd p{fd_, POLLIN, 0};
      // The poll waits for the time left or one slice, whichever is shorter, so a reboot or stop
      // is noticed between slices.
      int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
      if (r < 0 && errno != EINTR) return Read::Closed;
      // A slice that ended without data, or an interrupted poll, goes round again to recheck alive
      // and the deadline.
      if (r <= 0) continue;
    }
    ssize_t n = ::recv(fd_, buf_.get() + end_, kBufferSize - end_, MSG_DONTWAIT);
    // recv returns zero only when the peer has closed its side.
    if (n == 0) return Read::Closed;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) wait = true;
      // EINTR retries at once without waiting; EAGAIN retries after a poll; any other error ends
      // the connection.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Read::Closed;
    }
    // Every byte received is copied to the record file before it is parsed, malformed frames
    // included.
    sim_.record(buf_.get() + end_, static_cast<std::size_t>(n));
    end_ += static_cast<std::size_t>(n);
    return Read::Ok;
  }
}

Session::Read Session::read_exact(std::uint8_t* out, std::size_t n, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t got = 0;
  while (got < n) {
    if (beg_ == end_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::Timeout;
      Read r = fill(static_cast<int>(left));
      if (r != Read::Ok) return r;
    }
    // Example: with 32 bytes wanted and 10 buffered, 10 are copied now and the other 22 after the
    // next fill.
    std::size_t take = std::min(n - got, end_ - beg_);
    std::memcpy(out + got, buf_.get() + beg_, take);
    beg_ += take;
    got += take;
  }
  return Read::Ok;
}

Session::Read Session::read_frame_header(wire::FrameHeader& h, int timeout_ms) {
  std::uint8_t head[wire::kFrameHeaderSize];
  Read r = read_exact(head, sizeof head, timeout_ms);
  if (r != Read::Ok) return r;
  auto header = wire::decode_frame_header(ByteView(head, sizeof head));
  if (!header) return Read::Closed;  // malformed: end the connection
  h = *header;
  return Read::Ok;
}

Session::Read Session::read_frame(wire::FrameHeader& h, Bytes& payload, int timeout_ms) {
  Read r = read_frame_header(h, timeout_ms);
  if (r != Read::Ok) return r;
  // The payload's size follows the header's length field, and the payload has its own stall bound
  // instead of the caller's timeout.
  payload.resize(h.length);
  // Once a frame has begun, its payload must follow within the stall bound.
  return read_exact(payload.data(), h.length, wire::kUpgradeStallMs);
}

// Piece by piece as they arrive, without copying them anywhere first.
template <typename Use>
Session::Read Session::consume(std::size_t n, int timeout_ms, Use use) {
  // One deadline covers all n bytes. use may be called several times, once per contiguous piece;
  // each pointer is only good during that call, since the next fill reuses the buffer. Example:
  // 100000 bytes arriving in three reads mean three calls.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (n > 0) {
    if (beg_ == end_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::Timeout;
      Read r = fill(static_cast<int>(left));
      if (r != Read::Ok) return r;
    }
    std::size_t take = std::min(n, end_ - beg_);
    use(buf_.get() + beg_, take);
    beg_ += take;
    n -= take;
  }
  return Read::Ok;
}

bool Session::send(ByteView bytes) {
  std::size_t sent = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(wire::kUpgradeStallMs);
  while (sent < bytes.size()) {
    // The deadline runs from the start of the whole send, so a peer that stops reading makes send
    // return false after kUpgradeStallMs.
    if (sim_.stopping_ || Clock::now() > deadline) return false;
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, kPollSliceMs);
    if (r <= 0) continue;
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void Session::abort_connection() {
  // A zero linger makes the later close in serve_connection send a reset instead of a normal
  // close; the socket itself is not closed here.
  linger l{1, 0};  // reset, like a device that lost power
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// The info block carried in a successful login result: fixed structures zeroed and filled for
// Recorder and CameraNet, the discovery reply without its datagram header for Decoder, and nothing
// for CameraUpgrade. Serial numbers follow the index, so device 5 reports SN100005 or KSN100005.
Bytes Session::service_info(wire::Service s) {
  std::lock_guard lock(sim_.mu_);
  const Device& d = *dev_;
  wire::ByteWriter w;
  if (s == wire::Service::Recorder) {
    NET_SDK_DEVICEINFO info;
    std::memset(&info, 0, sizeof info);
    info.device_id = static_cast<std::uint32_t>(d.index + 1);
    info.kind = d.spec.kind;
    info.model_code = d.spec.model_code;
    info.channel_count = d.spec.channels;
    info.data_port = d.data_port;
    wire::set_field(info.name, d.spec.name);
    wire::set_field(info.mac, d.mac);
    wire::set_field(info.firmware_version, d.version);
    wire::set_field(info.hardware_version, "HW1.0");
    wire::set_field(info.serial_number, "SN" + std::to_string(100000 + d.index));
    w.raw(&info, sizeof info);
  } else if (s == wire::Service::CameraNet) {
    KorNetDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    wire::set_field(info.serial_number, "KSN" + std::to_string(100000 + d.index));
    wire::set_field(info.model, d.spec.dev_type);
    wire::set_field(info.firmware_version, d.version);
    info.channel_count = d.spec.channels;
    info.alarm_in_count = 2;
    info.alarm_out_count = 1;
    w.raw(&info, sizeof info);
  } else if (s == wire::Service::Decoder) {
    // Search id 0: only the device fields after the datagram header are kept.
    Bytes reply = sim_.dec_reply_bytes(d, 0);
    w.bytes(ByteView(reply).subspan(wire::kDatagramHeaderSize));
  }
  return w.take();
}

// Looks the user up under mu_, sends a challenge with a fresh device nonce, and for every service
// but CameraUpgrade reads one Answer frame, checks it and sends the login result. Failures count
// towards a lockout and delay the reply.
bool Session::login(const wire::Hello& hello) {
  wire::Challenge ch;
  std::optional<wire::Digest> key;
  std::string password;
  bool wrong_password = false;
  bool unknown_user = false;
  {
    std::lock_guard lock(sim_.mu_);
    if (const Account* account = find_account(*dev_, hello.user)) {
      ch.salt = account->salt;
      ch.kdf_params = account->kdf;
      key = account->key;
      // The scenario password is kept only while the account has no key yet, for the derivation
      // below.
      if (!key) password = dev_->spec.password;
    } else {
      // An unknown name gets a salt of its own that stays the same, so the challenge does not
      // tell which names exist; no answer can match.
      wire::Sha256 h;
      // The per-device random secret keeps an unknown name's salt the same across attempts on one
      // device, while it differs between devices.
      h.update(dev_->unknown_user_secret.data(), dev_->unknown_user_secret.size());
      h.update(hello.user.data(), hello.user.size());
      const wire::Digest d = h.finish();
      std::copy_n(d.begin(), ch.salt.size(), ch.salt.begin());
      unknown_user = true;
    }
    // Taken under the lock with the account, so the check after the answer does not look the
    // device up again.
    wrong_password = unknown_user || dev_->spec.faults.wrong_password;
  }
  // CameraUpgrade sessions get a challenge without authentication, and login returns true right
  // after sending it, without reading an answer.
  ch.auth_required = hello.service != wire::Service::CameraUpgrade;
  if (!wire::random_bytes(ch.device_nonce)) return false;
  if (!send(wire::encode_challenge(ch))) return false;
  if (!ch.auth_required) return true;
  // The slow derivation runs outside mu_, so other devices and sessions are not held up by it.
  if (!key && !unknown_user) {
    // The scenario's account gets its key at its first login (while the client makes its own), so
    // that a simulator of thousands of devices starts at once.
    key = wire::derive_login_key(ch.salt, ch.kdf_params, password);
    if (!key) return false;
    std::lock_guard lock(sim_.mu_);
    // The key is kept only when the account still has the salt it was derived for; a factory
    // restore during the derivation gives the account a new salt, and the old key is then dropped.
    if (Account* account = find_account(*dev_, hello.user); account != nullptr && account->salt == ch.salt)
      account->key = key;
  }

  wire::FrameHeader h{};
  Bytes payload;
  // The answer has to arrive within kLoginReplyTimeoutMs and be an Answer frame; anything else
  // ends the session without a result.
  if (read_frame(h, payload, wire::kLoginReplyTimeoutMs) != Read::Ok || h.type != wire::FrameType::Answer)
    return false;
  auto answer = wire::decode_answer(payload);
  if (!answer) return false;

  wire::LoginResult result;
  int delay_ms = 0;
  {
    std::lock_guard lock(sim_.mu_);
    auto now = Clock::now();
    // While locked, even a correct answer is refused. The +1 rounds up: with 999.6 ms left the
    // cast gives 999, the client is told 1000, and waiting that long lands past locked_until.
    if (now < dev_->locked_until) {
      result.result = static_cast<std::uint16_t>(wire::Result::Locked);
      result.retry_after_ms = static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(dev_->locked_until - now).count() + 1);
    } else {
      // The && keeps *key from being read for an unknown name, whose key stays empty; the
      // wrong_password fault rejects even a correct digest.
      bool good = !wrong_password &&
                  wire::digests_equal(
                      *answer, wire::login_answer(*key, ch.device_nonce, hello.user, hello.client_nonce));
      if (good) {
        dev_->failures = 0;
        // Counted until EndSession in run takes it back when the connection ends.
        ++dev_->sessions;
        logged_in_ = true;
        result.session_id = static_cast<std::uint32_t>(dev_->index + 1);
        result.proof = wire::device_proof(*key, hello.client_nonce, ch.device_nonce);
      } else {
        ++dev_->failures;
        result.result = static_cast<std::uint16_t>(wire::Result::BadCredentials);
        // The delay grows by kFailedLoginStepMs per failure up to kFailedLoginDelayMaxMs. Failures
        // reset only on success or a factory restore, so after a lock runs out the next failure
        // locks again at once.
        delay_ms = std::min(wire::kFailedLoginStepMs * dev_->failures, wire::kFailedLoginDelayMaxMs);
        if (dev_->failures >= wire::kLockAfterFailures)
          dev_->locked_until = now + std::chrono::milliseconds(wire::kLockDurationMs);
      }
    }
  }
  // A result of 0 is success; service_info takes mu_ itself, which is why it runs here outside the
  // lock.
  if (result.result == 0) {
    result.info = service_info(hello.service);
    sim_.event("login-ok ip=%s service=%s user=%s", ip_.c_str(), service_name(hello.service),
               hello.user.c_str());
  } else {
    sim_.event(
        "login-failed ip=%s service=%s user=%s reason=%s", ip_.c_str(), service_name(hello.service),
        hello.user.c_str(),
        result.result == static_cast<std::uint16_t>(wire::Result::Locked) ? "locked" : "bad-credentials");
    // The failure delay comes before the result is sent, so a client waiting for the result feels
    // it; a stop cuts it short.
    sleep_bounded(std::chrono::milliseconds(delay_ms));
  }
  return send(wire::encode_login_result(result)) && result.result == 0;
}

// The EndSession guard runs on every return path, before login too; it gives the session count
// back only if login succeeded, so a null dev_ is never touched.
void Session::run(std::uint32_t local_addr, std::uint16_t local_port) {
  struct EndSession {
    Session& s;
    ~EndSession() {
      std::lock_guard lock(s.sim_.mu_);
      if (s.logged_in_) --s.dev_->sessions;
    }
  } end_session{*this};
  ip_ = ip_text(local_addr);
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    std::lock_guard lock(sim_.mu_);
    // The device is the one holding the local address the client dialled; a rebooting device drops
    // the connection, which serve_connection then closes.
    dev_ = sim_.device_at(local_addr);
    if (dev_ == nullptr || dev_->rebooting(Clock::now())) return;  // nobody there, or rebooting
    bool upgrade_port = local_port == sim_.ports_.camera_upgrade;
    // Other ports must equal the device's current data port, so after a set-ip moves it, a
    // connection to the old port is closed at once even though its listener stays open.
    if (!upgrade_port && dev_->data_port != local_port) return;
    if (upgrade_port && dev_->spec.family != Family::Camera) return;
    epoch_ = dev_->epoch;
  }

  wire::FrameHeader h{};
  Bytes payload;
  if (read_frame(h, payload, wire::kLoginReplyTimeoutMs) != Read::Ok || h.type != wire::FrameType::Hello)
    return;
  auto hello = wire::decode_hello(payload);
  if (!hello) return;
  bool upgrade_port = local_port == sim_.ports_.camera_upgrade;
  Family family;
  {
    std::lock_guard lock(sim_.mu_);
    family = dev_->spec.family;
  }
  // The service has to be one the family offers, and CameraUpgrade must come exactly on the
  // upgrade port. The refusal is a challenge carrying a result code and no authentication, and the
  // connection then ends.
  if (!family_offers(family, hello->service) ||
      (hello->service == wire::Service::CameraUpgrade) != upgrade_port) {
    wire::Challenge refusal;
    refusal.result = static_cast<std::uint16_t>(wire::Result::UnsupportedService);
    refusal.auth_required = false;
    send(wire::encode_challenge(refusal));
    return;
  }
  if (!login(*hello)) return;

  // Each frame has to begin within kIdleSessionMs; heartbeats are echoed with their sequence and
  // keep the session open.
  while (true) {
    Read r = read_frame(h, payload, wire::kIdleSessionMs);
    if (r != Read::Ok) return;
    switch (h.type) {
      case wire::FrameType::Heartbeat:
        if (auto seq = wire::decode_heartbeat(payload)) {
          if (!send(wire::encode_heartbeat(wire::FrameType::HeartbeatAck, *seq))) return;
        } else {
          return;
        }
        break;
      case wire::FrameType::Logout:
        send(wire::encode_empty(wire::FrameType::LogoutAck));
        sim_.event("logout ip=%s", ip_.c_str());
        return;
      case wire::FrameType::UpgradeBegin:
        // Decoder, Recorder and CameraUpgrade sessions may upgrade; on CameraNet the frame ends
        // the connection.
        if (hello->service == wire::Service::CameraNet) return;
        upgrade(payload);
        return;  // after an upgrade (or its refusal) the device closes
      case wire::FrameType::Reboot:
        if (hello->service != wire::Service::CameraUpgrade) return;
        // The ack goes out before the reboot bumps the epoch, so the client gets it before the
        // connection closes.
        send(wire::encode_result_frame(wire::FrameType::RebootAck, 0));
        {
          std::lock_guard lock(sim_.mu_);
          sim_.begin_reboot(*dev_, "request");
        }
        return;
      case wire::FrameType::KnRequest:
        if (hello->service != wire::Service::CameraNet) return;
        // KnRequests are served only on CameraNet; after each reply the loop waits for the next
        // frame.
        if (auto rq = wire::decode_kn_request(payload)) {
          kornet(*rq);
        } else {
          return;
        }
        break;
      default:
        return;  // a frame that has no place here ends the connection
    }
  }
}

// Checks the image header in a fixed order (decodable, family, model with 0 matching any, size,
// refuse fault, busy) and marks the device upgrading under the same lock, so two sessions cannot
// both begin. It then reads data frames, hashing them as they arrive and answering heartbeats,
// applies the percentage faults, reports progress, and sends the result; a good image sets the
// version and reboots the device.
void Session::upgrade(ByteView header_bytes) {
  wire::ImageHeaderError error{};
  auto header = wire::decode_image_header(header_bytes, &error);
  wire::Result refusal = wire::Result::Ok;
  Faults faults;
  std::string old_version;
  {
    std::lock_guard lock(sim_.mu_);
    // A copy of the faults lets the receive loop read them without taking mu_.
    faults = dev_->spec.faults;
    old_version = dev_->version;
    if (!header)
      refusal = wire::Result::BadHeader;
    else if (header->family != image_family_of(dev_->spec.family))
      refusal = wire::Result::WrongFamily;
    else if (header->model_code != 0 && header->model_code != dev_->spec.model_code)
      refusal = wire::Result::WrongModel;
    else if (header->payload_length > wire::kMaxImagePayload)
      refusal = wire::Result::TooLarge;
    else if (faults.refuse_upgrade)
      refusal = wire::Result::Refused;
    else if (dev_->upgrading)
      refusal = wire::Result::UpgradeBusy;
    else
      dev_->upgrading = true;
  }
  if (refusal != wire::Result::Ok) {
    sim_.event("upgrade-refused ip=%s result=%u", ip_.c_str(), static_cast<unsigned>(refusal));
    send(wire::encode_result_frame(wire::FrameType::UpgradeAccept, static_cast<std::uint16_t>(refusal)));
    return;
  }
  // Once the upgrade is accepted, every way out of this method clears the busy mark.
  struct Release {
    Simulator& sim;
    Device* dev;
    ~Release() {
      std::lock_guard lock(sim.mu_);
      dev->upgrading = false;
    }
  } release{sim_, dev_};

  const std::uint64_t total = header->payload_length;
  sim_.event("upgrade-begin ip=%s version=%s bytes=%llu", ip_.c_str(), header->version.c_str(),
             static_cast<unsigned long long>(total));
  if (!send(wire::encode_result_frame(wire::FrameType::UpgradeAccept, 0))) return;

  wire::Sha256 hash;
  std::uint64_t received = 0;
  int last_percent = -1;
  Clock::time_point last_report{};  // of the last progress frame sent
  auto start = Clock::now();
  wire::FrameHeader h{};
  Bytes payload;
  // The loop ends when the announced length has arrived exactly. A zero-length data frame makes no
  // progress but is accepted.
  while (received < total) {
    Read r = read_frame_header(h, wire::kUpgradeStallMs);
    bool too_long = false;
    if (r == Read::Ok && h.type == wire::FrameType::UpgradeData) {
      // The image's bytes are hashed where they land in the receive buffer (once a frame has
      // begun, its payload must follow within the stall bound). Bytes beyond the announced length
      // are read but not hashed: the answer to them is a refusal.
      too_long = h.length > total - received;
      r = consume(h.length, wire::kUpgradeStallMs, [&](const std::uint8_t* bytes, std::size_t n) {
        if (!too_long) hash.update(bytes, n);
      });
    } else if (r == Read::Ok && h.type == wire::FrameType::Heartbeat) {
      payload.resize(h.length);
      r = read_exact(payload.data(), h.length, wire::kUpgradeStallMs);
    } else if (r == Read::Ok) {
      // Any frame other than data or a heartbeat ends the connection silently, with no result and
      // no event.
      return;  // no other frame has a place in an upgrade
    }
    if (r != Read::Ok) {
      sim_.event("upgrade-aborted ip=%s reason=%s received=%llu", ip_.c_str(),
                 r == Read::Timeout ? "timeout" : "closed", static_cast<unsigned long long>(received));
      return;
    }
    if (h.type == wire::FrameType::Heartbeat) {
      auto seq = wire::decode_heartbeat(payload);
      if (!seq || !send(wire::encode_heartbeat(wire::FrameType::HeartbeatAck, *seq))) return;
      continue;
    }
    if (too_long) {
      sim_.event("upgrade-result ip=%s result=%u version=%s", ip_.c_str(),
                 static_cast<unsigned>(wire::Result::LengthMismatch), old_version.c_str());
      send(wire::encode_upgrade_result(
          {static_cast<std::uint16_t>(wire::Result::LengthMismatch), old_version}));
      return;
    }
    received += h.length;
    // Floor percentage: 524288 of 1048576 bytes gives 50.
    int percent = static_cast<int>(received * 100 / total);
    // Drop is checked before reboot and reboot before stall, so when one frame crosses several
    // thresholds the drop wins. Thresholds compare with >=, so a frame that jumps past one still
    // triggers it: with drop_at 30 and quarter-image frames, the drop comes at 50 percent.
    if (faults.drop_at >= 0 && percent >= faults.drop_at) {
      sim_.event("upgrade-dropped ip=%s percent=%d", ip_.c_str(), percent);
      abort_connection();
      return;
    }
    if (faults.reboot_at >= 0 && percent >= faults.reboot_at) {
      sim_.event("upgrade-rebooted ip=%s percent=%d", ip_.c_str(), percent);
      {
        std::lock_guard lock(sim_.mu_);
        // The reboot bumps the epoch, so every other session of the device ends too, not only this
        // one.
        sim_.begin_reboot(*dev_, "fault");
      }
      abort_connection();
      return;
    }
    if (faults.stall_at >= 0 && percent >= faults.stall_at) {
      sim_.event("upgrade-stalled ip=%s percent=%d", ip_.c_str(), percent);
      // Stop reading: the sender's window fills and its bytes stop moving. Keep the connection
      // until the peer gives up (closes) or the stall time is over.
      auto until = Clock::now() + std::chrono::milliseconds(sim_.cfg_.stall_ms);
      while (Clock::now() < until && !sim_.stopping_) {
        pollfd p{fd_, POLLRDHUP, 0};
        if (::poll(&p, 1, kPollSliceMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
      }
      abort_connection();
      return;
    }
    // Scaled by 99, so the transfer never reports 100: the last byte gives 99, half the image 49.
    int shown = static_cast<int>(received * 99 / total);
    if (shown != last_percent) {
      last_percent = shown;
      // A report goes out only when the shown value changes and kProgressInterval has passed since
      // the last one; values skipped in between are never sent. The zero start time makes the
      // first change always go out.
      if (const auto now = Clock::now(); now - last_report >= kProgressInterval) {
        last_report = now;
        if (!send(wire::encode_upgrade_progress({1, static_cast<std::uint8_t>(shown)}))) return;
      }
      // Logged when the shown value lands on a multiple of ten, whatever the interval; a jump from
      // 8 to 12 logs nothing.
      if (shown % 10 == 0) sim_.event("upgrade-progress ip=%s percent=%d", ip_.c_str(), shown);
    }
    if (faults.slow_bps > 0) {
      // Paces on the total since the start: at slow_bps 100000, 250000 bytes are due 2.5 s after
      // start, and the session sleeps until then if it is early.
      auto due = start + std::chrono::microseconds(received * 1000000 / faults.slow_bps);
      if (due > Clock::now())
        sleep_bounded(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()));
    }
  }
  // Stage 2 at 99 marks that all bytes are in, before the hash is checked.
  if (!send(wire::encode_upgrade_progress({2, 99}))) return;
  bool ok = hash.finish() == header->sha256;
  wire::UpgradeResult result;
  result.result = static_cast<std::uint16_t>(ok ? wire::Result::Ok : wire::Result::HashMismatch);
  // A hash mismatch reports the old version, which the device keeps.
  result.version = ok ? header->version : old_version;
  sim_.event("upgrade-result ip=%s result=%u version=%s", ip_.c_str(), static_cast<unsigned>(result.result),
             result.version.c_str());
  send(wire::encode_upgrade_result(result));
  // The result is sent before the reboot, so the client sees it on a connection that is still
  // open.
  if (ok) {
    std::lock_guard lock(sim_.mu_);
    dev_->version = header->version;
    sim_.begin_reboot(*dev_, "upgrade");
  }
}

// Typed blocks go to answer_camera_block first, whose network setter runs set_network under mu_.
// Any other request works on a store of raw blocks keyed by class, command and channel: a set
// saves the request's bytes verbatim and a get returns them, or deterministic filler when nothing
// is stored.
void Session::kornet(const wire::KnRequest& rq) {
  using wire::KnOp;
  wire::KnReply reply;
  reply.request_id = rq.request_id;
  // Replies succeed by default; bad turns one into a bad-request error with no data.
  reply.result = 1;
  auto bad = [&] {
    reply.result = 0;
    reply.last_error = wire::kKnErrBadRequest;
    reply.data.clear();
  };
  // Filler byte i is command*31 + channel*7 + i + class, cut to 8 bits, so the same request always
  // gets the same bytes. Example: command 2, channel 1, class 1 gives 62 + 7 + 0 + 1 = 70 at i =
  // 0.
  auto defaults = [&](int cls, std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
      b[i] = static_cast<std::uint8_t>(rq.command * 31u + static_cast<std::uint32_t>(rq.channel) * 7u + i +
                                       static_cast<unsigned>(cls));
    return b;
  };
  std::uint16_t new_port = 0;
  bool typed = false;
  {
    std::lock_guard lock(sim_.mu_);
    typed = answer_camera_block(
        *dev_, rq, reply, [&](const KnNetworkConfig& c) { return sim_.set_network(*dev_, c, new_port); });
  }
  if (typed) {
    // The new data port's listener is opened after mu_ is released; the reply follows either way.
    if (new_port != 0) sim_.ensure_listener(new_port);
    send(wire::encode_kn_reply(reply));
    return;
  }
  {
    std::lock_guard lock(sim_.mu_);
    auto& store = dev_->store;
    // Stored bytes are cut to the requested size but never padded when shorter.
    auto get = [&](int cls, std::int32_t channel, std::size_t size) {
      auto it = store.find({cls, rq.command, channel});
      reply.data = it != store.end() ? it->second : defaults(cls, size);
      if (reply.data.size() > size) reply.data.resize(size);
    };
    auto set = [&](int cls, std::uint32_t command, std::int32_t channel) {
      store[{cls, command, channel}] = rq.data;
    };
    switch (rq.op) {
      case KnOp::GetConfig:
        get(1, rq.channel, rq.size);
        break;
      case KnOp::SetConfig:
        set(1, rq.command, rq.channel);
        break;
      case KnOp::GetConfigEx:
        get(3, rq.channel, rq.size);
        break;
      case KnOp::SetConfigEx:
        set(3, rq.command, rq.channel);
        break;
      case KnOp::QueryState:
        get(5, 0, rq.size);
        break;
      case KnOp::GetSetting:
        get(6, 0, rq.size);
        break;
      case KnOp::SetSetting:
        set(6, rq.command, 0);
        break;
      case KnOp::GetInfo:
        get(10, 0, rq.size);
        break;
      case KnOp::GetList: {
        // Command 7 lists have 32-byte entries, every other list 4-byte ones; the filler holds
        // four entries.
        std::size_t entry = rq.command == 7 ? 32 : 4;
        auto it = store.find({8, rq.command, 0});
        if (it != store.end()) {
          reply.data = it->second;
          // operator[] gives 0 for a command whose count was never set.
          reply.count = dev_->list_counts[rq.command];
        } else {
          reply.data = defaults(8, 4 * entry);
          reply.count = 4;
        }
        // The data is cut to the requested size, but the count is left as it was.
        if (reply.data.size() > rq.size) reply.data.resize(rq.size);
        break;
      }
      case KnOp::SetList: {
        std::size_t entry = rq.command == 7 ? 32 : 4;
        set(8, rq.command, 0);
        // Whole entries only: 70 bytes of 32-byte entries count as 2.
        dev_->list_counts[rq.command] = static_cast<std::uint32_t>(rq.data.size() / entry);
        break;
      }
      case KnOp::GetLargeA:
      case KnOp::GetLargeB: {
        // Large blocks ignore command and channel, and a get returns the whole block whatever size
        // was asked for.
        int cls = rq.op == KnOp::GetLargeA ? 11 : 13;
        std::size_t size = rq.op == KnOp::GetLargeA ? KORNET_LARGE_A_SIZE : KORNET_LARGE_B_SIZE;
        auto it = store.find({cls, 0, 0});
        reply.data = it != store.end() ? it->second : defaults(cls, size);
        break;
      }
      case KnOp::SetLargeA:
      case KnOp::SetLargeB: {
        std::size_t size = rq.op == KnOp::SetLargeA ? KORNET_LARGE_A_SIZE : KORNET_LARGE_B_SIZE;
        // A large block is stored only at its exact size; anything else is a bad request and the
        // old block stays.
        if (rq.data.size() != size) {
          bad();
          break;
        }
        store[{rq.op == KnOp::SetLargeA ? 11 : 13, 0, 0}] = rq.data;
        break;
      }
      case KnOp::Control:
        // Three commands echo their parameter as a success; the rest echo it with a not-supported
        // error.
        if (rq.data.size() > wire::kMaxControlParam) {
          bad();
        } else if (rq.command == 2 || rq.command == 110 || rq.command == 112) {
          reply.data = rq.data;
        } else {
          reply.result = 0;
          reply.last_error = wire::kKnErrNotSupported;
          reply.data = rq.data;
        }
        break;
      case KnOp::GetBuffer: {
        auto it = store.find({16, 0, 0});
        reply.data = it != store.end() ? it->second : defaults(16, wire::kKnGetBufferSize);
        break;
      }
      case KnOp::StartNotify:
      // Accepted as success with no data; nothing further is sent for them.
      case KnOp::StartNotifyEx:
        break;
      case KnOp::OpenChannel: {
        // Handles come from a per-device counter that restarts at 1 once it reaches zero or below.
        std::int32_t handle = dev_->next_channel++;
        if (dev_->next_channel <= 0) dev_->next_channel = 1;
        dev_->channels[handle] = {};
        reply.result = handle;
        break;
      }
      case KnOp::ChannelSend: {
        auto it = dev_->channels.find(rq.channel);
        if (it != dev_->channels.end()) it->second = rq.data;
        // Data sent to an unknown handle is dropped, and no reply is sent either way.
        return;  // no reply
      }
      case KnOp::CloseChannel:
        // 1 when the handle existed, 0 otherwise.
        reply.result = dev_->channels.erase(rq.channel) > 0 ? 1 : 0;
        break;
    }
  }
  send(wire::encode_kn_reply(reply));
}

// ------------------------------------------------------------------------------------------------

Simulator::Simulator(SimConfig cfg) : cfg_(std::move(cfg)) {
  // Port numbers all follow the port base; a seed of 0 takes a random one, so runs then differ.
  ports_ = wire::ports_for_base(cfg_.port_base);
  rng_.seed(cfg_.seed != 0 ? cfg_.seed : wire::random_id());
  for (std::size_t i = 0; i < cfg_.devices.size(); ++i) {
    auto d = std::make_unique<Device>();
    d->index = static_cast<int>(i);
    d->spec = cfg_.devices[i];
    // The spec gets the resolved port as well, so a later restore returns the device to the port
    // base's default data port.
    if (d->spec.data_port == 0) d->spec.data_port = ports_.default_data_port;
    // The working state starts as a copy of the spec; the spec itself stays unchanged as the
    // target of restores.
    d->address = d->spec.address;
    d->mac = d->spec.mac;
    d->netmask = d->spec.netmask;
    d->gateway = d->spec.gateway;
    d->dns1 = d->spec.dns1;
    d->dns2 = d->spec.dns2;
    d->version = d->spec.version;
    d->data_port = d->spec.data_port;
    d->web_port = d->spec.web_port;
    d->dns_enable = d->spec.dns_enable;
    d->dhcp = d->spec.dhcp;
    wire::random_bytes(d->unknown_user_secret);
    d->started = Clock::now();
    reset_accounts(*d);
    devices_.push_back(std::move(d));
  }
}

// stop joins the threads first, so no thread writes to the record file after it is closed.
Simulator::~Simulator() {
  stop();
  if (record_fd_ >= 0) ::close(record_fd_);
}

// out_mu_ keeps lines from different threads whole, and each line is flushed so a reader of stdout
// sees the event at once.
void Simulator::event(const char* fmt, ...) {
  std::lock_guard lock(out_mu_);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Appends raw received bytes; short writes carry on, and any error but EINTR drops the rest
// silently. Chunks from different connections interleave whole, one call at a time under
// record_mu_.
void Simulator::record(const void* data, std::size_t size) {
  if (record_fd_ < 0 || size == 0) return;
  std::lock_guard lock(record_mu_);
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(record_fd_, p, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

int Simulator::random_int(int lo, int hi) {
  // Probe handling and setting changes draw from several threads, so the generator has its own
  // lock.
  std::lock_guard lock(rng_mu_);
  return std::uniform_int_distribution<int>(lo, hi)(rng_);
}

double Simulator::random_unit() {
  std::lock_guard lock(rng_mu_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
}

// One account named after the spec's user, with a fresh random salt and no key; the camera
// settings return to their defaults with the spec's clock offset. Used at construction and by a
// factory restore.
void Simulator::reset_accounts(Device& d) {
  Account account{d.spec.user, KNCFG_USER_ADMIN, {}, wire::kLoginKdf, std::nullopt};
  wire::random_bytes(account.salt);  // the key follows at the account's first login
  d.accounts.assign(1, account);
  d.camera = CameraConfig{};
  d.camera.clock_offset_s = d.spec.clock_offset_s;
}

std::uint32_t Simulator::set_network(Device& d, const KnNetworkConfig& c, std::uint16_t& new_port) {
  // Runs under mu_. Returns 0 on success or an error code, and refuses an address the device may
  // not move to or one another device holds; keeping its own address is allowed.
  if (KnNetworkConfigCheck(&c) != KNCFG_OK) return wire::kKnErrBadRequest;
  auto text = [](const char* field, std::size_t width) {
    // Each text field is read only up to its field width, so a missing terminator cannot run past
    // it.
    return std::string(field, KnCfgFieldLength(field, width));
  };
  const auto address = wire::parse_ipv4(text(c.ip, sizeof c.ip));
  if (!address || !may_move_to(*address)) return KNCFG_ERR_REFUSED;
  if (Device* other = device_at(*address); other != nullptr && other != &d) return KNCFG_ERR_REFUSED;
  const std::uint32_t old_address = d.address;
  move_device(d, *address);
  d.netmask = text(c.netmask, sizeof c.netmask);
  d.gateway = text(c.gateway, sizeof c.gateway);
  d.dns1 = text(c.dns1, sizeof c.dns1);
  d.dns2 = text(c.dns2, sizeof c.dns2);
  d.dns_enable = c.dns_enable == 1;
  d.dhcp = c.dhcp == 1;
  d.web_port = c.web_port;
  // new_port is set only when the data port changes, telling kornet to open a listener for it.
  if (c.data_port != d.data_port) new_port = c.data_port;
  d.data_port = c.data_port;
  event("set-network old=%s new=%s mac=%s data_port=%u web_port=%u", ip_text(old_address).c_str(),
        ip_text(d.address).c_str(), d.mac.c_str(), d.data_port, d.web_port);
  return 0;
}

// Callers hold mu_, which guards by_address_.
Device* Simulator::device_at(std::uint32_t address) {
  auto it = by_address_.find(address);
  return it == by_address_.end() ? nullptr : it->second;
}

// 255.255.255.255 addresses every device; a subnet's directed broadcast (127.255.255.255 for
// loopback, x.x.x.255 for a /24 of the namespace) every device inside that subnet; any other
// destination only the device holding it.
bool Simulator::addressed_to(std::uint32_t dst, const Device& d) const {
  if (dst == 0xFFFFFFFFu || dst == d.address) return true;
  if (dst == wire::kLoopbackBroadcast) return (d.address >> 24) == 127;
  for (const auto& [broadcast, mask] : subnet_broadcasts_)
    if (dst == broadcast) return (d.address & mask) == (broadcast & mask);
  return false;
}

// Where a set-IP may move a device: within 127.0.0.0/8 (not .0 or .255 in the last place), or with
// lan addresses to an address configured here that is not a subnet's broadcast address.
bool Simulator::may_move_to(std::uint32_t address) {
  if ((address >> 24) == 127) return (address & 0xFF) != 0 && (address & 0xFF) != 255;
  if (!cfg_.lan_addresses) return false;
  for (const auto& sb : subnet_broadcasts_)
    if (address == sb.first) return false;
  // The interfaces are read afresh on each call, so an address added after start is accepted.
  auto local = local_addresses();
  return std::find(local.begin(), local.end(), address) != local.end();
}

bool Simulator::bind_udp(std::uint16_t port, int& fd) {
  fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  // Another listener on the discovery port (a test's hostile responder) receives the broadcast
  // probes as well. A second simulator on the same ports still fails: its TCP listeners cannot bind.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // 8 MiB. The forced variants work only with CAP_NET_ADMIN; the plain ones that follow are capped
  // by the system's limits.
  int buf = 8 << 20;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buf, sizeof buf) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buf, sizeof buf) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    report_bind_failure("UDP", port, errno);
    return false;
  }
  return true;
}

// One line that names the port and what to change. The well-known ports follow the port base; a
// device's own data port comes from its scenario line.
void Simulator::report_bind_failure(const char* transport, std::uint16_t port, int error) const {
  const bool follows_base = port == ports_.decoder_discovery || port == ports_.camera_discovery ||
                            port == ports_.camera_upgrade || port == ports_.default_data_port;
  if (error != EADDRINUSE) {
    std::fprintf(stderr, "vla-sim: cannot use %s port %u: %s\n", transport, port, std::strerror(error));
  } else if (follows_base) {
    std::fprintf(stderr,
                 "vla-sim: %s port %u is already in use (port base %u); choose another base with "
                 "--port-base N or VLA_PORT_BASE=N\n",
                 transport, port, ports_.decoder_discovery);
  } else {
    std::fprintf(stderr,
                 "vla-sim: %s port %u is already in use; change the device's data_port in the scenario\n",
                 transport, port);
  }
}

bool Simulator::ensure_listener(std::uint16_t port) {
  std::lock_guard lock(listen_mu_);
  // Before start (the simulator fed directly) no socket is opened, and the call still counts as
  // success.
  if (!serving_) return true;  // fed directly (tests, fuzzing): no socket is opened
  // A port is opened once and kept until stop, even after every device has moved off it.
  if (listeners_.count(port) != 0) return true;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1024) != 0) {
    report_bind_failure("TCP", port, errno);
    ::close(fd);
    return false;
  }
  listeners_[port] = fd;
  // Wakes accept_loop so its next poll includes the new listener; the eventfd is non-blocking.
  if (wake_fd_ >= 0) {
    std::uint64_t v = 1;
    (void)!::write(wake_fd_, &v, sizeof v);
  }
  return true;
}

void Simulator::feed_datagram(ByteView bytes, std::uint32_t src, std::uint16_t src_port, std::uint32_t dst,
                              bool decoder_port) {
  // With fd -1 the handlers still work out replies, events and state changes, but send nothing.
  handle_datagram(-1, decoder_port, bytes, src, src_port, dst);
}

// The ONVIF sockets, only when a device speaks ONVIF: WS-Discovery on the port base + 3 and the device
// service on the port base + 4; in a network namespace of its own also the standard discovery port
// with the multicast group joined on every interface that can carry it.
bool Simulator::start_onvif() {
  // The ONVIF server object exists only when at least one device speaks ONVIF; until then onvif_
  // stays empty and the reboot and stream paths skip it.
  const bool any = std::any_of(devices_.begin(), devices_.end(),
                               [](const auto& d) { return d->spec.onvif != OnvifLevel::None; });
  if (!any) return true;
  onvif_ = std::make_unique<OnvifServer>(*this);
  if (!bind_udp(ports_.onvif_discovery, onvif_fd_) || !ensure_listener(ports_.onvif_service)) return false;
  if (!cfg_.lan_addresses) return true;
  if (!bind_udp(onvif::kDiscoveryPort, onvif_multicast_fd_)) return false;
  // A TTL of 1 keeps multicast answers on the local link.
  unsigned char ttl = 1;
  ::setsockopt(onvif_multicast_fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
      // Membership is asked for on each IPv4 interface that is up and multicast-capable; a join
      // that fails is ignored.
      if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_MULTICAST) ||
          !(it->ifa_flags & IFF_UP))
        continue;
      sockaddr_in a;
      std::memcpy(&a, it->ifa_addr, sizeof a);
      ip_mreq m{};
      m.imr_multiaddr.s_addr = htonl(onvif::kDiscoveryMulticast);
      m.imr_interface = a.sin_addr;
      ::setsockopt(onvif_multicast_fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    ::freeifaddrs(list);
  }
  return true;
}

bool Simulator::start() {
  // The address map is filled before any thread starts, so reading it here needs no lock; two
  // devices on one address stop the start.
  for (auto& d : devices_) {
    if (by_address_.count(d->address) != 0) {
      std::fprintf(stderr, "vla-sim: two devices share the address %s\n", ip_text(d->address).c_str());
      return false;
    }
    by_address_[d->address] = d.get();
  }
  if (!cfg_.record_file.empty()) {
    record_fd_ = ::open(cfg_.record_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (record_fd_ < 0) {
      std::fprintf(stderr, "vla-sim: cannot open %s: %s\n", cfg_.record_file.c_str(), std::strerror(errno));
      return false;
    }
  }
  if (cfg_.lan_addresses) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
      for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET ||
            !(it->ifa_flags & IFF_BROADCAST) || it->ifa_broadaddr == nullptr || it->ifa_netmask == nullptr)
          continue;
        sockaddr_in b, m;
        std::memcpy(&b, it->ifa_broadaddr, sizeof b);
        std::memcpy(&m, it->ifa_netmask, sizeof m);
        std::uint32_t broadcast = ntohl(b.sin_addr.s_addr), mask = ntohl(m.sin_addr.s_addr);
        // An address added without a broadcast address reads back with itself in its place: only
        // an all-ones host part (of a subnet with room for hosts) is a directed broadcast.
        if (mask == 0 || (~mask >> 1) == 0 || (broadcast & ~mask) != ~mask) continue;
        if (std::find(subnet_broadcasts_.begin(), subnet_broadcasts_.end(), std::pair{broadcast, mask}) ==
            subnet_broadcasts_.end())
          subnet_broadcasts_.emplace_back(broadcast, mask);
      }
      ::freeifaddrs(list);
    }
  }
  {
    std::lock_guard lock(listen_mu_);
    // Set before the listeners below, so ensure_listener opens real sockets from here on.
    serving_ = true;
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0 || !bind_udp(ports_.decoder_discovery, dec_fd_) ||
      !bind_udp(ports_.camera_discovery, kor_fd_))
    return false;
  if (!ensure_listener(ports_.camera_upgrade)) return false;
  for (auto& d : devices_)
    if (d->spec.family != Family::Onvif && !ensure_listener(d->data_port)) return false;
  if (!start_onvif()) return false;
  threads_.emplace_back([this] { scheduler_loop(); });
  threads_.emplace_back([this] { udp_loop(dec_fd_, true); });
  threads_.emplace_back([this] { udp_loop(kor_fd_, false); });
  if (onvif_fd_ >= 0) threads_.emplace_back([this] { udp_loop(onvif_fd_, false); });
  if (onvif_multicast_fd_ >= 0) threads_.emplace_back([this] { udp_loop(onvif_multicast_fd_, false); });
  threads_.emplace_back([this] { accept_loop(); });
  if (onvif_multicast_fd_ >= 0) {
    std::lock_guard lock(mu_);
    // The announcements go out after the threads are up, so answers to them can already be served.
    for (auto& d : devices_) onvif_->announce(*d, true);
  }
  return true;
}

void Simulator::stop() {
  // Bye messages go out only on the first call, while stopping_ is still false, and skip devices
  // that are rebooting.
  if (onvif_multicast_fd_ >= 0 && !stopping_) {
    std::lock_guard lock(mu_);
    for (auto& d : devices_) {
      if (d->spec.onvif == OnvifLevel::None || d->rebooting(Clock::now())) continue;
      const std::string bye = onvif::BuildBye(onvif_->describe(*d), 1, ++d->onvif_messages);
      send_from(onvif_multicast_fd_, d->address, onvif::kDiscoveryMulticast, onvif::kDiscoveryPort,
                ByteView(reinterpret_cast<const std::uint8_t*>(bye.data()), bye.size()));
    }
  }
  // The exchange makes stop run once; the destructor's second call returns here.
  if (stopping_.exchange(true)) return;
  sched_cv_.notify_all();
  if (wake_fd_ >= 0) {
    std::uint64_t v = 1;
    (void)!::write(wake_fd_, &v, sizeof v);
  }
  {
    std::lock_guard lock(conn_mu_);
    // Shutdown wakes sessions blocked on their sockets, so their threads end and close the sockets
    // themselves.
    for (int fd : connection_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  {
    std::unique_lock lock(conn_mu_);
    // Detached connection threads cannot be joined; stop waits up to 15 s for their count to reach
    // zero before the listeners close.
    conn_cv_.wait_for(lock, 15s, [this] { return active_connections_ == 0; });
  }
  for (auto& [port, fd] : listeners_) ::close(fd);
  listeners_.clear();
  // Each socket is closed once and marked -1, so a second stop finds nothing left to close.
  for (int* fd : {&dec_fd_, &kor_fd_, &wake_fd_, &onvif_fd_, &onvif_multicast_fd_})
    if (*fd >= 0) ::close(*fd), *fd = -1;
}

// ---- UDP ----------------------------------------------------------------------------------------

void Simulator::udp_loop(int fd, bool decoder_port) {
  std::uint8_t buf[wire::kDatagramBufferSize];
  char control[CMSG_SPACE(sizeof(in_pktinfo))];
  while (!stopping_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPollSliceMs) <= 0) continue;
    sockaddr_in src{};
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_name = &src;
    msg.msg_namelen = sizeof src;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) continue;
    record(buf, static_cast<std::size_t>(n));
    // A datagram larger than the buffer is recorded but not handled.
    if (msg.msg_flags & MSG_TRUNC) continue;
    // Stays 0 when no destination address is reported, and 0 addresses no device except one
    // holding 0.0.0.0.
    std::uint32_t dst = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        dst = ntohl(info.ipi_addr.s_addr);
      }
    }
    // Datagrams on the ONVIF sockets are text for the ONVIF server, never the binary datagrams
    // below.
    if (fd == onvif_fd_ || fd == onvif_multicast_fd_) {
      onvif_->handle_datagram(
          fd, std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)),
          ntohl(src.sin_addr.s_addr), ntohs(src.sin_port), dst);
      continue;
    }
    handle_datagram(fd, decoder_port, ByteView(buf, static_cast<std::size_t>(n)), ntohl(src.sin_addr.s_addr),
                    ntohs(src.sin_port), dst);
  }
}

void Simulator::handle_datagram(int fd, bool decoder_port, ByteView bytes, std::uint32_t src,
                                std::uint16_t src_port, std::uint32_t dst) {
  // Only ever answer the loopback range: the simulator is not a device on any real network. With
  // lan addresses it runs inside a network namespace of its own (checked at start), whose LAN is
  // whatever the namespace's owner connected to it.
  if (!cfg_.lan_addresses && (src >> 24) != 127) return;
  auto d = wire::decode_datagram(bytes);
  if (!d) return;
  switch (d->type) {
    case wire::DatagramType::DecProbe:
    case wire::DatagramType::KorProbe: {
      bool dec = d->type == wire::DatagramType::DecProbe;
      // A decoder probe is answered only on the decoder port and a camera probe only on the camera
      // port.
      if (dec != decoder_port) return;
      if (auto index = wire::decode_probe(d->payload))
        handle_probe(fd, decoder_port, d->id, *index, src, src_port, dst);
      return;
    }
    case wire::DatagramType::SetIp:
    case wire::DatagramType::RestoreDefault:
    case wire::DatagramType::RestoreFactory:
      // Setting broadcasts are acted on only when they arrive on the decoder port.
      if (decoder_port) handle_setting(fd, *d, src, src_port, dst);
      return;
    default:
      return;  // replies and acks are not for devices
  }
}

// The answer to a decoder-port probe, carrying the probe's search id and the device's current
// state; service_info calls it with id 0.
Bytes Simulator::dec_reply_bytes(const Device& d, std::uint32_t search_id) {
  DeviceEntry e;
  std::memset(&e, 0, sizeof e);
  e.msg.dev_class = d.spec.dev_class;
  e.msg.data_port = d.data_port;
  wire::set_field(e.msg.dev_name, d.spec.name);
  wire::set_field(e.msg.mac, d.mac);
  wire::set_field(e.msg.ip, d.reported_ip());
  wire::set_field(e.msg.netmask, d.netmask);
  wire::set_field(e.msg.gateway, d.gateway);
  wire::set_field(e.msg.version, d.version);
  wire::set_field(e.msg.dns1, d.dns1);
  wire::set_field(e.msg.dns2, d.dns2);
  e.msg.dns_enable = d.dns_enable ? 1 : 0;
  e.msg.web_port = d.web_port;
  e.dhcp_enable = d.dhcp ? 1 : 0;
  e.wireless = d.spec.wireless ? 1 : 0;
  wire::set_field(e.dev_type, d.spec.dev_type);
  e.dev_kind = d.spec.kind;
  e.model_code = d.spec.model_code;
  return wire::encode_dec_reply(search_id, e);
}

// The answer to a camera-port probe, from the device's current address, ports and MAC.
Bytes Simulator::kor_reply_bytes(const Device& d, std::uint32_t search_id) {
  KorDeviceInfo k;
  std::memset(&k, 0, sizeof k);
  wire::set_field(k.ip, d.reported_ip());
  k.data_port = d.data_port;
  k.web_port = d.web_port;
  wire::set_field(k.netmask, d.netmask);
  wire::set_field(k.gateway, d.gateway);
  wire::set_field(k.mac, d.mac);
  wire::set_field(k.dev_type, d.spec.dev_type);
  return wire::encode_kor_reply(search_id, k);
}

Bytes Simulator::corrupt(Bytes b) {
  // Each corrupted reply picks one of three damages at random.
  switch (random_int(0, 2)) {
    case 0:
      b.resize(b.size() / 2);
      break;  // truncated
    case 1:
      b[0] ^= 0xFF;
      break;  // wrong magic
    default:
      std::memcpy(b.data() + wire::kDatagramHeaderSize + 60, "not-an-address!", 16);
      break;  // bad ip text
  }
  return b;
}

// Builds every answer under mu_, each with a random delay of 0 to reply_delay_max_ms so that one
// broadcast's many answers spread out, then queues them for scheduler_loop. Loss and malformed
// draws are independent.
void Simulator::handle_probe(int fd, bool decoder_port, std::uint32_t search_id, std::uint16_t probe_index,
                             std::uint32_t src, std::uint16_t src_port, std::uint32_t dst) {
  auto now = Clock::now();
  std::vector<Pending> replies;
  {
    std::lock_guard lock(mu_);
    for (auto& dp : devices_) {
      Device& d = *dp;
      // The decoder port serves decoders and recorders, the camera port cameras; ONVIF-only
      // devices answer neither.
      if ((d.spec.family == Family::Camera) == decoder_port || d.spec.family == Family::Onvif) continue;
      if (!addressed_to(dst, d) || d.rebooting(now)) continue;
      if (d.spec.faults.loss > 0 && random_unit() < d.spec.faults.loss) {
        if (!cfg_.quiet_search) event("search-lost ip=%s probe=%u", ip_text(d.address).c_str(), probe_index);
        continue;
      }
      Bytes reply = decoder_port ? dec_reply_bytes(d, search_id) : kor_reply_bytes(d, search_id);
      bool bad = d.spec.faults.malformed > 0 && random_unit() < d.spec.faults.malformed;
      if (bad) reply = corrupt(std::move(reply));
      auto delay =
          std::chrono::milliseconds(cfg_.reply_delay_max_ms > 0 ? random_int(0, cfg_.reply_delay_max_ms) : 0);
      // The reply's source is the device's address, so a client sees it come from the device
      // itself.
      replies.push_back(Pending{now + delay, fd, d.address, src, src_port, std::move(reply)});
      if (!cfg_.quiet_search)
        event("search-answered ip=%s mac=%s family=%s probe=%u%s", ip_text(d.address).c_str(), d.mac.c_str(),
              family_name(d.spec.family), probe_index, bad ? " malformed=1" : "");
    }
  }
  // Events and random draws have already happened, so direct feeding still logs the same lines.
  if (fd < 0) return;  // fed directly: there is no socket to answer from
  for (auto& p : replies) schedule(std::move(p));
}

void Simulator::schedule(Pending p) {
  {
    std::lock_guard lock(sched_mu_);
    pending_.push(std::move(p));
  }
  // Wakes the scheduler in case this reply is due earlier than the one it waits for.
  sched_cv_.notify_one();
}

namespace {

void send_from(int fd, std::uint32_t from, std::uint32_t to, std::uint16_t to_port, ByteView bytes) {
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(to_port);
  dst.sin_addr.s_addr = htonl(to);
  iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  char control[CMSG_SPACE(sizeof(in_pktinfo))];
  std::memset(control, 0, sizeof control);
  msghdr msg{};
  msg.msg_name = &dst;
  msg.msg_namelen = sizeof dst;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // ipi_spec_dst sets the source address; the zero interface index leaves the route to choose the
  // interface.
  info.ipi_spec_dst.s_addr = htonl(from);
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  // A full queue drops the datagram, like a busy network would.
  (void)::sendmsg(fd, &msg, MSG_DONTWAIT);
}

}  // namespace

// Sends each queued reply once its time has come, taking the queue's top as the next one due.
// Waits last at most 500 ms so a stop is noticed, and the send happens without sched_mu_ so
// schedule is never held up by it.
void Simulator::scheduler_loop() {
  std::unique_lock lock(sched_mu_);
  while (!stopping_) {
    if (pending_.empty()) {
      sched_cv_.wait_for(lock, 500ms);
      continue;
    }
    auto when = pending_.top().when;
    if (when > Clock::now()) {
      sched_cv_.wait_until(lock, std::min(when, Clock::now() + 500ms));
      continue;
    }
    Pending p = pending_.top();
    pending_.pop();
    lock.unlock();
    send_from(p.fd, p.from, p.to, p.to_port, p.bytes);
    lock.lock();
  }
}

// ---- setting broadcasts -------------------------------------------------------------------------

void Simulator::move_device(Device& d, std::uint32_t new_address) {
  // Callers hold mu_ and have made sure no other device holds the new address; the map and the
  // device's address change together.
  if (new_address == d.address) return;
  by_address_.erase(d.address);
  d.address = new_address;
  by_address_[new_address] = &d;
}

// Callers hold mu_. The new epoch ends every open session of the device; rebooting_until keeps it
// from answering probes, settings and connections until it returns, and with no_return it never
// does.
void Simulator::begin_reboot(Device& d, const char* why) {
  // A device with the no-return fault never comes back from this reboot.
  const bool returns = !d.spec.faults.no_return;
  d.rebooting_until =
      returns ? Clock::now() + std::chrono::milliseconds(cfg_.reboot_ms) : Clock::time_point::max();
  ++d.epoch;
  event("reboot ip=%s reason=%s ms=%d version=%s%s", ip_text(d.address).c_str(), why,
        returns ? cfg_.reboot_ms : -1, d.version.c_str(), returns ? "" : " return=never");
  if (onvif_) {
    onvif_->announce(d, false);
    onvif_->announce_return(d);
  }
}

// Matches devices by MAC, by reported address and by destination; a factory restore also requires
// the device's current settings to match. Each matching device, if not rate limited, applies the
// change, and its ack is sent at once from the address the request reached. Every request is
// remembered, so a repeat within the window is acknowledged again but acted on only once.
void Simulator::handle_setting(int fd, const wire::Datagram& dg, std::uint32_t src, std::uint16_t src_port,
                               std::uint32_t dst) {
  auto now = Clock::now();
  std::string mac, ip;
  std::optional<_msg_setip_t> setip;
  std::optional<_msg_broadcast_t> restore;
  if (dg.type == wire::DatagramType::SetIp) {
    setip = wire::decode_set_ip(dg.payload);
    if (!setip) return;
    mac = wire::field_text(setip->old_mac);
    ip = wire::field_text(setip->old_ip);
  } else {
    restore = wire::decode_restore(dg.payload);
    if (!restore) return;
    mac = wire::field_text(restore->mac);
    ip = wire::field_text(restore->ip);
  }
  std::vector<Pending> acks;
  std::vector<std::uint16_t> new_ports;
  {
    std::lock_guard lock(mu_);
    // A repeated request is acknowledged again but not acted on twice, whatever socket or host it
    // comes from: a replay from a new socket is the same request.
    std::erase_if(setting_replies_, [&](const SettingReply& r) {
      // Requests older than the duplicate window are forgotten first, so a later repeat counts as
      // a new request.
      return now - r.when > std::chrono::milliseconds(wire::kSettingDuplicateWindowMs);
    });
    bool repeated = false;
    for (const auto& r : setting_replies_) {
      if (r.id == dg.id && r.type == dg.type &&
          std::equal(r.payload.begin(), r.payload.end(), dg.payload.begin(), dg.payload.end())) {
        repeated = true;
        // The stored ack goes to whoever sent the repeat, from the address the device had when it
        // first acted.
        if (!r.ack.empty()) acks.push_back(Pending{now, fd, r.from, src, src_port, r.ack});
      }
    }
    for (auto& dp : devices_) {
      // A repeated request changes no device.
      if (repeated) break;
      Device& d = *dp;
      if (d.spec.family == Family::Camera || d.spec.family == Family::Onvif || d.mac != mac ||
          !addressed_to(dst, d) || d.rebooting(now))
        continue;
      if (ip != d.reported_ip()) continue;
      if (dg.type == wire::DatagramType::RestoreFactory &&
          (wire::field_text(restore->netmask) != d.netmask ||
           wire::field_text(restore->gateway) != d.gateway ||
           wire::field_text(restore->version) != d.version || restore->data_port != d.data_port ||
           restore->web_port != d.web_port))
        continue;

      const std::uint32_t old_address = d.address;
      wire::SettingAck ack;
      ack.request_type = dg.type;
      ack.mac = d.mac;
      // Only changes that were carried out are timed; refusals do not count towards the limit.
      std::erase_if(d.setting_times, [&](Clock::time_point t) {
        return now - t > std::chrono::milliseconds(wire::kSettingRateLimitWindowMs);
      });
      if (static_cast<int>(d.setting_times.size()) >= wire::kSettingRateLimitCount) {
        ack.result = static_cast<std::uint16_t>(wire::SettingResult::RateLimited);
        event("setting-refused ip=%s reason=rate-limited", ip_text(d.address).c_str());
      } else if (setip) {
        auto new_ip = wire::parse_ipv4(wire::field_text(setip->new_ip));
        // The new address has to be one the device may move to, the mask and gateway dotted
        // addresses, and the data port in range.
        bool usable = new_ip && may_move_to(*new_ip) &&
                      wire::is_dotted_ipv4(wire::field_text(setip->new_netmask)) &&
                      wire::is_dotted_ipv4(wire::field_text(setip->new_gateway)) &&
                      setip->new_data_port >= 1 && setip->new_data_port <= 65535;
        Device* other = usable ? device_at(*new_ip) : nullptr;
        if (!usable || (other != nullptr && other != &d)) {
          ack.result = static_cast<std::uint16_t>(wire::SettingResult::BadRequest);
          event("setting-refused ip=%s reason=bad-request", ip_text(d.address).c_str());
        } else if (!ensure_listener(static_cast<std::uint16_t>(setip->new_data_port))) {
          // A device that could not serve its new data port would be lost at its new address while
          // saying it moved: it refuses and stays where it is.
          ack.result = static_cast<std::uint16_t>(wire::SettingResult::BadRequest);
          event("setting-refused ip=%s reason=data-port-unavailable port=%u", ip_text(d.address).c_str(),
                setip->new_data_port);
        } else {
          d.setting_times.push_back(now);
          move_device(d, *new_ip);
          d.netmask = wire::field_text(setip->new_netmask);
          d.gateway = wire::field_text(setip->new_gateway);
          d.data_port = static_cast<std::uint16_t>(setip->new_data_port);
          d.dns1 = wire::field_text(setip->new_dns1);
          d.dns2 = wire::field_text(setip->new_dns2);
          d.dns_enable = setip->new_dns_enable == 1;
          d.web_port = setip->new_web_port;
          d.dhcp = setip->dhcp_enable != 0;
          // An empty new MAC keeps the current one.
          if (std::string m = wire::field_text(setip->new_mac); !m.empty()) d.mac = m;
          event("set-ip old=%s new=%s mac=%s data_port=%u", ip_text(old_address).c_str(),
                ip_text(d.address).c_str(), d.mac.c_str(), d.data_port);
        }
      } else {
        // A restore moves the device back to its scenario address, which another device may have
        // taken in the meantime.
        Device* other = device_at(d.spec.address);
        if (other != nullptr && other != &d) {
          ack.result = static_cast<std::uint16_t>(wire::SettingResult::BadRequest);
          event("setting-refused ip=%s reason=default-address-taken", ip_text(d.address).c_str());
        } else {
          d.setting_times.push_back(now);
          move_device(d, d.spec.address);
          d.mac = d.spec.mac;
          d.netmask = d.spec.netmask;
          d.gateway = d.spec.gateway;
          d.dns1 = d.spec.dns1;
          d.dns2 = d.spec.dns2;
          d.dns_enable = d.spec.dns_enable;
          d.dhcp = d.spec.dhcp;
          d.data_port = d.spec.data_port;
          d.web_port = d.spec.web_port;
          // The default data port's listener is opened after mu_ is released.
          new_ports.push_back(d.data_port);
          bool factory = dg.type == wire::DatagramType::RestoreFactory;
          // A factory restore also wipes stored blocks, lists, channels and the lockout, and gives
          // the account a new salt, so its old key is dropped.
          if (factory) {
            d.store.clear();
            d.list_counts.clear();
            d.channels.clear();
            reset_accounts(d);
            d.failures = 0;
            d.locked_until = {};
          }
          event("%s old=%s ip=%s mac=%s", factory ? "restore-factory" : "restore-default",
                ip_text(old_address).c_str(), ip_text(d.address).c_str(), d.mac.c_str());
        }
      }
      ack.ip = d.spec.faults.zero_address ? "0.0.0.0" : ip_text(d.address);
      Bytes bytes = wire::encode_setting_ack(dg.id, ack);
      if (d.spec.faults.no_ack) {
        event("setting-unacknowledged ip=%s", ip_text(old_address).c_str());
        bytes.clear();
      } else {
        acks.push_back(Pending{now, fd, old_address, src, src_port, bytes});
      }
      // A flood of requests (each refused once the rate limit is reached) must not grow this
      // without bound: the oldest are forgotten first.
      if (setting_replies_.size() >= kRememberedRequests) setting_replies_.erase(setting_replies_.begin());
      // Remembered even when no ack is sent, so a repeat is neither acted on nor acknowledged.
      setting_replies_.push_back(
          SettingReply{dg.id, dg.type, Bytes(dg.payload.begin(), dg.payload.end()), now, old_address, bytes});
    }
  }
  for (auto port : new_ports) ensure_listener(port);
  if (fd < 0) return;
  // Setting acks are sent at once, not through the delayed queue.
  for (auto& a : acks) send_from(a.fd, a.from, a.to, a.to_port, a.bytes);
}

// ---- TCP ----------------------------------------------------------------------------------------

void Simulator::serve_stream(int fd, std::uint32_t local_address, std::uint16_t local_port) {
  // The ONVIF service port goes to the ONVIF server; every other port is served by a Session.
  if (onvif_ && local_port == ports_.onvif_service) {
    onvif_->serve(fd, local_address);
    return;
  }
  Session session(*this, fd);
  session.run(local_address, local_port);
}

void Simulator::accept_loop() {
  while (!stopping_) {
    // The poll set is rebuilt each pass, so listeners added by ensure_listener join it after a
    // wake-up.
    std::vector<pollfd> fds;
    {
      std::lock_guard lock(listen_mu_);
      for (auto& [port, fd] : listeners_) fds.push_back(pollfd{fd, POLLIN, 0});
    }
    fds.push_back(pollfd{wake_fd_, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), kPollSliceMs) <= 0) continue;
    // Reading the eventfd clears its counter, so the next poll does not wake for it again.
    if (fds.back().revents & POLLIN) {
      std::uint64_t v = 0;
      (void)!::read(wake_fd_, &v, sizeof v);
    }
    for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // The listeners are non-blocking, so accept4 drains every waiting connection and fails once
      // none is left.
      while (true) {
        int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) break;
        {
          std::lock_guard lock(conn_mu_);
          // Checked under conn_mu_, which stop takes only after setting stopping_: a connection is
          // either registered in time for stop's shutdown or closed here.
          if (stopping_) {
            ::close(c);
            break;
          }
          ++active_connections_;
          connection_fds_.push_back(c);
        }
        // One detached thread per connection; stop waits for them through active_connections_.
        std::thread([this, c] { serve_connection(c); }).detach();
      }
    }
  }
}

void Simulator::serve_connection(int fd) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // The local address and port are the device's address and the port the client dialled; when they
  // cannot be read, the connection is closed unserved.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
    serve_stream(fd, ntohl(local.sin_addr.s_addr), ntohs(local.sin_port));
  std::lock_guard lock(conn_mu_);
  std::erase(connection_fds_, fd);
  ::close(fd);
  // Closing under conn_mu_ keeps stop from shutting down a descriptor number already reused, and
  // the notify wakes stop's wait for the count to reach zero.
  --active_connections_;
  conn_cv_.notify_all();
}

}  // namespace vla::sim
