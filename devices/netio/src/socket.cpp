/*
 * POSIX implementation of descriptor ownership, deadline arithmetic, address helpers, the UDP
 * socket, its background receive drain and the non-blocking TCP connection. Every blocking step
 * goes through poll_one with the deadline's remaining milliseconds and retries after EINTR.
 * ReceiveDrain's thread reads the UDP descriptor and hands batches to take through mutex_ and
 * ready_; a self-pipe wakes it to stop. TCP writes run through write_parts, which gathers up to
 * four pieces per sendmsg and calls a wait callback whenever the socket would block. write_all
 * waits until a deadline, while write_all_idle and send_header_and_file count written bytes or a
 * falling SIOCOUTQ as progress.
 */
#include "vla/netio/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "vl_api.h"
#include "vla/wire/ipv4.h"
#include "vla/wire/protocol.h"

namespace vla::netio {

int Deadline::poll_ms() const {
  auto left = at_ - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding up keeps a 0.3 ms remainder at 1 instead of 0, which would make poll return at once
  // and spin. The result is capped at one hour so that it fits poll's int.
  auto ms = std::chrono::ceil<Millis>(left).count();
  return static_cast<int>(std::min<long long>(ms, 60 * 60 * 1000));
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int Fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// The old descriptor is closed before the new one is taken. Passing the descriptor already held
// would close it and then keep its number.
void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::optional<wire::NetSettings> current_settings() {
  // Both environment variables are read on every call, and an unset one reaches parse_net_settings
  // as a null pointer.
  return wire::parse_net_settings(std::getenv(VL_SCOPE_ENV), std::getenv(VL_PORT_BASE_ENV));
}

std::vector<std::uint32_t> scope_destinations(const wire::SearchScope& scope) {
  std::vector<std::uint32_t> out;
  switch (scope.kind) {
    case wire::SearchScope::Kind::Loopback:
      out.push_back(wire::kLoopbackBroadcast);
      break;
    case wire::SearchScope::Kind::List:
      // List addresses are copied exactly as given.
      out = scope.addresses;
      break;
    case wire::SearchScope::Kind::Lan: {
      ifaddrs* list = nullptr;
      // When getifaddrs fails, the list stays empty, and run_discovery then returns false.
      if (::getifaddrs(&list) != 0) break;
      for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if ((it->ifa_flags & IFF_BROADCAST) == 0 || it->ifa_broadaddr == nullptr) continue;
        sockaddr_in b{};
        // Only a sockaddr_in's worth is copied; the AF_INET check on ifa_addr comes first.
        std::memcpy(&b, it->ifa_broadaddr, sizeof b);
        std::uint32_t address = ntohl(b.sin_addr.s_addr);
        if (address == 0) continue;
        // The linear search keeps each broadcast address once, for example when two interfaces
        // share a subnet.
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
      }
      ::freeifaddrs(list);
      break;
    }
  }
  return out;
}

sockaddr_in make_address(std::uint32_t host_order_ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(host_order_ip);
  return a;
}

namespace {

const sockaddr* as_sockaddr(const sockaddr_in& a) {
  return reinterpret_cast<const sockaddr*>(&a);
}

bool set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits for events on fd; >0 ready, 0 timeout, <0 error.
int poll_one(int fd, short events, const Deadline& deadline, short* revents = nullptr) {
  while (true) {
    pollfd p{fd, events, 0};
    // The remaining time is recomputed on every pass, so a retry after EINTR never waits past the
    // deadline.
    int r = ::poll(&p, 1, deadline.poll_ms());
    if (r < 0 && errno == EINTR) {
      // Once the deadline has passed, an interrupted poll counts as a timeout.
      if (deadline.passed()) return 0;
      continue;
    }
    if (revents != nullptr) *revents = p.revents;
    return r;
  }
}

}  // namespace

std::optional<UdpSocket> UdpSocket::open(int receive_buffer) {
  Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // As root the limit of net.core.rmem_max does not apply; otherwise take what is allowed.
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUFFORCE, &receive_buffer, sizeof receive_buffer) != 0)
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  // Port 0 lets the kernel choose an ephemeral port, and replies to the probes come back to that
  // port.
  sockaddr_in any = make_address(INADDR_ANY, 0);
  if (::bind(fd.get(), as_sockaddr(any), sizeof any) != 0) return std::nullopt;
  if (!set_nonblocking(fd.get())) return std::nullopt;
  return UdpSocket(std::move(fd));
}

bool UdpSocket::send_to(std::uint32_t ip, std::uint16_t port, wire::ByteView bytes) const {
  sockaddr_in to = make_address(ip, port);
  // Up to 50 tries, each waiting up to 20 ms for room after EAGAIN or ENOBUFS, so a congested send
  // gives up after about a second. A short write returns false without retrying.
  for (int attempt = 0; attempt < 50; ++attempt) {
    ssize_t n = ::sendto(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, as_sockaddr(to), sizeof to);
    if (n == static_cast<ssize_t>(bytes.size())) return true;
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
      poll_one(fd_.get(), POLLOUT, Deadline(Millis(20)));
      continue;
    }
    return false;
  }
  return false;
}

namespace {

std::optional<ReceivedDatagram> receive_now(int fd) {
  std::uint8_t buffer[wire::kDatagramBufferSize];
  sockaddr_in from{};
  iovec iov{buffer, sizeof buffer};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // On failure, errno is left as recvmsg set it. UdpSocket::receive uses it to tell "nothing
  // waiting" from an error.
  while (true) {
    ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if ((msg.msg_flags & MSG_TRUNC) != 0) {  // longer than any valid datagram: drop, read on
      msg.msg_flags = 0;
      // recvmsg overwrote msg_namelen with the sender's address length, so it is reset before the
      // next read.
      msg.msg_namelen = sizeof from;
      continue;
    }
    ReceivedDatagram d;
    // The timestamp is taken at the moment of reading. Discovery uses it to date a reply however
    // late the reply is decoded.
    d.received = Clock::now();
    d.source_ip = ntohl(from.sin_addr.s_addr);
    d.source_port = ntohs(from.sin_port);
    d.bytes.assign(buffer, buffer + n);
    return d;
  }
}

}  // namespace

std::optional<ReceivedDatagram> UdpSocket::receive(const Deadline& deadline) const {
  while (true) {
    if (auto d = receive_now(fd_.get())) return d;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    if (poll_one(fd_.get(), POLLIN, deadline) <= 0) return std::nullopt;
  }
}

ReceiveDrain::ReceiveDrain(const UdpSocket& socket) : fd_(socket.fd()) {
  // Without a pipe the thread still runs but polls in 50 ms steps (see run).
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
  }
  // fd_ is only a copy of the socket's descriptor number, so the UdpSocket must outlive this
  // drain.
  thread_ = std::thread([this] { run(); });
}

ReceiveDrain::~ReceiveDrain() {
  stop();
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void ReceiveDrain::stop() {
  // The flag is set before the pipe byte is written, so the thread sees it whether the pipe or a
  // poll timeout wakes it.
  stopping_ = true;
  if (wake_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
  }
  // The joinable check lets stop run twice: from finish and again from the destructor.
  if (thread_.joinable()) thread_.join();
}

void ReceiveDrain::finish(std::vector<ReceivedDatagram>& out) {
  stop();
  // A deadline of now makes take return without waiting. The socket is then read directly on this
  // thread, since the reader thread has ended.
  take(out, Deadline(Clock::now()));
  for (std::size_t i = 0; i < kMaxQueuedDatagrams; ++i) {
    auto d = receive_now(fd_);
    if (!d) break;
    out.push_back(std::move(*d));
  }
}

void ReceiveDrain::run() {
  std::vector<ReceivedDatagram> batch;
  while (!stopping_) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Without a wake pipe the thread polls in short steps and sees the stop flag.
    int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, wake_[0] >= 0 ? 1000 : 50);
    // A poll error other than EINTR ends the thread. What it queued stays there for take.
    if (r < 0 && errno != EINTR) return;
    // A wake byte ends the thread without reading the socket further; finish reads what is left.
    if (wake_[0] >= 0 && (p[1].revents & POLLIN) != 0) return;
    // A bounded bite, so that a flood that never pauses still lets the thread see the stop flag.
    for (int i = 0; i < 4096; ++i) {
      auto d = receive_now(fd_);
      if (!d) break;
      batch.push_back(std::move(*d));
    }
    if (!batch.empty()) {
      {
        std::lock_guard lock(mutex_);
        // Swapping hands over the whole batch at once. Because a batch holds at most 4096
        // datagrams and appends stop at the limit, the queue never grows past kMaxQueuedDatagrams.
        if (queue_.empty()) {
          queue_.swap(batch);
        } else {
          // A flood must not grow the queue without bound: beyond the limit datagrams are dropped,
          // as a full socket buffer would drop them.
          for (auto& d : batch) {
            if (queue_.size() >= kMaxQueuedDatagrams) break;
            queue_.push_back(std::move(d));
          }
        }
      }
      // After a swap, batch holds the old, emptied queue. After an append, it holds moved-from
      // entries that are cleared here.
      batch.clear();
      ready_.notify_one();
    }
  }
}

std::size_t ReceiveDrain::take(std::vector<ReceivedDatagram>& out, const Deadline& deadline) {
  std::unique_lock lock(mutex_);
  // Returns at once when datagrams are queued. Otherwise it returns when run notifies or at the
  // deadline; spurious wake-ups are checked again.
  ready_.wait_until(lock, deadline.at(), [this] { return !queue_.empty(); });
  std::size_t n = queue_.size();
  // An empty out takes the whole vector by swap. Otherwise the datagrams are appended one by one.
  if (out.empty()) {
    out.swap(queue_);
  } else {
    for (auto& d : queue_) out.push_back(std::move(d));
    queue_.clear();
  }
  return n;
}

std::optional<TcpConnection> TcpConnection::connect(std::uint32_t ip, std::uint16_t port, Millis timeout) {
  // The deadline starts before the socket is created, so the whole connect is bounded by timeout.
  Deadline deadline(timeout);
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::nullopt;
  int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in to = make_address(ip, port);
  int r = ::connect(fd.get(), as_sockaddr(to), sizeof to);
  if (r != 0) {
    // An interrupted non-blocking connect goes on in the background, so it is waited for just like
    // EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR) return std::nullopt;
    short revents = 0;
    if (poll_one(fd.get(), POLLOUT, deadline, &revents) <= 0) return std::nullopt;
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR gives the outcome of the asynchronous connect. For example, a refused connection
    // leaves ECONNREFUSED there and yields nullopt.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return std::nullopt;
  }
  return TcpConnection(std::move(fd));
}

TcpConnection TcpConnection::adopt(Fd fd) {
  // The result of set_nonblocking is not checked.
  set_nonblocking(fd.get());
  return TcpConnection(std::move(fd));
}

bool TcpConnection::write_all(wire::ByteView bytes, const Deadline& deadline) const {
  wire::ByteView parts[1] = {bytes};
  return write_all(std::span<const wire::ByteView>(parts), deadline);
}

bool TcpConnection::write_all(std::span<const wire::ByteView> parts, const Deadline& deadline) const {
  return write_parts(parts, [&] { return poll_one(fd_.get(), POLLOUT, deadline) > 0; });
}

bool TcpConnection::write_all_idle(std::span<const wire::ByteView> parts, Millis idle,
                                   const std::atomic<bool>* cancel, Clock::time_point give_up) const {
  auto last_progress = Clock::now();
  std::size_t last_left = 0;
  for (auto& p : parts) last_left += p.size();
  std::size_t left_now = last_left;
  // There are two signs of progress: fewer bytes left to write, or fewer bytes unacknowledged than
  // at the last look.
  long last_unacknowledged = unacknowledged();
  return write_parts(
      parts,
      [&] {
        // Called whenever the socket would block; `left_now` is updated by the writer below.
        while (true) {
          if (cancel != nullptr && cancel->load()) return false;
          if (left_now != last_left) {
            last_left = left_now;
            last_progress = Clock::now();
          }
          if (peer_took_bytes(last_unacknowledged)) last_progress = Clock::now();
          const auto now = Clock::now();
          if (now - last_progress >= idle || now >= give_up) return false;
          // Each poll step is at most 100 ms, so cancel and SIOCOUTQ are looked at regularly, and
          // it never runs past the idle limit or give_up. For example, with idle at 10 s and the
          // last progress 9.95 s ago, the step is 50 ms.
          Deadline step(std::min({last_progress + idle, now + Millis(100), give_up}));
          int r = poll_one(fd_.get(), POLLOUT, step);
          if (r < 0) return false;
          if (r > 0) return true;
        }
      },
      &left_now);
}

namespace {

// sendfile has no MSG_NOSIGNAL: writing to a connection the peer has closed would raise SIGPIPE and
// end the program that loaded the library. While one is held, SIGPIPE is blocked on this thread,
// and one that the held calls raised is taken off again before it is unblocked (the call itself
// fails with EPIPE, which is all the library needs). errno is kept.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    // A SIGPIPE that was already pending before the hold is left alone. Otherwise, the ones raised
    // during the hold are consumed in the destructor.
    already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
  }
  ~SigpipeHold() {
    if (!held_) return;
    const int saved = errno;
    if (!already_pending_) {
      const timespec none{};
      // A zero timeout takes every pending SIGPIPE without waiting.
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = saved;
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

 private:
  sigset_t pipe_{}, previous_{};
  bool already_pending_ = false;
  bool held_ = false;
};

}  // namespace

long TcpConnection::unacknowledged() const {
  int queued = 0;
  // Yields -1 when the ioctl fails.
  return ::ioctl(fd_.get(), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

bool TcpConnection::peer_took_bytes(long& last_unacknowledged) const {
  const long now = unacknowledged();
  // An unknown count on either side never counts as progress.
  const bool took = now >= 0 && last_unacknowledged >= 0 && now < last_unacknowledged;
  last_unacknowledged = now;
  return took;
}

TcpConnection::FileSend TcpConnection::send_header_and_file(wire::ByteView header, int file_fd,
                                                            std::uint64_t offset, std::size_t count,
                                                            Millis idle, const std::atomic<bool>* cancel,
                                                            Clock::time_point give_up) const {
  auto last_progress = Clock::now();
  long last_unacknowledged = unacknowledged();
  // Whenever the socket would block: wait for room, unless the peer took nothing for `idle`,
  // `give_up` passed or the caller cancels.
  auto wait = [&] {
    while (true) {
      if (cancel != nullptr && cancel->load()) return false;
      if (peer_took_bytes(last_unacknowledged)) last_progress = Clock::now();
      const auto now = Clock::now();
      if (now - last_progress >= idle || now >= give_up) return false;
      const int r = poll_one(fd_.get(), POLLOUT,
                             Deadline(std::min({last_progress + idle, now + Millis(100), give_up})));
      if (r < 0) return false;
      if (r > 0) return true;
    }
  };
  auto blocked = [] { return errno == EAGAIN || errno == EWOULDBLOCK; };

  for (std::size_t sent = 0; sent < header.size();) {
    // Partial header sends loop until the whole header has gone. MSG_MORE holds it back so it can
    // share a segment with the file's first bytes.
    const ssize_t n = ::send(fd_.get(), header.data() + sent, header.size() - sent, MSG_NOSIGNAL | MSG_MORE);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      last_progress = Clock::now();
    } else if (errno != EINTR && (!blocked() || !wait())) {
      return FileSend::NetworkFailure;
    }
  }

  // The hold covers only the file part, because the header sends above already use MSG_NOSIGNAL.
  const SigpipeHold no_sigpipe;
  auto position = static_cast<off_t>(offset);
  std::size_t left = count;
  std::vector<std::uint8_t> copy;  // only where the file system cannot splice its pages
  while (left > 0) {
    ssize_t n;
    if (copy.empty()) {
      // sendfile advances position by what it sent.
      n = ::sendfile(fd_.get(), file_fd, &position, left);
      // These errors mean this file cannot be sent by sendfile. A buffer of at most 256 KiB is
      // made and the same bytes are retried by copying; once the buffer exists, every later round
      // copies.
      if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        copy.resize(std::min<std::size_t>(left, 256 * 1024));
        continue;
      }
      // A read error on the file is reported as FileShort.
      if (n < 0 && errno == EIO) return FileSend::FileShort;  // the file could not be read
    } else {
      const ssize_t got = ::pread(file_fd, copy.data(), std::min(left, copy.size()), position);
      if (got <= 0) return FileSend::FileShort;
      n = ::send(fd_.get(), copy.data(), static_cast<std::size_t>(got),
                 MSG_NOSIGNAL | (static_cast<std::size_t>(got) < left ? MSG_MORE : 0));
      // position moves only by what the socket accepted, so the unsent part of a chunk is read
      // again on the next round.
      if (n > 0) position += n;
    }
    if (n > 0) {
      left -= static_cast<std::size_t>(n);
      last_progress = Clock::now();
    } else if (n == 0) {
      return FileSend::FileShort;  // the file ended early
    } else if (errno != EINTR && (!blocked() || !wait())) {
      return FileSend::NetworkFailure;
    }
  }
  return FileSend::Ok;
}

template <typename WaitWritable>
bool TcpConnection::write_parts(std::span<const wire::ByteView> parts, WaitWritable wait,
                                std::size_t* left_out) const {
  std::size_t total_left = 0;
  for (auto& p : parts) total_left += p.size();
  std::size_t part = 0;
  std::size_t offset = 0;
  while (part < parts.size()) {
    if (offset == parts[part].size()) {
      ++part;
      offset = 0;
      continue;
    }
    // At most four pieces are gathered per sendmsg; the rest follow in later rounds.
    iovec iov[4];
    int count = 0;
    for (std::size_t i = part; i < parts.size() && count < 4; ++i) {
      std::size_t skip = i == part ? offset : 0;
      if (parts[i].size() == skip) continue;
      iov[count].iov_base = const_cast<std::uint8_t*>(parts[i].data() + skip);
      iov[count].iov_len = parts[i].size() - skip;
      ++count;
    }
    // count is 0 only when every remaining part is empty.
    if (count == 0) break;
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(fd_.get(), &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!wait()) return false;
      continue;
    }
    auto left = static_cast<std::size_t>(n);
    total_left -= left;
    // This reports the remaining total to write_all_idle's wait, which treats a change as
    // progress.
    if (left_out != nullptr) *left_out = total_left;
    // With parts of 3 and 5 bytes and 4 bytes written, the first part is finished and offset
    // becomes 1 in the second.
    while (left > 0 && part < parts.size()) {
      std::size_t here = std::min(left, parts[part].size() - offset);
      offset += here;
      left -= here;
      if (offset == parts[part].size()) {
        ++part;
        offset = 0;
      }
    }
  }
  return true;
}

bool TcpConnection::read_exact(std::span<std::uint8_t> out, const Deadline& deadline) const {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::recv(fd_.get(), out.data() + got, out.size() - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    // The peer closed before all the bytes came. Bytes already read stay in out but are not
    // reported.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (poll_one(fd_.get(), POLLIN, deadline) <= 0) return false;
  }
  return true;
}

long TcpConnection::read_available(std::span<std::uint8_t> out) const {
  while (true) {
    ssize_t n = ::recv(fd_.get(), out.data(), out.size(), MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    // recv returning 0 means the peer closed and maps to -1, so a result of 0 always means nothing
    // was waiting.
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool TcpConnection::wait_readable(const Deadline& deadline) const {
  return poll_one(fd_.get(), POLLIN, deadline) > 0;
}

void TcpConnection::shutdown() const {
  ::shutdown(fd_.get(), SHUT_RDWR);
}

std::optional<std::uint32_t> parse_ip_text(const char* text, std::size_t max_len) {
  if (text == nullptr) return std::nullopt;
  std::size_t len = ::strnlen(text, max_len);
  if (len == max_len) return std::nullopt;
  return wire::parse_ipv4(std::string_view(text, len));
}

}  // namespace vla::netio
