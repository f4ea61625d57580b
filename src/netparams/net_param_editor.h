// The network parameter dialog without its widgets: what its controls show when it opens, the two
// records it sends (`restore_msg`, `setip_msg`), the data exchange from its controls and its three
// commands (modify, restore defaults, restore factory settings), each a broadcast of the decoder
// library that needs no login.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netparams/moved_device.h"
#include "netparams/net_param_inputs.h"
#include "netparams/net_param_sender.h"
#include "vl_records.h"

namespace vla::devlibs {
class IDecNetLib;
}
namespace vla::platform {
class IDialogs;
}

namespace vla::netparams {

// Control ids of the dialog (each control's object name).
inline constexpr int kDeviceTypeId = 1001;
inline constexpr int kMacId = 1002;
inline constexpr int kVersionId = 1003;
inline constexpr int kIpId = 1004;
inline constexpr int kNetmaskId = 1005;
inline constexpr int kGatewayId = 1006;
inline constexpr int kModifyId = 1008;
inline constexpr int kServerPortId = 1009;
inline constexpr int kRestoreFactoryId = 1010;
inline constexpr int kDns1Id = 1016;
inline constexpr int kRestoreId = 1019;
inline constexpr int kDns2Id = 1021;
inline constexpr int kDnsId = 1022;
inline constexpr int kDhcpId = 1023;
inline constexpr int kWebPortId = 1024;
inline constexpr int kMediaPortId = 1029;
inline constexpr int kCloseId = 2;
// Labels of the controls.
inline constexpr int kDeviceTypeLabelId = 1032;
inline constexpr int kVersionLabelId = 1033;
inline constexpr int kNetmaskLabelId = 1034;
inline constexpr int kGatewayLabelId = 1035;
inline constexpr int kMacLabelId = 1036;
inline constexpr int kServerPortLabelId = 1037;
inline constexpr int kWebPortLabelId = 1038;
inline constexpr int kDns1LabelId = 1039;
inline constexpr int kDns2LabelId = 1040;
inline constexpr int kMediaPortLabelId = 1042;

// The four numbers of an address control, first number first. A cleared field reads 0.
using Ipv4Fields = std::array<std::uint8_t, 4>;

// The address of a dotted text as an address control shows it: the standard dotted-quad parser
// (inet_aton); a text it rejects, the empty text included, shows as 255.255.255.255.
Ipv4Fields AddressOfText(std::u16string_view text);
// "%u.%u.%u.%u".
std::string FormatAddress(const Ipv4Fields& address);

// Leading blanks, an optional sign, then decimal digits up to the first other character; no digits
// gives 0.
int IntegerOfText(std::u16string_view text);

// What the dialog's controls hold. Port edits hold their text as typed; the data exchange reads it.
struct NetParamControls {
  std::u16string device_type;  // 1001, read-only
  std::u16string version;      // 1003, read-only
  bool dhcp = false;           // 1023
  Ipv4Fields ip{};             // 1004
  Ipv4Fields netmask{};        // 1005
  Ipv4Fields gateway{};        // 1006
  std::u16string mac;          // 1002
  bool mac_read_only = false;
  std::u16string server_port;  // 1009
  std::u16string web_port;     // 1024
  std::u16string media_port;   // 1029, read-only
  bool dns = false;            // 1022
  Ipv4Fields dns1{};           // 1016
  Ipv4Fields dns2{};           // 1021

  bool operator==(const NetParamControls&) const = default;
};

struct CommandResult {
  bool sent = false;       // the library was called
  int library_result = 0;  // its result, when sent (0 or more: success)
  int focus_control = 0;   // the control that refused its value (0: none)
  bool succeeded() const { return sent && library_result >= 0; }
};

class NetParamEditor {
 public:
  // The records are built here, from the inputs as the dialog opens with them; they are not rebuilt
  // afterwards: every command sends the as-found values of this moment.
  NetParamEditor(NetParamInputs inputs, devlibs::IDecNetLib& decoder, platform::IDialogs& dialogs);
  // The same dialog for a device whose commands go elsewhere (a device found over ONVIF).
  NetParamEditor(NetParamInputs inputs, INetParamSender& sender, platform::IDialogs& dialogs);

  // What the controls show when the dialog opens.
  const NetParamControls& InitialControls() const { return initial_; }

  // The three commands, on the controls' current values. Each runs the data exchange first (a bad
  // port value shows its message and stops the command), refuses a text that does not fit its
  // record field, asks for confirmation, broadcasts, and reports the result by its sign.
  CommandResult Modify(const NetParamControls& controls);
  CommandResult RestoreDefaults(const NetParamControls& controls);
  CommandResult RestoreFactory(const NetParamControls& controls);

  const _msg_broadcast_t& restore_msg() const { return restore_msg_; }
  const _msg_setip_t& setip_msg() const { return setip_msg_; }
  const NetParamInputs& inputs() const { return inputs_; }
  // Where the device went at the last modify it acknowledged; nullopt before any.
  const std::optional<MovedDevice>& moved() const { return moved_; }

 private:
  // A text of the inputs that could not be put into its record field.
  struct FieldProblem {
    std::u16string text;
    std::size_t capacity;  // bytes of the field, terminator included
    bool unconvertible;    // holds characters the code page lacks
  };
  enum class Restore { Defaults, Factory };

  void Initialise();
  void BuildAsFound();
  // The data exchange from the controls, in the dialog's order; false (after its message) when a
  // value is refused, with the control to focus in *focus.
  bool ExchangeFromControls(const NetParamControls& controls, int* focus);
  bool ExchangePort(std::u16string_view text, int control, std::uint32_t* value, int* focus);
  // Puts text into a record field; a text that does not fit is noted, never cut.
  template <std::size_t N>
  void PutText(char (&field)[N], std::u16string_view text, std::vector<FieldProblem>* problems);
  // Shows the message for the first problem; false when there was one.
  bool RefuseProblems(const std::vector<FieldProblem>& problems);
  CommandResult RunRestore(Restore which, const NetParamControls& controls);

  NetParamInputs inputs_;
  std::unique_ptr<INetParamSender> own_sender_;
  INetParamSender& sender_;
  platform::IDialogs& dialogs_;

  _msg_broadcast_t restore_msg_{};
  _msg_setip_t setip_msg_{};
  std::vector<FieldProblem> as_found_problems_;
  NetParamControls initial_;

  // Members that the data exchange fills from the controls.
  bool dhcp_ = false;
  bool dns_ = false;
  std::uint32_t server_port_ = 0;
  std::uint32_t web_port_ = 0;
  std::uint32_t media_port_ = 0;

  std::optional<MovedDevice> moved_;
};

}  // namespace vla::netparams
