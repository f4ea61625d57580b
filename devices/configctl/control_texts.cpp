/*
 * Loads a host-chosen ".lang" file of key=text lines into a map and answers text lookups through a
 * fallback chain: the loaded text, then the built-in English table, then the key itself. TextKeys
 * exposes that same English table, so callers can list every key the control knows. Load clears
 * the map before anything else, so after a failed or repeated Load, Get sees only what the latest
 * successful file supplied on top of English.
 */
#include "control_texts.h"

#include <array>
#include <fstream>

namespace vla::configctl {
namespace {

// Get searches this table linearly by key. Texts with %1..%4 markers are filled by QString::arg in
// the pages (UptimeFormat takes four values, ChannelNumber, NetworkMoved and the user messages
// take one), so a translated text needs the same markers to show those values.
constexpr std::array kKeys = {
    TextKey{"PageInformation", "Information"},
    TextKey{"PageNetwork", "Network"},
    TextKey{"PageVideo", "Video encoding"},
    TextKey{"PageTime", "Date and time"},
    TextKey{"PageUsers", "Users"},
    TextKey{"Refresh", "Refresh"},
    TextKey{"Save", "Save"},
    TextKey{"Model", "Model"},
    TextKey{"DeviceName", "Device name"},
    TextKey{"SerialNumber", "Serial number"},
    TextKey{"FirmwareVersion", "Firmware version"},
    TextKey{"HardwareVersion", "Hardware version"},
    TextKey{"MacAddress", "MAC address"},
    TextKey{"VideoChannels", "Video channels"},
    TextKey{"AlarmInputs", "Alarm inputs"},
    TextKey{"AlarmOutputs", "Alarm outputs"},
    TextKey{"Uptime", "Running for"},
    TextKey{"UptimeFormat", "%1 d %2 h %3 min %4 s"},
    TextKey{"Sessions", "Logged-in sessions"},
    TextKey{"CpuLoad", "CPU load"},
    TextKey{"MemoryUse", "Memory use"},
    TextKey{"IpAddress", "IP address"},
    TextKey{"SubnetMask", "Subnet mask"},
    TextKey{"Gateway", "Gateway"},
    TextKey{"PreferredDns", "Preferred DNS server"},
    TextKey{"AlternateDns", "Alternate DNS server"},
    TextKey{"DataPort", "Data port"},
    TextKey{"WebPort", "Web port"},
    TextKey{"Dhcp", "Obtain the address automatically (DHCP)"},
    TextKey{"DnsEnable", "Use the DNS servers"},
    TextKey{"Channel", "Channel"},
    TextKey{"ChannelNumber", "Channel %1"},
    TextKey{"Codec", "Codec"},
    TextKey{"Resolution", "Resolution"},
    TextKey{"FrameRate", "Frame rate (frames/s)"},
    TextKey{"BitRate", "Bit rate (kbit/s)"},
    TextKey{"RateControl", "Bit rate control"},
    TextKey{"ConstantRate", "Constant (CBR)"},
    TextKey{"VariableRate", "Variable (VBR)"},
    TextKey{"DeviceClock", "Device clock"},
    TextKey{"TimeZone", "Time zone"},
    TextKey{"NtpEnable", "Synchronise with an NTP server"},
    TextKey{"NtpServer", "NTP server"},
    TextKey{"NewTime", "New date and time"},
    TextKey{"UseComputerTime", "Take this computer's time"},
    TextKey{"UserName", "User name"},
    TextKey{"Level", "Level"},
    TextKey{"LevelAdministrator", "Administrator"},
    TextKey{"LevelOperator", "Operator"},
    TextKey{"LevelViewer", "Viewer"},
    TextKey{"NewPassword", "Password"},
    TextKey{"ConfirmPassword", "Confirm password"},
    TextKey{"AddUser", "Add user"},
    TextKey{"ChangePassword", "Change password"},
    TextKey{"RemoveUser", "Remove user"},
    TextKey{"Reading", "Reading from the device..."},
    TextKey{"Writing", "Writing to the device..."},
    TextKey{"Saved", "Saved."},
    TextKey{"ReadFailed", "The device did not answer; the values shown may be out of date."},
    TextKey{"WriteFailed", "The device did not take the change; nothing was changed."},
    TextKey{"NotConnected", "Not connected to a device."},
    TextKey{"NetworkMoved", "Saved. The device now answers at %1; search again to find it there."},
    TextKey{"BadIpAddress", "The IP address is not valid."},
    TextKey{"BadSubnetMask", "The subnet mask is not valid."},
    TextKey{"BadGateway", "The gateway must be 0.0.0.0 or an address in the device's subnet."},
    TextKey{"BadPreferredDns", "The preferred DNS server is not a valid address."},
    TextKey{"BadAlternateDns", "The alternate DNS server is not a valid address."},
    TextKey{"BadDataPort", "The data port must be a number from 1 to 65535."},
    TextKey{"BadWebPort", "The web port must be a number from 1 to 65535 other than the data port."},
    TextKey{"BadVideo", "These encoding values are not supported by the device."},
    TextKey{"BadFrameRate", "The frame rate must be from 1 to 30 frames per second."},
    TextKey{"BadBitRate", "The bit rate must be from 64 to 16384 kbit/s."},
    TextKey{"BadTime", "The date must lie in the years 2000 to 2099."},
    TextKey{"BadNtpServer", "Enter the NTP server as a host name or an IP address."},
    TextKey{"BadUserName", "A user name has 1 to 23 letters, digits, '_', '.' or '-'."},
    TextKey{"PasswordEmpty", "Enter the password twice."},
    TextKey{"PasswordsDiffer", "The two passwords differ."},
    TextKey{"PasswordTooLong", "A password has at most 64 bytes."},
    TextKey{"SelectUser", "Select a user in the list first."},
    TextKey{"UserAdded", "User %1 was added."},
    TextKey{"PasswordChanged", "The password of %1 was changed."},
    TextKey{"UserRemoved", "User %1 was removed."},
};

}  // namespace

std::span<const TextKey> TextKeys() {
  return kKeys;
}

bool ControlTexts::Load(const std::string& path) {
  // Clearing happens before the open, so a path that cannot be opened also drops the texts of any
  // earlier file.
  loaded_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    // Only the file's first line is checked for the mark; compare on a line shorter than three
    // bytes just compares unequal.
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    // Strips the carriage return of CRLF files, so a key or text never ends in '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    // Lines without '=' or with an empty key are skipped. Only the first '=' splits, so "A=b=c"
    // gives key "A" and text "b=c"; nothing is trimmed, so "Save = X" gives key "Save " and text "
    // X".
    if (eq == std::string::npos || eq == 0) continue;
    std::string text;
    // Only a backslash directly followed by 'n' becomes a line break; any other backslash,
    // including one at the end of the line, is kept as it is.
    for (std::size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
        text += '\n';
        ++i;
      } else {
        text += line[i];
      }
    }
    // A key that appears twice keeps the text of its later line.
    loaded_[line.substr(0, eq)] = std::move(text);
  }
  return true;
}

std::string ControlTexts::Get(std::string_view key) const {
  // An empty loaded text counts as absent, so "Save=" falls back to the English text instead of
  // blanking the button.
  if (auto it = loaded_.find(key); it != loaded_.end() && !it->second.empty()) return it->second;
  for (const TextKey& k : kKeys)
    if (key == k.key) return k.english;
  // An unknown key is shown as the key itself.
  return std::string(key);
}

}  // namespace vla::configctl
