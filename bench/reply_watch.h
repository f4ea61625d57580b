// Watches UDP datagrams on the loopback interface that leave one of a few source ports (the
// simulator's discovery ports) and keeps the kernel's receive time of the latest one: the moment
// the last reply reached the searching host, seen on the receiving side rather than taken from the
// simulator's schedule. Needs CAP_NET_RAW (a packet socket); without it, available() is false.
#pragma once

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <thread>
#include <vector>

namespace vla::bench {

inline std::int64_t RealtimeNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class ReplyWatch {
 public:
  explicit ReplyWatch(std::initializer_list<std::uint16_t> source_ports) : ports_(source_ports) {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd_ < 0) return;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    int on = 1, buffer = 64 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~ReplyWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  ReplyWatch(const ReplyWatch&) = delete;
  ReplyWatch& operator=(const ReplyWatch&) = delete;

  bool available() const { return fd_ >= 0; }
  // Starts a measurement: forget the latest reply, count every reply from now on as "before".
  void Reset() {
    latest_before_.store(0);
    cutoff_.store(INT64_MAX);
    after_.store(0);
  }
  // Replies received after t (CLOCK_REALTIME ns) count as "after" (the search had returned).
  void CutAt(std::int64_t t) { cutoff_.store(t); }
  // Receive time (CLOCK_REALTIME ns) of the latest reply up to the cut; 0 when none was seen.
  std::int64_t Latest() const { return latest_before_.load(); }
  int After() const { return after_.load(); }

 private:
  void Run() {
    std::uint8_t packet[2048];
    char control[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      iovec iov{packet, sizeof packet};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
      if (n < 28) continue;
      std::size_t ihl = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
      if (packet[9] != IPPROTO_UDP || static_cast<std::size_t>(n) < ihl + 8) continue;
      std::uint16_t sport = static_cast<std::uint16_t>(packet[ihl] << 8 | packet[ihl + 1]);
      if (std::find(ports_.begin(), ports_.end(), sport) == ports_.end()) continue;
      std::int64_t t = RealtimeNs();
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          t = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
      }
      if (t <= cutoff_.load()) {
        if (t > latest_before_.load()) latest_before_.store(t);
      } else {
        ++after_;
      }
    }
  }

  std::vector<std::uint16_t> ports_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> latest_before_{0};
  std::atomic<std::int64_t> cutoff_{INT64_MAX};
  std::atomic<int> after_{0};
  std::thread thread_;
};

}  // namespace vla::bench
