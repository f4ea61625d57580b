// What an ONVIF device tells and is told: plain values, no XML and no sockets. The client library
// (client.h, discovery.h) and the application's interface to it (src/devlibs/onvif_client.h) share
// these types.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vla::onvif {

// How an exchange with a device ended. Anything but Ok is a failure: a SOAP fault or an HTTP error
// is never taken for success.
enum class Status {
  Ok,
  InvalidArgument,  // refused before anything was sent (bad address, value that cannot be sent)
  ConnectFailed,    // no connection to the device
  Timeout,          // no complete answer within the bound
  HttpError,        // an HTTP status other than 200 without a SOAP fault
  NotAuthorized,    // the device refused the user name or password
  SoapFault,        // any other SOAP fault
  BadReply,         // an answer that is not the expected XML
  Cancelled,        // the caller's stop flag
};

struct Result {
  Status status = Status::Ok;
  long http_status = 0;       // 0 when no HTTP answer arrived
  std::string fault_code;     // SOAP fault code, e.g. "Sender"
  std::string fault_subcode;  // innermost subcode's local name, e.g. "InvalidArgVal"
  std::string detail;         // the fault's reason or what went wrong

  bool ok() const { return status == Status::Ok; }
  // One line for people: what failed and why, e.g. "SOAP fault Sender/InvalidArgVal: bad address".
  inline std::string Text() const;

  static Result Failure(Status status, std::string detail) {
    Result r;
    r.status = status;
    r.detail = std::move(detail);
    return r;
  }
};

inline const char* StatusName(Status status) {
  switch (status) {
    case Status::Ok:
      return "ok";
    case Status::InvalidArgument:
      return "invalid argument";
    case Status::ConnectFailed:
      return "connection failed";
    case Status::Timeout:
      return "timed out";
    case Status::HttpError:
      return "HTTP error";
    case Status::NotAuthorized:
      return "login refused";
    case Status::SoapFault:
      return "SOAP fault";
    case Status::BadReply:
      return "unreadable answer";
    case Status::Cancelled:
      return "cancelled";
  }
  return "?";
}

std::string Result::Text() const {
  std::string out = StatusName(status);
  if (!fault_code.empty() && (status == Status::SoapFault || status == Status::NotAuthorized)) {
    out += " " + fault_code;
    if (!fault_subcode.empty()) out += "/" + fault_subcode;
  }
  if (!detail.empty()) out += ": " + detail;
  return out;
}

// Where a device service is and how to log in to it. Passwords travel only as the WS-Security
// digest (and, where the device asks for it, HTTP digest authentication), never in clear.
struct Target {
  std::string url;  // the device service, e.g. "http://192.168.1.20/onvif/device_service"
  std::string user;
  std::string password;
};

struct DeviceInformation {
  std::string manufacturer;
  std::string model;
  std::string firmware_version;
  std::string serial_number;
  std::string hardware_id;
};

// One network interface with its IPv4 configuration.
struct NetworkInterface {
  std::string token;
  bool enabled = true;
  std::string name;
  std::string mac;  // as the device writes it
  int mtu = 0;
  bool wireless = false;  // an IEEE 802.11 interface
  bool ipv4_enabled = false;
  bool dhcp = false;
  std::string address;  // the manual address, else the one DHCP gave, else ""
  int prefix_length = 0;
};

// What SetNetworkInterfaces changes of one interface.
struct InterfaceSetting {
  std::string token;
  bool dhcp = false;
  std::string address;  // dotted IPv4 (manual only)
  int prefix_length = 0;
};

struct DnsInformation {
  bool from_dhcp = false;
  std::vector<std::string> servers;  // manual IPv4 servers, in order
  std::vector<std::string> search_domains;
};

struct NetworkProtocol {
  std::string name;  // "HTTP", "HTTPS", "RTSP"
  bool enabled = false;
  std::vector<int> ports;
};

// A device that answered a probe or announced itself.
struct DiscoveredDevice {
  std::string endpoint;             // endpoint reference address, e.g. "urn:uuid:..."
  std::vector<std::string> types;   // e.g. "dn:NetworkVideoTransmitter"
  std::vector<std::string> scopes;  // e.g. "onvif://www.onvif.org/hardware/IPC-200"
  std::vector<std::string> xaddrs;  // device service addresses as announced
  std::uint32_t metadata_version = 0;
  std::uint32_t source_ip = 0;  // host order: where the answer came from

  // The announced address to use: an http address whose host is the answer's source (a device may
  // not send us to another host); failing that, the first http address's port and path on the
  // source address. Empty when no usable address was announced.
  std::string ServiceUrl() const;
  // The value of the scope ".../name/X" or ".../hardware/X", percent-decoded; "" when absent.
  std::string ScopeValue(std::string_view kind) const;
};

// Progress of a firmware upload: bytes sent of the total.
using ProgressCallback = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// Bounds of one device-service exchange.
struct Timeouts {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds exchange{8000};  // a whole request and its answer
  // A firmware upload fails when no byte moves for this long, and in any case after
  // upload_base + the image size at upload_min_rate bytes per second.
  std::chrono::milliseconds upload_stall{30000};
  std::chrono::milliseconds upload_base{60000};
  std::uint64_t upload_min_rate = 64 * 1024;
  // The longest UploadDelay the client waits for before it sends an image.
  std::chrono::milliseconds max_upload_delay{60000};
};

}  // namespace vla::onvif
