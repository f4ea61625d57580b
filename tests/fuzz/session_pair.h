// A session of the libraries whose device is a byte stream: the fuzzer's bytes are all the device
// ever says (then it closes its sending side), and what the library sends is taken and dropped.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "vla/netio/session.h"

namespace vla::fuzz {

class DeviceStream {
 public:
  DeviceStream(const std::uint8_t* data, std::size_t size) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    device_ = pair[1];
    session_ = netio::Session::adopt(netio::Fd(pair[0]), 0x7F000001u);
    // The device's side: its bytes, then the end of its stream; meanwhile everything the library
    // sends is read and dropped, so no write of the library ever blocks.
    sink_ = std::thread([this, data, size] {
      std::size_t sent = 0;
      while (sent < size) {
        const ssize_t n = ::send(device_, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(device_, SHUT_WR);
      char buffer[65536];
      while (::recv(device_, buffer, sizeof buffer, 0) > 0) {
      }
    });
  }
  ~DeviceStream() {
    if (session_) session_->mark_broken();  // the library's side ends: the sink's read returns
    session_.reset();
    if (sink_.joinable()) sink_.join();
    if (device_ >= 0) ::close(device_);
  }
  DeviceStream(const DeviceStream&) = delete;
  DeviceStream& operator=(const DeviceStream&) = delete;

  netio::Session* session() const { return session_.get(); }

 private:
  int device_ = -1;
  std::unique_ptr<netio::Session> session_;
  std::thread sink_;
};

}  // namespace vla::fuzz
