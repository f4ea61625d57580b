// Where the network parameter dialog's three commands go. For a device of the decoder library they
// are broadcasts that need no login (DecoderBroadcasts); for a device found over ONVIF they are
// calls of its device service with the window's login (src/onvif/onvif_net_params.h).
#pragma once

#include <string>

#include "vl_records.h"

namespace vla::devlibs {
class IDecNetLib;
}

namespace vla::netparams {

class INetParamSender {
 public:
  virtual ~INetParamSender() = default;
  // Each returns the library's result: 0 or more for success.
  virtual int SetIp(const _msg_setip_t& msg) = 0;
  virtual int RestoreDefault(const _msg_broadcast_t& msg) = 0;
  virtual int RestoreFactory(const _msg_broadcast_t& msg) = 0;
  // Why the last command failed, shown under the failure message ("" adds nothing).
  virtual std::u16string FailureDetail() const { return {}; }
};

// The decoder library's three broadcasts.
class DecoderBroadcasts final : public INetParamSender {
 public:
  explicit DecoderBroadcasts(devlibs::IDecNetLib& decoder) : decoder_(decoder) {}
  int SetIp(const _msg_setip_t& msg) override;
  int RestoreDefault(const _msg_broadcast_t& msg) override;
  int RestoreFactory(const _msg_broadcast_t& msg) override;

 private:
  devlibs::IDecNetLib& decoder_;
};

}  // namespace vla::netparams
