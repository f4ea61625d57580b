/*
 * Builds the dialog's inputs for one device. Most texts come straight from its list row; the web
 * port, DNS and DHCP switches, DNS servers and MAC lock come from its found record.
 */
#include "netparams/net_param_inputs.h"

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace vla::netparams {

NetParamInputs InputsFromRow(const listview::RowTexts& row, const DeviceEntry& record) {
  NetParamInputs in;
  in.type_text = row[4];
  in.version_text = row[9];
  in.ip_text = row[1];
  in.netmask_text = row[6];
  in.gateway_text = row[7];
  in.mac_text = row[8];
  in.server_port_text = row[2];
  const std::string web_port = std::to_string(record.msg.web_port);
  // Each ASCII digit widens to one UTF-16 unit.
  in.web_port_text.assign(web_port.begin(), web_port.end());
  in.dns_on = record.msg.dns_enable == 1 ? 1 : 0;
  in.dns1_text = platform::NarrowFieldToWide(record.msg.dns1, platform::CodePage::Ansi);
  in.dns2_text = platform::NarrowFieldToWide(record.msg.dns2, platform::CodePage::Ansi);
  // A wireless byte of 255 becomes -1 here, not 1.
  in.mac_locked = static_cast<std::int8_t>(record.wireless);
  // The DHCP box shows what the device reports: a dhcp_enable byte of 1 ticks it.
  in.dhcp_on = record.dhcp_enable == 1 ? 1 : 0;
  return in;
}

}  // namespace vla::netparams
