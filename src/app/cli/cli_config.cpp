/*
 * Implements the config command: get or set one settings page of a camera-library device found by
 * MAC. RunConfigCommand checks the KEY=VALUE list, reads the password, runs a search, picks the
 * one camera-library device with that MAC, logs in and hands a ConfigLogin to RunPage. RunPage
 * reads the page's block through the configuration window's parameter callbacks; for a set it
 * applies each edit to that block, runs the library's check, writes, and reads the block back.
 * Each page becomes an ordered JSON object whose key order Format uses as column order for table,
 * CSV or JSON output.
 */
#include "app/cli/cli_config.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "app/cli/cli_devices.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_search.h"
#include "config/camera_login.h"
#include "config/parameter_callbacks.h"
#include "kornet_config.h"
#include "platform/dialogs.h"
#include "platform/text.h"

namespace vla::cli {
namespace {

using Json = nlohmann::ordered_json;

// ---- values ----------------------------------------------------------------------------------

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  // The text of a fixed-size char field, as many bytes as KnCfgFieldLength reports for it within
  // its N bytes.
  return std::string(field, KnCfgFieldLength(field, N));
}

// A value into a text field with its NUL; false when it does not fit.
template <std::size_t N>
bool Put(char (&field)[N], const std::string& value) {
  // At least one byte must stay for the NUL: a char[16] field takes at most 15 characters; zeroing
  // all N bytes first leaves no old text after the new one.
  if (value.size() >= N) return false;
  std::memset(field, 0, N);
  std::memcpy(field, value.data(), value.size());
  return true;
}

// Decimal digits only, at most max.
bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
  // At most 10 digits keeps value below 10^10, so value * 10 cannot overflow; leading zeros are
  // accepted, "007" gives 7.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > max) return false;
  out = value;
  return true;
}

// Case-sensitive: "ON" or "Yes" are neither and give nullopt.
std::optional<bool> ParseSwitch(const std::string& text) {
  if (text == "on" || text == "1" || text == "true" || text == "yes") return true;
  if (text == "off" || text == "0" || text == "false" || text == "no") return false;
  return std::nullopt;
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}

// Example: -330 gives m = 330, so 5 hours and 30 minutes and the text "-05:30".
std::string OffsetText(std::int32_t minutes) {
  char text[16];
  const int m = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', m / 60, m % 60);
  return text;
}

// "+HH:MM" or "-HH:MM".
std::optional<std::int32_t> ParseOffset(const std::string& text) {
  // Example: "+05:30" gives 5 * 60 + 30 = 330. Hours up to 14 and minutes up to 59 pass here, so
  // "+14:59" parses; RunPage runs KnTimeConfigCheck on the whole block before anything is written.
  std::uint64_t hours = 0, minutes = 0;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
      !ParseNumber(text.substr(1, 2), 14, hours) || !ParseNumber(text.substr(4, 2), 59, minutes))
    return std::nullopt;
  const auto value = static_cast<std::int32_t>(hours * 60 + minutes);
  return text[0] == '-' ? -value : value;
}

// The time as "YYYY-MM-DD HH:MM:SS", or with `iso` as "YYYY-MM-DDTHH:MM:SSZ".
std::string TimeText(std::int64_t seconds, bool iso) {
  // Breaks the seconds down as UTC; TimeJson gets the local text by adding the offset before
  // calling this. When gmtime_r fails the text is empty.
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, iso ? "%04d-%02d-%02dT%02d:%02d:%02dZ" : "%04d-%02d-%02d %02d:%02d:%02d",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// "YYYY-MM-DD HH:MM:SS" (or with a 'T' between) read as a time of the device's zone, as seconds of
// that zone's clock since 1970; nullopt for anything else, also for a day that does not exist.
std::optional<std::int64_t> ParseLocalTime(const std::string& text) {
  // Positions are fixed: exactly 19 characters with '-', '-', ' ' or 'T', ':' and ':' at indexes
  // 4, 7, 10, 13 and 16.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  std::uint64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!ParseNumber(text.substr(0, 4), 9999, y) || !ParseNumber(text.substr(5, 2), 12, mo) ||
      !ParseNumber(text.substr(8, 2), 31, d) || !ParseNumber(text.substr(11, 2), 23, h) ||
      !ParseNumber(text.substr(14, 2), 59, mi) || !ParseNumber(text.substr(17, 2), 59, s) || mo == 0 ||
      d == 0)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = static_cast<int>(y) - 1900;
  tm.tm_mon = static_cast<int>(mo) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(h);
  tm.tm_min = static_cast<int>(mi);
  tm.tm_sec = static_cast<int>(s);
  // timegm normalises the fields in place, so 2024-06-31 comes back as 1 July; the day or month no
  // longer matching what was parsed is how an impossible date is found.
  const std::time_t t = ::timegm(&tm);
  if (tm.tm_mday != static_cast<int>(d) || tm.tm_mon != static_cast<int>(mo) - 1)
    return std::nullopt;  // 31 June
  // The local clock's reading counted as if it were UTC; RunPage subtracts the offset to get the
  // real UTC time.
  return static_cast<std::int64_t>(t);
}

// ---- pages ------------------------------------------------------------------------------------

const char* PageName(ConfigPage page) {
  // The "?" after the switch is only reached for a value outside the five enumerators.
  switch (page) {
    case ConfigPage::Info:
      return "info";
    case ConfigPage::Network:
      return "network";
    case ConfigPage::Video:
      return "video";
    case ConfigPage::Time:
      return "time";
    case ConfigPage::Users:
      return "users";
  }
  return "?";
}

// The keys a set may change, by page.
const std::vector<std::string>& SettableKeys(ConfigPage page) {
  // Info and Users get the empty list, which Edits takes as a page that cannot be set; mac is in
  // NetworkJson but not settable.
  static const std::vector<std::string> none;
  static const std::vector<std::string> network = {"ip",        "netmask",  "gateway", "dns1", "dns2",
                                                   "data_port", "web_port", "dhcp",    "dns"};
  static const std::vector<std::string> video = {"codec", "resolution", "frame_rate", "bit_rate",
                                                 "rate_control"};
  static const std::vector<std::string> time = {"time", "utc_offset", "ntp", "ntp_server"};
  switch (page) {
    case ConfigPage::Network:
      return network;
    case ConfigPage::Video:
      return video;
    case ConfigPage::Time:
      return time;
    default:
      return none;
  }
}

// What a check found wrong, said with the key to change.
std::string CheckText(KnCfgError error) {
  // Any other error code, including ones not listed, gets the general message.
  switch (error) {
    case KNCFG_BAD_IP:
      return "ip: not a usable address for a device (a dotted IPv4 address inside its subnet)";
    case KNCFG_BAD_NETMASK:
      return "netmask: not a subnet mask (contiguous, /1 to /30)";
    case KNCFG_BAD_GATEWAY:
      return "gateway: must be 0.0.0.0 or an address in the device's subnet";
    case KNCFG_BAD_DNS1:
      return "dns1: not a valid address (needed while dns is on)";
    case KNCFG_BAD_DNS2:
      return "dns2: not a valid address";
    case KNCFG_BAD_DATA_PORT:
      return "data_port: a number from 1 to 65535";
    case KNCFG_BAD_WEB_PORT:
      return "web_port: a number from 1 to 65535 other than data_port";
    case KNCFG_BAD_CODEC:
      return "codec: h264, h265 or mjpeg";
    case KNCFG_BAD_RESOLUTION:
      return "resolution: not one the device encodes";
    case KNCFG_BAD_FRAME_RATE:
      return "frame_rate: 1 to 30";
    case KNCFG_BAD_BIT_RATE:
      return "bit_rate: 64 to 16384 (kbit/s)";
    case KNCFG_BAD_RATE_CONTROL:
      return "rate_control: cbr or vbr";
    case KNCFG_BAD_TIME:
      return "time: the years 2000 to 2099";
    case KNCFG_BAD_UTC_OFFSET:
      return "utc_offset: -12:00 to +14:00";
    case KNCFG_BAD_NTP_SERVER:
      return "ntp_server: a host name or IPv4 address (needed while ntp is on)";
    default:
      return "the values are not valid together";
  }
}

// Codec numbers other than the three listed show as unknown.
const char* CodecName(std::uint32_t codec) {
  switch (codec) {
    case KNCFG_CODEC_H264:
      return "h264";
    case KNCFG_CODEC_H265:
      return "h265";
    case KNCFG_CODEC_MJPEG:
      return "mjpeg";
    default:
      return "unknown";
  }
}

const char* LevelName(std::uint32_t level) {
  switch (level) {
    case KNCFG_USER_ADMIN:
      return "administrator";
    case KNCFG_USER_OPERATOR:
      return "operator";
    case KNCFG_USER_VIEWER:
      return "viewer";
    default:
      return "unknown";
  }
}

// Json is ordered_json, so insertion order is kept; Format uses this order for table rows and CSV
// columns. dhcp and dns are true only for the value 1.
Json NetworkJson(const KnNetworkConfig& c) {
  Json j;
  j["ip"] = Text(c.ip);
  j["netmask"] = Text(c.netmask);
  j["gateway"] = Text(c.gateway);
  j["dns1"] = Text(c.dns1);
  j["dns2"] = Text(c.dns2);
  j["mac"] = Text(c.mac);
  j["data_port"] = c.data_port;
  j["web_port"] = c.web_port;
  j["dhcp"] = c.dhcp == 1;
  j["dns"] = c.dns_enable == 1;
  return j;
}

std::string SetNetwork(KnNetworkConfig& c, const std::string& key, const std::string& value) {
  // Addresses are only length-checked here; whether they are valid together is left to
  // KnNetworkConfigCheck.
  const auto address = [&](auto& field) { return Put(field, value) ? std::string() : key + ": too long"; };
  if (key == "ip") return address(c.ip);
  if (key == "netmask") return address(c.netmask);
  if (key == "gateway") return address(c.gateway);
  if (key == "dns1") return address(c.dns1);
  if (key == "dns2") return address(c.dns2);
  if (key == "data_port" || key == "web_port") {
    std::uint64_t port = 0;
    // 0 and anything above 65535 are refused before the narrowing cast.
    if (!ParseNumber(value, 65535, port) || port == 0) return key + ": a number from 1 to 65535";
    (key == "data_port" ? c.data_port : c.web_port) = static_cast<std::uint16_t>(port);
    return {};
  }
  // Only dhcp and dns reach this point, as Edits lets through just the page's settable keys, so
  // any key other than dhcp sets dns_enable.
  const std::optional<bool> on = ParseSwitch(value);
  if (!on) return key + ": on or off";
  (key == "dhcp" ? c.dhcp : c.dns_enable) = static_cast<std::uint8_t>(*on ? 1 : 0);
  return {};
}

// channel is the 1-based number the user gave, not the library's 0-based index.
Json VideoJson(const KnVideoEncoding& v, int channel) {
  Json j;
  j["channel"] = channel;
  j["codec"] = CodecName(v.codec);
  j["resolution"] = std::to_string(v.width) + "x" + std::to_string(v.height);
  j["frame_rate"] = v.frame_rate;
  j["bit_rate"] = v.bit_rate_kbps;
  j["rate_control"] = v.rate_control == KNCFG_RATE_CBR ? "cbr" : "vbr";
  return j;
}

std::string SetVideo(KnVideoEncoding& v, const std::string& key, const std::string& value) {
  std::uint64_t number = 0;
  if (key == "codec") {
    if (value == "h264")
      v.codec = KNCFG_CODEC_H264;
    else if (value == "h265")
      v.codec = KNCFG_CODEC_H265;
    else if (value == "mjpeg")
      v.codec = KNCFG_CODEC_MJPEG;
    else
      return "codec: h264, h265 or mjpeg";
    return {};
  }
  if (key == "resolution") {
    const auto x = value.find('x');
    std::uint64_t w = 0, h = 0;
    std::string sizes;
    // Builds the supported sizes as " WxH" items for the error message.
    for (const KnResolution& r : KnResolutions)
      sizes += " " + std::to_string(r.width) + "x" + std::to_string(r.height);
    // Example: "1920x1080" splits at index 4 into 1920 and 1080, which must then be a size
    // KnResolutionSupported accepts; "1920x" or "x1080" leaves an empty part and fails
    // ParseNumber.
    if (x == std::string::npos || !ParseNumber(value.substr(0, x), 65535, w) ||
        !ParseNumber(value.substr(x + 1), 65535, h) ||
        !KnResolutionSupported(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
      return "resolution: one of" + sizes;
    // The casts cannot lose bits: both parts were capped at 65535.
    v.width = static_cast<std::uint16_t>(w);
    v.height = static_cast<std::uint16_t>(h);
    return {};
  }
  if (key == "rate_control") {
    if (value == "cbr")
      v.rate_control = KNCFG_RATE_CBR;
    else if (value == "vbr")
      v.rate_control = KNCFG_RATE_VBR;
    else
      return "rate_control: cbr or vbr";
    return {};
  }
  // Only frame_rate and bit_rate reach this point; their ranges are left to KnVideoEncodingCheck.
  if (!ParseNumber(value, 0xFFFFFFFFu, number)) return key + ": a number";
  (key == "frame_rate" ? v.frame_rate : v.bit_rate_kbps) = static_cast<std::uint32_t>(number);
  return {};
}

Json TimeJson(const KnTimeConfig& t) {
  Json j;
  j["utc"] = TimeText(t.utc_seconds, true);
  // Example: utc_seconds 0 with offset +60 minutes gives utc "1970-01-01T00:00:00Z" and local
  // "1970-01-01 01:00:00".
  j["local"] = TimeText(t.utc_seconds + std::int64_t{t.utc_offset_minutes} * 60, false);
  j["utc_offset"] = OffsetText(t.utc_offset_minutes);
  j["ntp"] = t.ntp_enable == 1;
  j["ntp_server"] = Text(t.ntp_server);
  return j;
}

// A time set: "time" is a time of the device's zone (or "now": this computer's clock); it is made
// UTC with the offset in force once every key has been applied.
struct TimeEdit {
  // local holds a parsed "time=..." value and now records "time=now"; Edits lets "time" appear
  // once, so at most one of them is set.
  std::optional<std::int64_t> local;
  bool now = false;
};

std::string SetTime(KnTimeConfig& t, TimeEdit& edit, const std::string& key, const std::string& value) {
  if (key == "time") {
    if (value == "now") {
      edit.now = true;
      return {};
    }
    edit.local = ParseLocalTime(value);
    return edit.local ? std::string() : "time: YYYY-MM-DD HH:MM:SS (the device's local time) or now";
  }
  if (key == "utc_offset") {
    const auto minutes = ParseOffset(value);
    if (!minutes) return "utc_offset: +HH:MM or -HH:MM";
    t.utc_offset_minutes = *minutes;
    return {};
  }
  if (key == "ntp") {
    const std::optional<bool> on = ParseSwitch(value);
    if (!on) return "ntp: on or off";
    t.ntp_enable = static_cast<std::uint8_t>(*on ? 1 : 0);
    return {};
  }
  // Any key not matched above is ntp_server, the last settable time key.
  return Put(t.ntp_server, value) ? std::string() : "ntp_server: too long";
}

// Merges two blocks, device information and runtime state, into one page object.
Json InfoJson(const KnDeviceInformation& i, const KnRuntimeState& r) {
  Json j;
  j["model"] = Text(i.model);
  j["device_name"] = Text(i.device_name);
  j["serial_number"] = Text(i.serial_number);
  j["firmware_version"] = Text(i.firmware_version);
  j["hardware_version"] = Text(i.hardware_version);
  j["mac"] = Text(i.mac);
  j["channels"] = i.channel_count;
  j["alarm_inputs"] = i.alarm_in_count;
  j["alarm_outputs"] = i.alarm_out_count;
  j["uptime_seconds"] = r.uptime_seconds;
  j["sessions"] = r.sessions;
  j["cpu_percent"] = r.cpu_percent;
  j["memory_percent"] = r.memory_percent;
  return j;
}

// ---- output ------------------------------------------------------------------------------------

std::string CellText(const Json& value) {
  // Strings without JSON quotes, booleans as on/off, numbers in their JSON form.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return OnOff(value.get<bool>());
  return value.dump();
}

// One page: "key  value" lines for people, a header and one record as CSV, an object as JSON. A
// list (users): one line or record per entry, a JSON array.
std::string Format(const Json& page, OutputFormat format) {
  if (format == OutputFormat::Json) return JsonText(page);
  DeviceTable table;
  // Titles come from the first entry of a list; an empty list borrows an empty object, so it has
  // no titles until the name/level default below.
  const Json& first = page.is_array() ? (page.empty() ? Json::object() : page.front()) : page;
  for (const auto& [key, value] : first.items()) table.titles.push_back(platform::Utf8ToUtf16(key));
  const auto row_of = [](const Json& object) {
    std::vector<std::u16string> row;
    for (const auto& [key, value] : object.items()) row.push_back(platform::Utf8ToUtf16(CellText(value)));
    return row;
  };
  if (page.is_array()) {
    // An empty user list still prints the name and level titles.
    if (table.titles.empty()) table.titles = {u"name", u"level"};
    for (const Json& entry : page) table.rows.push_back(row_of(entry));
    return format == OutputFormat::Csv ? FormatCsv(table) : FormatTable(table);
  }
  if (format == OutputFormat::Csv) {
    table.rows.push_back(row_of(page));
    return FormatCsv(table);
  }
  // For people a page is a two-column key/value table whose empty titles line is dropped.
  DeviceTable lines;
  lines.titles = {u"", u""};
  for (const auto& [key, value] : page.items())
    lines.rows.push_back({platform::Utf8ToUtf16(key), platform::Utf8ToUtf16(CellText(value))});
  std::string text = FormatTable(lines);
  // When the table holds no newline, find gives npos and npos + 1 wraps to 0, so nothing is
  // erased.
  text.erase(0, text.find('\n') + 1);  // no titles line
  return text;
}

// ---- the device --------------------------------------------------------------------------------

// Login failures come back through the window's message box; here they become one line.
class QuietDialogs final : public platform::IDialogs {
 public:
  // Answers Ok to every question without showing anything, so a login problem cannot wait for a
  // person.
  platform::MessageAnswer Ask(std::u16string_view, std::u16string_view, platform::MessageStyle) override {
    return platform::MessageAnswer::Ok;
  }
};

// A login with the configuration window's session: the same callbacks' tables, and the channel and
// login ended when it goes.
class ConfigLogin {
 public:
  // The session takes the login id; the destructor closes the channel and then logs out, once, as
  // copying is deleted.
  ConfigLogin(devlibs::IKorNetSdk& sdk, std::int32_t id) : session_(sdk, id) {}
  ~ConfigLogin() {
    session_.CloseChannel();
    session_.Logout();
  }
  ConfigLogin(const ConfigLogin&) = delete;
  ConfigLogin& operator=(const ConfigLogin&) = delete;

  template <typename Block>
  bool Read(std::uint32_t type, std::int32_t channel, Block& block) {
    // Success is a return above 0 from the same callback the configuration window uses; the block
    // is filled in place with its whole size.
    return config::GetParmBackCallFunc(type, channel, &block, sizeof block, &session_) > 0;
  }
  template <typename Block>
  bool Write(std::uint32_t type, std::int32_t channel, Block& block) {
    return config::SetParmBackCallFunc(type, channel, &block, sizeof block, &session_) > 0;
  }
  bool ReadUsers(std::vector<KnUserEntry>& users) {
    // Reads a buffer of KNCFG_USERS_MAX entries; the list ends at the first entry whose name is
    // empty, and users is only changed once the read succeeded.
    std::vector<KnUserEntry> entries(KNCFG_USERS_MAX);
    const auto size = static_cast<std::uint32_t>(entries.size() * sizeof(KnUserEntry));
    if (config::GetParmBackCallFunc(KNCFG_TYPE_USERS, 0, entries.data(), size, &session_) <= 0) return false;
    users.clear();
    for (const KnUserEntry& e : entries) {
      if (e.name[0] == '\0') break;
      users.push_back(e);
    }
    return true;
  }

 private:
  config::DeviceConfigSession session_;
};

// The one camera-library device with this MAC, or an exit code with its message written.
std::variant<const FoundDevice*, int> CameraWithMac(const DeviceSearch& search, const std::string& mac,
                                                    ICliIo& io) {
  // Selects by MAC alone with the common selection rules; none matching is kExitNoDevice, more
  // than one is kExitUsage, and a device of another family cannot log in.
  DeviceSelection selection;
  selection.macs = {mac};
  const SelectionResult selected = SelectDevices(search.Devices(), selection);
  if (selected.devices.empty()) {
    io.Err("vlassistant-cli: no device with MAC " + mac + " answered the search\n");
    return kExitNoDevice;
  }
  if (selected.devices.size() > 1) {
    io.Err("vlassistant-cli: several devices match MAC " + mac + "; give the MAC exactly\n");
    return kExitUsage;
  }
  const FoundDevice* device = selected.devices.front();
  if (device->family != discovery::DeviceFamily::CameraSearch) {
    io.Err("vlassistant-cli: " + ToUtf8(device->cells[1]) +
           " was found by the decoder library and has no configuration login; see the netparams command\n");
    return kExitNoDevice;
  }
  return device;
}

// Reads the page (and for a set changes, checks and writes it first); prints it.
int RunPage(const ConfigOptions& options, const std::vector<std::pair<std::string, std::string>>& edits,
            ConfigLogin& login, const GlobalOptions& global, ICliIo& io) {
  // Read and write failures are kExitFailed; a refused value or failed check is kExitUsage, always
  // before any write.
  const auto read_failed = [&] {
    io.Err(std::string("vlassistant-cli: the device did not answer the ") + PageName(options.page) +
           " request\n");
    return kExitFailed;
  };
  const auto refused = [&](const std::string& problem) {
    io.Err("vlassistant-cli: " + problem + "; nothing was written\n");
    return kExitUsage;
  };
  const auto write_failed = [&] {
    io.Err(std::string("vlassistant-cli: the device did not take the ") + PageName(options.page) +
           " change; nothing was changed\n");
    return kExitFailed;
  };
  switch (options.page) {
    case ConfigPage::Info: {
      KnDeviceInformation info{};
      KnRuntimeState runtime{};
      // Info needs both the device information block and the runtime state; either failing reads
      // as a failed page.
      if (!login.Read(KNCFG_TYPE_DEVICE_INFO, 0, info) || !login.Read(KNCFG_TYPE_RUNTIME, 0, runtime))
        return read_failed();
      io.Out(Format(InfoJson(info, runtime), global.format));
      return kExitOk;
    }
    case ConfigPage::Users: {
      std::vector<KnUserEntry> users;
      if (!login.ReadUsers(users)) return read_failed();
      Json list = Json::array();
      // Each user becomes a two-key object, name and level, which also gives Format its column
      // titles.
      for (const KnUserEntry& u : users)
        list.push_back({{"name", Text(u.name)}, {"level", LevelName(u.level)}});
      io.Out(Format(list, global.format));
      return kExitOk;
    }
    case ConfigPage::Network: {
      KnNetworkConfig c{};
      if (!login.Read(KNCFG_TYPE_NETWORK, 0, c)) return read_failed();
      // Edits go onto the block just read, so keys not given keep the device's values; then the
      // library check, the write, and a read-back so the printout shows what the device holds.
      if (options.set) {
        for (const auto& [key, value] : edits)
          if (const std::string e = SetNetwork(c, key, value); !e.empty()) return refused(e);
        if (const KnCfgError e = KnNetworkConfigCheck(&c); e != KNCFG_OK) return refused(CheckText(e));
        if (!login.Write(KNCFG_TYPE_NETWORK, 0, c)) return write_failed();
        // The device may now answer elsewhere; this session stays with it.
        if (!login.Read(KNCFG_TYPE_NETWORK, 0, c)) return read_failed();
      }
      io.Out(Format(NetworkJson(c), global.format));
      return kExitOk;
    }
    case ConfigPage::Video: {
      // The library counts channels from 0, the option from 1. When the device information cannot
      // be read, the channel check is skipped and the video read decides.
      const std::int32_t channel = options.channel - 1;
      KnDeviceInformation info{};
      if (login.Read(KNCFG_TYPE_DEVICE_INFO, 0, info) &&
          options.channel > static_cast<int>(info.channel_count)) {
        io.Err("vlassistant-cli: --channel: the device has " + std::to_string(info.channel_count) +
               " channel(s)\n");
        return kExitUsage;
      }
      KnVideoEncoding v{};
      if (!login.Read(KNCFG_TYPE_VIDEO, channel, v)) return read_failed();
      if (options.set) {
        for (const auto& [key, value] : edits)
          if (const std::string e = SetVideo(v, key, value); !e.empty()) return refused(e);
        if (const KnCfgError e = KnVideoEncodingCheck(&v); e != KNCFG_OK) return refused(CheckText(e));
        if (!login.Write(KNCFG_TYPE_VIDEO, channel, v) || !login.Read(KNCFG_TYPE_VIDEO, channel, v))
          return write_failed();
      }
      io.Out(Format(VideoJson(v, options.channel), global.format));
      return kExitOk;
    }
    case ConfigPage::Time: {
      KnTimeConfig t{};
      // Time uses channel 0 like every page but video.
      if (!login.Read(KNCFG_TYPE_TIME, 0, t)) return read_failed();
      if (options.set) {
        TimeEdit edit;
        for (const auto& [key, value] : edits)
          if (const std::string e = SetTime(t, edit, key, value); !e.empty()) return refused(e);
        // std::time already gives UTC seconds, so now needs no offset; a local time minus the
        // offset in force after all edits gives UTC, e.g. 12:00 at +02:00 becomes 10:00 UTC. With
        // neither, the time read from the device is written back.
        if (edit.now) {
          t.utc_seconds = static_cast<std::int64_t>(std::time(nullptr));
        } else if (edit.local) {
          t.utc_seconds = *edit.local - std::int64_t{t.utc_offset_minutes} * 60;
        }
        if (const KnCfgError e = KnTimeConfigCheck(&t); e != KNCFG_OK) return refused(CheckText(e));
        if (!login.Write(KNCFG_TYPE_TIME, 0, t) || !login.Read(KNCFG_TYPE_TIME, 0, t)) return write_failed();
      }
      io.Out(Format(TimeJson(t), global.format));
      return kExitOk;
    }
  }
  // Only reached for a page value outside the enumerators.
  return kExitFailed;
}

// KEY=VALUE pairs, each key once and settable on the page; or the reason why not.
std::variant<std::vector<std::pair<std::string, std::string>>, std::string> Edits(const ConfigOptions& o) {
  std::vector<std::pair<std::string, std::string>> edits;
  const std::vector<std::string>& keys = SettableKeys(o.page);
  // Pages that cannot be set are reported before the assignments are looked at.
  if (keys.empty()) {
    return std::string(PageName(o.page)) +
           (o.page == ConfigPage::Users ? " cannot be set here: users are changed in the configuration window"
                                        : " is read only");
  }
  if (o.assignments.empty()) return std::string("give at least one KEY=VALUE");
  std::set<std::string> seen;
  for (const std::string& a : o.assignments) {
    const auto eq = a.find('=');
    const std::string key = a.substr(0, eq);
    if (eq == std::string::npos || std::find(keys.begin(), keys.end(), key) == keys.end()) {
      std::string known;
      for (const std::string& k : keys) known += " " + k;
      // The message lists the page's keys, e.g. for time " time utc_offset ntp ntp_server".
      return "not a KEY=VALUE of " + std::string(PageName(o.page)) + ": " + a + " (keys:" + known + ")";
    }
    // A key given twice is refused rather than applied in order.
    if (!seen.insert(key).second) return key + " is given twice";
    edits.emplace_back(key, a.substr(eq + 1));
  }
  return edits;
}

}  // namespace

// ConfigOptions and the page name live in shared_ptrs that both the get and set subcommands bind
// to and the callbacks copy, so they outlive this function; only the callback of the subcommand
// given on the command line runs and stores the runner in chosen, which must outlive parsing.
void AddConfigCommand(CLI::App& app, CommandRunner& chosen) {
  CLI::App* config = app.add_subcommand(
      "config",
      "A camera-library device's settings as the configuration window shows them: log in (the\n"
      "device's user and password), read a page, or change its values.");
  config->require_subcommand(1);
  config->fallthrough();
  config->footer(
      "Pages and their keys (get prints them; csv and json by these names):\n"
      "  info     model device_name serial_number firmware_version hardware_version mac channels\n"
      "           alarm_inputs alarm_outputs uptime_seconds sessions cpu_percent memory_percent\n"
      "  network  ip netmask gateway dns1 dns2 mac data_port web_port dhcp dns (set: all but mac)\n"
      "  video    channel codec(h264|h265|mjpeg) resolution(WxH) frame_rate bit_rate(kbit/s)\n"
      "           rate_control(cbr|vbr); one channel, --channel N\n"
      "  time     utc local utc_offset(+HH:MM) ntp(on|off) ntp_server; set time='YYYY-MM-DD HH:MM:SS'\n"
      "           (the device's local time) or time=now\n"
      "  users    name level (read only here)\n"
      "Exit codes: 0 done; 1 the login failed or the device did not answer or take the change; 2 an\n"
      "unusable page, key or value (nothing is written); 3 no camera-library device with that MAC.");
  auto options = std::make_shared<ConfigOptions>();
  auto page = std::make_shared<std::string>();
  const std::map<std::string, ConfigPage> pages = {{"info", ConfigPage::Info},
                                                   {"network", ConfigPage::Network},
                                                   {"video", ConfigPage::Video},
                                                   {"time", ConfigPage::Time},
                                                   {"users", ConfigPage::Users}};
  // add builds get or set with the same options; only set takes the trailing KEY=VALUE
  // assignments.
  const auto add = [&](const char* name, bool set, const char* description) {
    CLI::App* command = config->add_subcommand(name, description);
    command->fallthrough();
    command->add_option("--mac", options->mac, "the device, by the MAC address the search lists")
        ->required()
        ->type_name("MAC");
    command->add_option("page", *page, "info, network, video, time or users")
        ->required()
        ->check(CLI::IsMember({"info", "network", "video", "time", "users"}));
    if (set)
      command->add_option("assignments", options->assignments, "KEY=VALUE ...")->type_name("KEY=VALUE");
    command->add_option("--channel", options->channel, "video: the channel, from 1")
        ->check(CLI::Range(1, 64));
    command->add_option("--user", options->user, "the device user to log in as (default admin)")
        ->type_name("NAME");
    command->add_flag("--password-stdin", options->password_stdin,
                      "read the device password from the first line of standard input");
    // pages.at cannot throw here because IsMember already limited page to the five names.
    command->callback([&chosen, options, page, pages, set] {
      options->set = set;
      options->page = pages.at(*page);
      // The runner copies the shared_ptr, so the options stay alive until the command runs.
      chosen = [options](const GlobalOptions& g, CliEnvironment& e) {
        return RunConfigCommand(*options, g, e);
      };
    });
  };
  add("get", false, "Print a page of the device's settings.");
  add("set", true, "Change values of a page, checked as the window checks them; then print the page.");
}

// The KEY=VALUE list is checked first, then the library, then the password, so bad arguments fail
// before any prompt or network search.
int RunConfigCommand(const ConfigOptions& options, const GlobalOptions& global, CliEnvironment& env) {
  std::vector<std::pair<std::string, std::string>> edits;
  if (options.set) {
    auto parsed = Edits(options);
    if (std::holds_alternative<std::string>(parsed)) {
      env.io.Err("vlassistant-cli: config set: " + std::get<std::string>(parsed) + "\n");
      return kExitUsage;
    }
    edits = std::move(std::get<0>(parsed));
  }
  if (env.camera_net == nullptr) {
    env.io.Err("vlassistant-cli: the camera network library is not available\n");
    return kExitFailed;
  }
  std::string error;
  std::optional<std::string> password = ReadPassword(env.io, options.password_stdin, error);
  if (!password) {
    env.io.Err("vlassistant-cli: " + error + "\n");
    return kExitUsage;
  }

  DeviceSearch search(env.decoder, env.camera);
  // A non-ok code from SearchForCommand ends the command with that code as it is.
  if (const int code = SearchForCommand(global, env, search); code != kExitOk) return code;
  const auto found = CameraWithMac(search, options.mac, env.io);
  if (std::holds_alternative<int>(found)) return std::get<int>(found);
  const FoundDevice& device = *std::get<const FoundDevice*>(found);

  QuietDialogs dialogs;
  const std::int32_t id =
      config::LogInToCameraDevice(*env.camera_net, dialogs, device.entry->msg,
                                  platform::Utf8ToUtf16(options.user), platform::Utf8ToUtf16(*password));
  // The password's characters are overwritten as soon as the login has used them, whether or not
  // it succeeded.
  std::fill(password->begin(), password->end(), '\0');
  // An id below 1 means the login failed.
  if (id < 1) {
    env.io.Err("vlassistant-cli: " + ToUtf8(device.cells[1]) + ": login failed (user " + options.user +
               ")\n");
    return kExitFailed;
  }
  // login's destructor closes the channel and logs out whatever RunPage returns.
  ConfigLogin login(*env.camera_net, id);
  return RunPage(options, edits, login, global, env.io);
}

}  // namespace vla::cli
