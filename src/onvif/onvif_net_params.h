// The network parameter dialog's commands for a device found over ONVIF: a modify becomes the device
// service's Set operations (DNS, gateway, web port, then the address, which moves the device last),
// the two restores SetSystemFactoryDefault (Soft keeps the device's network, Hard does not). Every
// call carries the login of the window's edits; a failure says why under the dialog's message.
#pragma once

#include <string>

#include "devlibs/onvif_client.h"
#include "netparams/net_param_sender.h"

namespace vla::onvif_app {

class OnvifNetParamSender final : public netparams::INetParamSender {
 public:
  OnvifNetParamSender(devlibs::IOnvifClient& client, onvif::Target target, std::string interface_token)
      : client_(client), target_(std::move(target)), interface_token_(std::move(interface_token)) {}

  int SetIp(const _msg_setip_t& msg) override;
  int RestoreDefault(const _msg_broadcast_t& msg) override;
  int RestoreFactory(const _msg_broadcast_t& msg) override;
  std::u16string FailureDetail() const override { return failure_; }

 private:
  int Report(const onvif::Result& r);

  devlibs::IOnvifClient& client_;
  onvif::Target target_;
  std::string interface_token_;
  std::u16string failure_;
};

}  // namespace vla::onvif_app
