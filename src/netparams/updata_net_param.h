// The network parameter dialog: one device's address, mask, gateway, MAC, ports, DNS servers and
// the DHCP and DNS switches, with the three broadcast commands. The widgets only show and collect
// values; NetParamEditor holds the records and runs the commands.
#pragma once

#include <QDialog>
#include <map>
#include <optional>

#include "netparams/net_param_editor.h"
#include "netparams/net_param_inputs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vla::devlibs {
class IDecNetLib;
}
namespace vla::platform {
class IDialogs;
}

namespace vla::netparams {

class CIpAddressCtrl;

class CUpdataNetParam final : public QDialog {
 public:
  static constexpr int kDialogId = 133;

  // The inputs are taken as the dialog opens; the records are built from them at once.
  CUpdataNetParam(NetParamInputs inputs, devlibs::IDecNetLib& decoder, platform::IDialogs& dialogs,
                  QWidget* parent = nullptr);
  // The dialog for a device whose commands go through `sender` (a device found over ONVIF); the
  // dialog keeps the sender.
  CUpdataNetParam(NetParamInputs inputs, std::unique_ptr<INetParamSender> sender, platform::IDialogs& dialogs,
                  QWidget* parent = nullptr);
  ~CUpdataNetParam() override;

  // The three commands (buttons 1008, 1019, 1010).
  void OnModify();
  void OnRestore();
  void OnRestoreFactory();

  // What the controls hold now.
  NetParamControls ReadControls() const;
  // Where the device went at the last modify it acknowledged.
  const std::optional<MovedDevice>& Moved() const { return editor_.moved(); }
  const NetParamEditor& Editor() const { return editor_; }

 private:
  void Wire();
  void CreateControls();
  void OnInitDialog();
  void ShowControls(const NetParamControls& controls);
  void AfterCommand(const CommandResult& result);

  std::unique_ptr<INetParamSender> sender_;  // before the editor, which refers to it
  NetParamEditor editor_;

  QLineEdit* device_type_ = nullptr;        // 1001
  QLineEdit* version_ = nullptr;            // 1003
  QCheckBox* dhcp_ = nullptr;               // 1023
  CIpAddressCtrl* ip_ = nullptr;            // 1004
  CIpAddressCtrl* netmask_ = nullptr;       // 1005
  CIpAddressCtrl* gateway_ = nullptr;       // 1006
  QLineEdit* mac_ = nullptr;                // 1002
  QLineEdit* server_port_ = nullptr;        // 1009
  QLineEdit* web_port_ = nullptr;           // 1024
  QLineEdit* media_port_ = nullptr;         // 1029
  QCheckBox* dns_ = nullptr;                // 1022
  CIpAddressCtrl* dns1_ = nullptr;          // 1016
  CIpAddressCtrl* dns2_ = nullptr;          // 1021
  QPushButton* modify_ = nullptr;           // 1008
  QPushButton* restore_ = nullptr;          // 1019
  QPushButton* restore_factory_ = nullptr;  // 1010
  QPushButton* close_ = nullptr;            // 2
  // Labels by id, with the key of their caption.
  std::map<int, std::pair<QLabel*, const char16_t*>> labels_;
};

}  // namespace vla::netparams
