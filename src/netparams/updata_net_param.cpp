/*
 * Builds the dialog's Qt widgets and connects them to a NetParamEditor, which does all the
 * checking and sending. Each control is named by its decimal control id. The editor's initial
 * controls are shown once at construction. Each button reads every control back into a
 * NetParamControls, passes it to one editor command and then focuses the control that command
 * refused, if any.
 */
#include "netparams/updata_net_param.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "i18n/translation_catalogue.h"
#include "netparams/ip_address_ctrl.h"
#include "platform/qt/qt_text.h"

namespace vla::netparams {
namespace {

using platform::qt::ToQString;
using platform::qt::ToU16;

QString Translated(const char16_t* key) {
  return ToQString(i18n::Translate(key));
}

// The object name is the decimal id, which AfterCommand later looks up with findChild; a widget
// given no id is never focused that way.
template <typename Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

CUpdataNetParam::CUpdataNetParam(NetParamInputs inputs, devlibs::IDecNetLib& decoder,
                                 platform::IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), editor_(std::move(inputs), decoder, dialogs) {
  Wire();
}

// The dialog holds the sender, and the editor is handed a reference to it.
CUpdataNetParam::CUpdataNetParam(NetParamInputs inputs, std::unique_ptr<INetParamSender> sender,
                                 platform::IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), sender_(std::move(sender)), editor_(std::move(inputs), *sender_, dialogs) {
  Wire();
}

void CUpdataNetParam::Wire() {
  setObjectName(QString::number(kDialogId));
  // The controls must exist before the connections and OnInitDialog, which both use their
  // pointers.
  CreateControls();

  // ---- Wiring: the dialog's buttons and their handlers. ----
  connect(modify_, &QPushButton::clicked, this, [this] { OnModify(); });                   // 1008
  connect(restore_, &QPushButton::clicked, this, [this] { OnRestore(); });                 // 1019
  connect(restore_factory_, &QPushButton::clicked, this, [this] { OnRestoreFactory(); });  // 1010
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);                          // 2
  // Escape: QDialog's own cancel (reject). Enter presses nothing: no button is a default one.

  OnInitDialog();
}

CUpdataNetParam::~CUpdataNetParam() = default;

void CUpdataNetParam::CreateControls() {
  setFont(QFont(QStringLiteral("Arial"), 9));
  // Each label is remembered with its catalogue key; its text is set only later, in OnInitDialog.
  auto label = [this](int id, const char16_t* key) {
    auto* l = Named(new QLabel(this), id);
    labels_[id] = {l, key};
    return l;
  };
  auto read_only_edit = [this](int id) {
    auto* e = Named(new QLineEdit(this), id);
    e->setReadOnly(true);
    return e;
  };
  // One validator, owned by the dialog, serves both editable port edits. It accepts only digits,
  // and also the empty text, so an emptied port still reaches the editor's "EnterInteger" message.
  const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  auto port_edit = [this, digits](int id) {
    auto* e = Named(new QLineEdit(this), id);
    e->setValidator(digits);
    return e;
  };

  device_type_ = read_only_edit(kDeviceTypeId);
  version_ = read_only_edit(kVersionId);
  dhcp_ = Named(new QCheckBox(this), kDhcpId);
  ip_ = Named(new CIpAddressCtrl(this), kIpId);
  netmask_ = Named(new CIpAddressCtrl(this), kNetmaskId);
  gateway_ = Named(new CIpAddressCtrl(this), kGatewayId);
  mac_ = Named(new QLineEdit(this), kMacId);
  server_port_ = port_edit(kServerPortId);
  web_port_ = port_edit(kWebPortId);
  // The media port is shown read-only; the editor derives it from the server port once.
  media_port_ = read_only_edit(kMediaPortId);
  dns_ = Named(new QCheckBox(this), kDnsId);
  dns1_ = Named(new CIpAddressCtrl(this), kDns1Id);
  dns2_ = Named(new CIpAddressCtrl(this), kDns2Id);
  modify_ = Named(new QPushButton(this), kModifyId);
  restore_ = Named(new QPushButton(this), kRestoreId);
  restore_factory_ = Named(new QPushButton(this), kRestoreFactoryId);
  close_ = Named(new QPushButton(this), kCloseId);
  for (QPushButton* button : {modify_, restore_, restore_factory_, close_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // Two columns of label and control, the switches above what they govern, the commands below.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  // Column 2 is a fixed gap between the two pairs, and only the control columns 1 and 4 stretch.
  grid->setColumnMinimumWidth(2, 16);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  auto pair = [grid](int row, int column, QWidget* caption, QWidget* control) {
    grid->addWidget(caption, row, column);
    grid->addWidget(control, row, column + 1);
  };
  pair(0, 0, label(kDeviceTypeLabelId, u"DeviceType"), device_type_);
  pair(0, 3, label(kVersionLabelId, u"Version"), version_);
  auto* ip_label = new QLabel(QStringLiteral("IP:"), this);  // no id: keeps its text in every language
  pair(1, 0, ip_label, ip_);
  pair(1, 3, label(kNetmaskLabelId, u"NetMask"), netmask_);
  pair(2, 0, label(kGatewayLabelId, u"NetGateWay"), gateway_);
  pair(2, 3, label(kMacLabelId, u"NetMAC"), mac_);
  pair(3, 0, label(kServerPortLabelId, u"ServerPort"), server_port_);
  pair(3, 3, label(kWebPortLabelId, u"WebPort"), web_port_);
  pair(4, 0, label(kMediaPortLabelId, u"MediaPort"), media_port_);
  // The DHCP box spans both columns of the right-hand pair, and the DNS box both columns of the
  // left.
  grid->addWidget(dhcp_, 4, 3, 1, 2);
  grid->addWidget(dns_, 5, 0, 1, 2);
  pair(6, 0, label(kDns1LabelId, u"FirstDNS"), dns1_);
  pair(6, 3, label(kDns2LabelId, u"SecondDNS"), dns2_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(modify_);
  buttons->addWidget(restore_);
  buttons->addWidget(restore_factory_);
  buttons->addStretch(1);
  buttons->addWidget(close_);

  auto* all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addSpacing(8);
  all->addLayout(buttons);
  // The dialog takes the size its texts need in the chosen language, and keeps it.
  all->setSizeConstraint(QLayout::SetFixedSize);
}

void CUpdataNetParam::OnInitDialog() {
  const NetParamControls& initial = editor_.InitialControls();
  // Read-only follows the editor's mac_read_only, which it took from the inputs' mac_locked.
  mac_->setReadOnly(initial.mac_read_only);
  setWindowTitle(Translated(u"DeviceSetting"));
  // Labels get their translated texts here, not when they are created.
  for (const auto& [id, entry] : labels_) entry.first->setText(Translated(entry.second));
  dhcp_->setText(Translated(u"EnableDHCP"));
  dns_->setText(Translated(u"EnableDNS"));
  modify_->setText(Translated(u"UpdateNetParams"));
  restore_->setText(Translated(u"Restore"));
  restore_factory_->setText(Translated(u"RestoreFactory"));
  close_->setText(Translated(u"Close"));
  ShowControls(initial);
}

void CUpdataNetParam::ShowControls(const NetParamControls& c) {
  device_type_->setText(ToQString(c.device_type));
  version_->setText(ToQString(c.version));
  dhcp_->setChecked(c.dhcp);
  ip_->SetAddress(c.ip);
  netmask_->SetAddress(c.netmask);
  gateway_->SetAddress(c.gateway);
  mac_->setText(ToQString(c.mac));
  server_port_->setText(ToQString(c.server_port));
  web_port_->setText(ToQString(c.web_port));
  media_port_->setText(ToQString(c.media_port));
  dns_->setChecked(c.dns);
  dns1_->SetAddress(c.dns1);
  dns2_->SetAddress(c.dns2);
}

// Read-only controls are read back too, because the editor takes the type and version from them at
// every command.
NetParamControls CUpdataNetParam::ReadControls() const {
  NetParamControls c;
  c.device_type = ToU16(device_type_->text());
  c.version = ToU16(version_->text());
  c.dhcp = dhcp_->isChecked();
  c.ip = ip_->GetAddress();
  c.netmask = netmask_->GetAddress();
  c.gateway = gateway_->GetAddress();
  c.mac = ToU16(mac_->text());
  c.mac_read_only = mac_->isReadOnly();
  c.server_port = ToU16(server_port_->text());
  c.web_port = ToU16(web_port_->text());
  c.media_port = ToU16(media_port_->text());
  c.dns = dns_->isChecked();
  c.dns1 = dns1_->GetAddress();
  c.dns2 = dns2_->GetAddress();
  return c;
}

// Each button handler passes a fresh reading of all controls, so any edits made since the last
// command count.
void CUpdataNetParam::OnModify() {
  AfterCommand(editor_.Modify(ReadControls()));
}

void CUpdataNetParam::OnRestore() {
  AfterCommand(editor_.RestoreDefaults(ReadControls()));
}

void CUpdataNetParam::OnRestoreFactory() {
  AfterCommand(editor_.RestoreFactory(ReadControls()));
}

void CUpdataNetParam::AfterCommand(const CommandResult& result) {
  // 0 means no control refused its value, so nothing is focused.
  if (result.focus_control == 0) return;
  // Controls are found by the object name Named gave them; an id with no widget is ignored.
  QWidget* control = findChild<QWidget*>(QString::number(result.focus_control));
  if (control == nullptr) return;
  control->setFocus();
  // A line edit gets its whole text selected so the refused value can be retyped; other controls
  // only take focus.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace vla::netparams
