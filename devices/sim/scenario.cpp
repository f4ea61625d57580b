/*
 * Turns scenario text into a SimConfig and fills in whatever the scenario left unset. Each line is
 * either "set key=value ..." for global settings or a family word followed by key=value pairs for
 * one device spec. That spec is copied `count` times, with its address and MAC counted up for each
 * copy. parse_scenario splits lines with split_words and applies pairs through apply_global or
 * apply_key. It leaves zero addresses and empty MACs, types and models in place. complete_devices
 * later replaces those unset values with generated ones. add_generated_devices and
 * add_demo_devices likewise append specs that are only partly filled.
 */
#include "scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "vla/wire/ipv4.h"

namespace vla::sim {

wire::ImageFamily image_family_of(Family f) {
  switch (f) {
    case Family::Decoder:
      return wire::ImageFamily::DecoderCamera;
    case Family::Recorder:
      return wire::ImageFamily::Recorder;
    case Family::Camera:
      return wire::ImageFamily::CameraLibrary;
    case Family::Onvif:
      return wire::ImageFamily::Onvif;
  }
  // Reached only when f holds a value outside the four listed enumerators.
  return wire::ImageFamily::DecoderCamera;
}

const char* family_name(Family f) {
  switch (f) {
    case Family::Decoder:
      return "decoder";
    case Family::Recorder:
      return "recorder";
    case Family::Camera:
      return "camera";
    case Family::Onvif:
      return "onvif";
  }
  return "?";
}

// The aliases dvr and nvr both give Recorder; parse_scenario also looks at the raw word to preset
// the kind. Any other word gives nullopt, which the caller reports as an unknown family.
std::optional<Family> family_from_name(const std::string& name) {
  if (name == "decoder") return Family::Decoder;
  if (name == "recorder" || name == "dvr" || name == "nvr") return Family::Recorder;
  if (name == "camera") return Family::Camera;
  if (name == "onvif") return Family::Onvif;
  return std::nullopt;
}

std::uint32_t generated_address(int n) {
  auto u = static_cast<std::uint32_t>(n);
  std::uint32_t x = 1 + u / (250 * 250);
  std::uint32_t y = (u / 250) % 250;
  std::uint32_t z = 1 + u % 250;
  return (127u << 24) | (x << 16) | (y << 8) | z;
}

namespace {

// Splits a line into words; "double quoted" parts may hold blanks, \" and \\ inside quotes.
bool split_words(const std::string& line, std::vector<std::string>& words) {
  // A quote inside a word continues it, so a"b c"d becomes the single word "ab cd".
  std::string cur;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        cur += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      // in_word is set here so that an empty quoted pair "" still yields an empty word.
      quoted = in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (in_word) words.push_back(cur);
      cur.clear();
      in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  // An unclosed quote fails the whole line rather than yielding a partial word.
  if (quoted) return false;
  if (in_word) words.push_back(cur);
  return true;
}

bool parse_uint(const std::string& v, std::uint64_t max, std::uint64_t& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts hex and octal, so "0x10" gives 16 and "010" gives 8.
  unsigned long long x = std::strtoull(v.c_str(), &end, 0);
  // strtoull accepts a leading minus and negates, so "-1" would wrap to the maximum; the explicit
  // sign checks reject it, and *end rejects trailing text.
  if (errno != 0 || *end != '\0' || v[0] == '-' || v[0] == '+' || x > max) return false;
  out = x;
  return true;
}

bool parse_fraction(const std::string& v, double& out) {
  char* end = nullptr;
  double x = std::strtod(v.c_str(), &end);
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (v.empty() || *end != '\0' || !(x >= 0.0 && x <= 1.0)) return false;
  out = x;
  return true;
}

bool parse_bool(const std::string& v, bool& out) {
  // On an unrecognised word out is left untouched and false is returned.
  if (v == "1" || v == "yes" || v == "true" || v == "on") return out = true, true;
  if (v == "0" || v == "no" || v == "false" || v == "off") return out = false, true;
  return false;
}

// Items are comma-separated and empty items, as in "a,,b" or a trailing comma, are skipped. Flags
// are only ever set, so several fault keys on one line add up.
std::string apply_fault_list(const std::string& v, Faults& f) {
  std::stringstream s(v);
  std::string item;
  while (std::getline(s, item, ',')) {
    if (item == "wrong-password")
      f.wrong_password = true;
    else if (item == "refuse-upgrade")
      f.refuse_upgrade = true;
    else if (item == "no-ack")
      f.no_ack = true;
    else if (item == "zero-address")
      f.zero_address = true;
    else if (item == "no-return")
      f.no_return = true;
    else if (item == "onvif-malformed")
      f.onvif_malformed = true;
    else if (item == "onvif-fault")
      f.onvif_fault = true;
    else if (!item.empty())
      return "unknown fault '" + item + "'";
  }
  return {};
}

// A unicast address a device may hold on a LAN: not 0.x.x.x, not multicast, reserved or broadcast.
bool lan_unicast(std::uint32_t a) {
  return (a >> 24) != 0 && (a >> 24) < 224;
}

// Applies key=value to a device; returns an error text or empty.
std::string apply_key(DeviceSpec& d, const std::string& key, const std::string& v, int& count, bool lan) {
  std::uint64_t n = 0;
  auto number = [&](std::uint64_t max) { return parse_uint(v, max, n); };
  if (key == "ip") {
    auto a = wire::parse_ipv4(v);
    if (lan) {
      if (!a || !lan_unicast(*a)) return "ip must be a 127.x.y.z address or a LAN unicast address";
    } else if (!a || (*a >> 24) != 127) {
      return "ip must be a 127.x.y.z address (others only with --lan-addresses)";
    }
    // a is known to be set here, because both branches above return when parsing failed.
    d.address = *a;
  } else if (key == "mac")
    d.mac = v;
  else if (key == "netmask")
    d.netmask = v;
  else if (key == "gateway")
    d.gateway = v;
  else if (key == "dns1")
    d.dns1 = v;
  else if (key == "dns2")
    d.dns2 = v;
  else if (key == "name")
    d.name = v;
  else if (key == "type")
    d.dev_type = v;
  else if (key == "version")
    d.version = v;
  else if (key == "user")
    d.user = v;
  else if (key == "password")
    d.password = v;
  else if (key == "dns") {
    if (!parse_bool(v, d.dns_enable)) return "bad dns";
  } else if (key == "dhcp") {
    if (!parse_bool(v, d.dhcp)) return "bad dhcp";
  } else if (key == "wireless") {
    if (!parse_bool(v, d.wireless)) return "bad wireless";
  } else if (key == "data_port") {
    // data_port must be nonzero, while web_port below may be 0.
    if (!number(65535) || n == 0) return "bad data_port";
    d.data_port = static_cast<std::uint16_t>(n);
  } else if (key == "web_port") {
    if (!number(65535)) return "bad web_port";
    d.web_port = static_cast<std::uint16_t>(n);
  } else if (key == "kind") {
    // The words camera, dvr and nvr give fixed codes; anything else must be a 32-bit number.
    if (v == "camera")
      d.kind = 0x4A4B0001u;
    else if (v == "dvr")
      d.kind = 0x4A4B0002u;
    else if (v == "nvr")
      d.kind = 0x4A4B0003u;
    else if (!number(0xFFFFFFFFu))
      return "bad kind";
    else
      d.kind = static_cast<std::uint32_t>(n);
  } else if (key == "class") {
    if (!number(0xFFFFFFFFu)) return "bad class";
    d.dev_class = static_cast<std::uint32_t>(n);
  } else if (key == "model") {
    if (!number(0xFFFFFFFFu)) return "bad model";
    d.model_code = static_cast<std::uint32_t>(n);
  } else if (key == "channels") {
    // Anything from 0 to 1024 channels is accepted.
    if (!number(1024)) return "bad channels";
    d.channels = static_cast<std::uint16_t>(n);
  } else if (key == "fault" || key == "faults") {
    return apply_fault_list(v, d.faults);
  } else if (key == "drop_at") {
    if (!number(100)) return "bad drop_at";
    d.faults.drop_at = static_cast<int>(n);
  } else if (key == "stall_at") {
    if (!number(100)) return "bad stall_at";
    d.faults.stall_at = static_cast<int>(n);
  } else if (key == "reboot_at") {
    if (!number(100)) return "bad reboot_at";
    d.faults.reboot_at = static_cast<int>(n);
  } else if (key == "slow") {
    if (!number(UINT64_MAX)) return "bad slow";
    d.faults.slow_bps = n;
  } else if (key == "loss") {
    if (!parse_fraction(v, d.faults.loss)) return "bad loss";
  } else if (key == "malformed") {
    if (!parse_fraction(v, d.faults.malformed)) return "bad malformed";
  } else if (key == "onvif") {
    bool on = false;
    if (v == "legacy")
      d.onvif = OnvifLevel::Legacy;
    else if (parse_bool(v, on))
      d.onvif = on ? OnvifLevel::Full : OnvifLevel::None;
    else
      return "bad onvif (0, 1 or legacy)";
  } else if (key == "maker")
    d.maker = v;
  else if (key == "hardware")
    d.hardware = v;
  else if (key == "clock_offset") {
    char* end = nullptr;
    errno = 0;
    const long long x = std::strtoll(v.c_str(), &end, 10);
    // The bound is 100*365*86400 = 3,153,600,000 seconds either way.
    if (v.empty() || errno != 0 || *end != '\0' || x < -(100LL * 365 * 86400) || x > 100LL * 365 * 86400)
      return "bad clock_offset";
    d.clock_offset_s = x;
  } else if (key == "onvif_delay") {
    if (!number(600000)) return "bad onvif_delay";
    d.faults.onvif_delay_ms = static_cast<int>(n);
  } else if (key == "count") {
    // count is limited to 1..5120 per line; the overall total is checked in parse_scenario.
    if (!number(5120) || n == 0) return "bad count";
    count = static_cast<int>(n);
  } else
    return "unknown key '" + key + "'";
  return {};
}

// Global settings accept the same numeric forms as device keys, each with its own upper bound.
std::string apply_global(SimConfig& cfg, const std::string& key, const std::string& v) {
  std::uint64_t n = 0;
  if (key == "reply_delay_max") {
    if (!parse_uint(v, 60000, n)) return "bad reply_delay_max";
    cfg.reply_delay_max_ms = static_cast<int>(n);
  } else if (key == "reboot_ms") {
    if (!parse_uint(v, 600000, n)) return "bad reboot_ms";
    cfg.reboot_ms = static_cast<int>(n);
  } else if (key == "stall_ms") {
    if (!parse_uint(v, 600000, n)) return "bad stall_ms";
    cfg.stall_ms = static_cast<int>(n);
  } else if (key == "seed") {
    if (!parse_uint(v, 0xFFFFFFFFu, n)) return "bad seed";
    cfg.seed = static_cast<std::uint32_t>(n);
  } else if (key == "quiet_search") {
    bool b = false;
    if (!parse_bool(v, b)) return "bad quiet_search";
    cfg.quiet_search = b;
  } else
    return "unknown setting '" + key + "'";
  return {};
}

// Adds k to the low three bytes and keeps the first three as they are; any carry out of 24 bits is
// lost. For example, 00:11:22:00:00:FF plus 1 gives 00:11:22:00:01:00. With k=0, or with an empty
// or unparseable MAC, the input is returned unchanged.
std::string mac_plus(const std::string& mac, int k) {
  unsigned b[6];
  if (k == 0 ||
      std::sscanf(mac.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
    return mac;
  unsigned tail = ((b[3] << 16) | (b[4] << 8) | b[5]) + static_cast<unsigned>(k);
  char out[24];
  std::snprintf(out, sizeof out, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], (tail >> 16) & 0xFF,
                (tail >> 8) & 0xFF, tail & 0xFF);
  return out;
}

}  // namespace

std::string parse_scenario(const std::string& text, SimConfig& cfg) {
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    auto hash = line.find('#');
    // A '#' is cut off only on lines without any double quote, so a '#' inside a quoted value
    // survives.
    if (hash != std::string::npos && line.find('"') == std::string::npos) line.erase(hash);
    std::vector<std::string> words;
    if (!split_words(line, words)) return "line " + std::to_string(line_no) + ": unclosed quote";
    // Lines on which quotes kept the '#' are still skipped when their first word begins with '#'.
    if (words.empty() || words[0].starts_with("#")) continue;
    auto error = [&](const std::string& e) { return "line " + std::to_string(line_no) + ": " + e; };
    if (words[0] == "set") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        auto eq = words[i].find('=');
        if (eq == std::string::npos) return error("expected key=value");
        if (auto e = apply_global(cfg, words[i].substr(0, eq), words[i].substr(eq + 1)); !e.empty())
          return error(e);
      }
      continue;
    }
    auto family = family_from_name(words[0]);
    if (!family) return error("unknown family '" + words[0] + "' (decoder, recorder, camera, onvif, set)");
    DeviceSpec d;
    d.family = *family;
    // Preset before the keys are read, so an onvif= key on the line can still choose Legacy.
    if (d.family == Family::Onvif) d.onvif = OnvifLevel::Full;
    // The alias words preset the kind, and a later kind= key overrides it.
    if (words[0] == "dvr") d.kind = 0x4A4B0002u;
    if (words[0] == "nvr") d.kind = 0x4A4B0003u;
    int count = 1;
    for (std::size_t i = 1; i < words.size(); ++i) {
      auto eq = words[i].find('=');
      if (eq == std::string::npos) return error("expected key=value, got '" + words[i] + "'");
      auto e = apply_key(d, words[i].substr(0, eq), words[i].substr(eq + 1), count, cfg.lan_addresses);
      if (!e.empty()) return error(e);
    }
    // Counted before anything is made: a short file must not make the simulator build millions of
    // devices before the total is looked at.
    if (static_cast<std::size_t>(count) > kMaxDevices - std::min(cfg.devices.size(), kMaxDevices))
      return error("too many devices (at most " + std::to_string(kMaxDevices) + " in all)");
    for (int k = 0; k < count; ++k) {
      DeviceSpec copy = d;
      // An address of 0 means unset; every copy keeps 0 and complete_devices assigns one later.
      if (d.address != 0) {
        copy.address = d.address + static_cast<std::uint32_t>(k);
        // Counting up must not carry a device out of the range its first address was checked for.
        bool loopback = (copy.address >> 24) == 127;
        bool allowed = loopback || (cfg.lan_addresses && lan_unicast(copy.address));
        if (!allowed || loopback != ((d.address >> 24) == 127) || copy.address < d.address)
          return error("count runs past the end of the address range");
      }
      copy.mac = mac_plus(d.mac, k);
      cfg.devices.push_back(copy);
    }
  }
  return {};
}

void complete_devices(SimConfig& cfg) {
  std::set<std::uint32_t> used;
  for (const auto& d : cfg.devices)
    if (d.address != 0) used.insert(d.address);
  int next = 0;
  for (std::size_t i = 0; i < cfg.devices.size(); ++i) {
    DeviceSpec& d = cfg.devices[i];
    if (d.address == 0) {
      while (used.count(generated_address(next)) != 0) ++next;
      d.address = generated_address(next++);
      used.insert(d.address);
    }
    if (d.mac.empty()) {
      char mac[24];
      std::uint32_t a = d.address;
      // The MAC is built from the low three address bytes after a prefix whose first byte, 02,
      // marks a locally administered address.
      std::snprintf(mac, sizeof mac, "02:56:4C:%02X:%02X:%02X", (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
      d.mac = mac;
    }
    switch (d.family) {
      case Family::Decoder:
        if (d.dev_type.empty()) d.dev_type = "IPC";
        if (d.model_code == 0) d.model_code = 0x0101;
        // dev_class falls back to the model code, which by this point has itself been filled in.
        if (d.dev_class == 0) d.dev_class = d.model_code;
        break;
      case Family::Recorder:
        if (d.kind == 0) d.kind = 0x4A4B0002u;
        // An explicit NVR kind gives type NVR and its own model code; any other kind counts as
        // DVR.
        if (d.dev_type.empty()) d.dev_type = d.kind == 0x4A4B0003u ? "NVR" : "DVR";
        if (d.model_code == 0) d.model_code = d.kind == 0x4A4B0003u ? 0x0301 : 0x0201;
        if (d.dev_class == 0) d.dev_class = d.model_code;
        break;
      case Family::Camera:
        if (d.dev_type.empty()) d.dev_type = "AHD";
        break;
      case Family::Onvif:
        if (d.dev_type.empty()) d.dev_type = "IPC";
        // An Onvif-family device keeps ONVIF on even if the scenario turned it off.
        if (d.onvif == OnvifLevel::None) d.onvif = OnvifLevel::Full;
        break;
    }
    if (d.onvif != OnvifLevel::None) {
      if (d.maker.empty()) d.maker = "VLA Sim";
      // dev_type has already been filled by the switch, so hardware is never left empty here.
      if (d.hardware.empty()) d.hardware = d.name.empty() ? d.dev_type : d.name;
    }
  }
}

// Only the family is set, plus the kind for decoders; address, MAC and the rest are left for
// complete_devices. An n of zero or less adds nothing.
void add_generated_devices(SimConfig& cfg, Family family, int n) {
  for (int i = 0; i < n; ++i) {
    DeviceSpec d;
    d.family = family;
    if (family == Family::Decoder) d.kind = 0x4A4B0001u;
    cfg.devices.push_back(d);
  }
}

// Appends 20 decoders, 20 recorders, 20 cameras and 4 ONVIF-only devices, leaving addresses and
// MACs for complete_devices.
void add_demo_devices(SimConfig& cfg) {
  const char* camera_names[] = {"IPkamepa", "Zeb-IPC", "", "IPCamera", "Câmera IP"};
  const std::uint32_t camera_kinds[] = {0x4A4B0001u, 0u, 0x4A4B0001u, 0x12345678u, 0x4A4B0001u};
  for (int i = 0; i < 20; ++i) {
    DeviceSpec d;
    d.family = Family::Decoder;
    // Names and kinds repeat every 5 entries, so index 2 gets an empty name. wireless is set on
    // every third decoder and dhcp on every fourth.
    d.kind = camera_kinds[i % 5];
    d.name = camera_names[i % 5];
    d.wireless = i % 3 == 0;
    d.dhcp = i % 4 == 0;
    d.version = "V2.3." + std::to_string(i);
    cfg.devices.push_back(d);
  }
  const char* recorder_names[] = {"Магазин", "東京 NVR", "Entrée", "DVR-Lager", "Склад 2"};
  for (int i = 0; i < 20; ++i) {
    DeviceSpec d;
    d.family = Family::Recorder;
    d.kind = i % 2 == 0 ? 0x4A4B0002u : 0x4A4B0003u;
    d.name = recorder_names[i % 5];
    d.channels = i % 2 == 0 ? 8 : 16;
    d.version = "R4.1." + std::to_string(i);
    cfg.devices.push_back(d);
  }
  for (int i = 0; i < 20; ++i) {
    DeviceSpec d;
    d.family = Family::Camera;
    d.dev_type = i % 2 == 0 ? "AHD" : "IPC-K";
    d.web_port = static_cast<std::uint16_t>(8080 + i);
    cfg.devices.push_back(d);
  }
  // ONVIF: the first two decoder-library cameras speak it too (they show once, as ours), and four
  // cameras of other makers speak nothing else. None of them answers our own probes differently.
  for (auto& d : cfg.devices) {
    // The pointer difference is the index in the whole list. These are the first two demo decoders
    // only if cfg.devices was empty before this call.
    if (d.family == Family::Decoder && (&d - &cfg.devices.front()) < 2) d.onvif = OnvifLevel::Full;
  }
  const char* makers[] = {"Axiom Vision", "Northwind Optics", "Axiom Vision", "Kestrel Security"};
  const char* models[] = {"AV-2040 Dome", "NW-IPC 500", "AV-8080 Bullet", "KS-NVR 16"};
  for (int i = 0; i < 4; ++i) {
    DeviceSpec d;
    d.family = Family::Onvif;
    d.onvif = i == 3 ? OnvifLevel::Legacy : OnvifLevel::Full;
    d.maker = makers[i];
    d.hardware = models[i];
    d.version = "5.4." + std::to_string(i);
    // Every ONVIF-only demo device uses web port 80, while the cameras above use 8080 to 8099.
    d.web_port = 80;
    // Like a camera fresh from its box that has no password yet: the window's default login (admin,
    // empty password) reads it, so the demo shows every column without typing.
    d.password.clear();
    cfg.devices.push_back(d);
  }
}

}  // namespace vla::sim
