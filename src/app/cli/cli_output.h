// The device list as text: an aligned table (the window's translated titles), or for scripts CSV
// (RFC 4180) and JSON keyed by stable field names.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_devices.h"
#include "listview/device_list_model.h"

namespace vla::cli {

struct DeviceTable {
  std::vector<std::u16string> titles;             // one per column
  std::vector<std::vector<std::u16string>> rows;  // each as many cells as titles
};

// Every column of the list: the header's columns, at least the eleven fixed ones (a title the
// header does not give is empty), rows in the list's order.
DeviceTable TableFromModel(const listview::DeviceListModel& model);

// UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Terminal cells a text takes: wide East Asian characters 2, combining marks and controls 0.
int DisplayWidth(std::u16string_view text);

// Titles line and one line per row; columns padded to their widest cell, two spaces apart, no
// trailing blanks. Control characters show as a blank so a row stays on its line.
std::string FormatTable(const DeviceTable& table);
// Titles record, then one record per row; CRLF line ends; fields quoted when they hold a comma,
// a quote or any control character (CR and LF included, C1 controls and U+2028/U+2029 too), quotes
// doubled. Nothing else is changed,
// so a reader that follows RFC 4180 gets every cell back as it was.
std::string FormatCsv(const DeviceTable& table);

// The stable field names of a device for scripts, in their order: ip, data_port, type, link,
// netmask, gateway, mac, version, web_port, family.
const std::vector<std::string>& DeviceFieldNames();
// One device as a JSON object keyed by those names; data_port and web_port are numbers, link is
// "wire" or "wireless", family "decoder" or "camera" (which library found it).
nlohmann::ordered_json DeviceJson(const FoundDevice& device);
// The found devices as CSV with the field names as header, or as a JSON array of objects.
std::string FormatDevicesCsv(const std::vector<FoundDevice>& devices);
std::string FormatDevicesJson(const std::vector<FoundDevice>& devices);
// A JSON document as the commands print it: indented by two, UTF-8, with a final line end.
std::string JsonText(const nlohmann::ordered_json& document);

}  // namespace vla::cli
