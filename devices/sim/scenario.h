// What the simulator plays: its devices and their faults, from a scenario file and flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vla/wire/image.h"

namespace vla::sim {

// Onvif: a device of another maker that speaks only ONVIF (WS-Discovery and the device service).
enum class Family { Decoder, Recorder, Camera, Onvif };

// Which ONVIF a device speaks besides its own protocols: none, the device service with
// StartFirmwareUpgrade, or an older one that takes firmware only by UpgradeSystemFirmware.
enum class OnvifLevel { None, Full, Legacy };

const char* family_name(Family f);
// The image family a device of this family takes.
wire::ImageFamily image_family_of(Family f);

struct Faults {
  bool wrong_password = false;   // every login is rejected
  bool refuse_upgrade = false;   // every upgrade is refused
  bool no_ack = false;           // setting broadcasts are acted on but never acknowledged
  bool zero_address = false;     // discovery reports 0.0.0.0 (the device still answers from its address)
  int drop_at = -1;              // percent of an upgrade at which the connection is dropped
  int stall_at = -1;             // percent of an upgrade at which the device stops reading
  int reboot_at = -1;            // percent of an upgrade at which the device reboots by itself
  bool no_return = false;        // after a reboot the device stays silent for good
  std::uint64_t slow_bps = 0;    // upgrade data rate limit in bytes per second (0: none)
  double loss = 0.0;             // fraction of discovery replies lost
  double malformed = 0.0;        // fraction of discovery replies sent malformed
  bool onvif_malformed = false;  // ONVIF answers are cut mid-document
  bool onvif_fault = false;      // every ONVIF operation after the login answers a SOAP fault
  int onvif_delay_ms = 0;        // each ONVIF answer waits this long
};

struct DeviceSpec {
  Family family = Family::Decoder;
  std::uint32_t address = 0;  // host order; 127.x.y.z, or with lan_addresses a namespace's own address
  std::string mac;
  std::string netmask = "255.0.0.0";
  std::string gateway = "127.0.0.1";
  std::string dns1 = "127.0.0.53";
  std::string dns2;
  bool dns_enable = true;
  bool dhcp = false;
  bool wireless = false;
  std::uint16_t data_port = 0;  // 0: the default data port of the port base
  std::uint16_t web_port = 80;
  std::string name;  // dev_name; UTF-8 for recorders
  std::string dev_type;
  std::uint32_t kind = 0;
  std::uint32_t dev_class = 0;
  std::uint32_t model_code = 0;
  std::string version = "V1.0.0";
  std::string user = "admin";
  std::string password = "admin";
  std::uint16_t channels = 4;
  OnvifLevel onvif = OnvifLevel::None;  // the family onvif implies Full
  std::string maker;                    // ONVIF manufacturer ("VLA Sim" when empty)
  std::string hardware;                 // ONVIF model (the type text when empty)
  std::int64_t clock_offset_s = 0;      // the device's clock = host clock + offset
  Faults faults;
};

// The most devices one simulator plays (scenario, demo and generated devices together).
inline constexpr std::size_t kMaxDevices = 5120 * 4;

struct SimConfig {
  std::vector<DeviceSpec> devices;
  std::uint16_t port_base = 0;  // resolved by the caller
  int reply_delay_max_ms = 500;
  int reboot_ms = 1000;
  int stall_ms = 30000;    // how long a stalled upgrade keeps its connection
  std::uint32_t seed = 0;  // 0: random
  std::string record_file;
  std::string ready_file;
  bool quiet_search = false;  // no line per answered probe
  // Devices may live on addresses outside 127.0.0.0/8 (configured on an interface of the network
  // namespace the simulator runs in) and datagrams from any source are answered. The program allows
  // this only inside a network namespace other than the initial one.
  bool lan_addresses = false;
};

// Parses a scenario text into cfg (appending devices, setting globals). Addresses outside
// 127.0.0.0/8 are accepted only when cfg.lan_addresses is already set. A line whose devices would
// take cfg beyond kMaxDevices is refused before any of them is made. Returns an error text (with
// the line number) or an empty string.
std::string parse_scenario(const std::string& text, SimConfig& cfg);

// Fills in what a device left open (address, MAC, type, kind, ...) from its family and index.
void complete_devices(SimConfig& cfg);

// The built-in demo: a mixed LAN of every family with every kind of name.
void add_demo_devices(SimConfig& cfg);

// n devices of one family with generated addresses and MACs.
void add_generated_devices(SimConfig& cfg, Family family, int n);

std::optional<Family> family_from_name(const std::string& name);

// 127.x.y.z for the n-th generated device (never .0 or .255 in the last place).
std::uint32_t generated_address(int n);

}  // namespace vla::sim
