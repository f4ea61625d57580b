// What the network parameter dialog is opened with: one device's values, taken from its row of the
// device list and from its found record.
#pragma once

#include <string>

#include "listview/device_list_model.h"
#include "vl_records.h"

namespace vla::netparams {

// The dialog's inputs, in the order the dialog declares them. Texts are UTF-16; the integers are
// signed 32-bit as the opener sets them.
struct NetParamInputs {
  std::u16string type_text;     // column 4: type word or device name
  std::u16string version_text;  // column 9
  int dhcp_on = 0;              // 1 ticks the DHCP box
  std::u16string ip_text;       // column 1
  std::u16string netmask_text;  // column 6
  std::u16string gateway_text;  // column 7
  std::u16string mac_text;      // column 8
  std::u16string web_port_text;
  std::u16string server_port_text;  // column 2
  int dns_on = 0;                   // 1 ticks the DNS box
  std::u16string dns1_text;
  std::u16string dns2_text;
  int mac_locked = 0;  // 1 makes the MAC edit read-only

  bool operator==(const NetParamInputs&) const = default;
};

// The inputs of the device shown in `row`, whose found record is `record`:
//  - the texts of columns 4, 9, 1, 6, 7, 8 and 2 as the row shows them;
//  - web_port_text: the record's web port in decimal;
//  - dns_on: 1 when the record's dns_enable is 1, else 0; dns1_text and dns2_text from the record
//    (ANSI code page);
//  - mac_locked: the record's wireless byte, sign-extended (so only 1 locks the MAC edit);
//  - dhcp_on: 1 when the record's dhcp_enable byte is 1, else 0.
NetParamInputs InputsFromRow(const listview::RowTexts& row, const DeviceEntry& record);

}  // namespace vla::netparams
