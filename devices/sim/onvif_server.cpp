/*
 * Serves the ONVIF side of the simulated devices: WS-Discovery on UDP and a SOAP device service
 * over HTTP on TCP. handle_datagram matches each probe against every device's description from
 * describe, and hands the replies to the simulator's scheduler after a random delay; announce and
 * announce_return queue Hello and Bye multicasts only in LAN-address mode. serve reads requests on
 * one connection through Connection and sends firmware uploads to check_image and everything else
 * to handle_soap. handle_soap unpacks the envelope, plain or MTOM, checks the login for operations
 * that are not public, and dispatches to handle_operation. Device state is read and changed with
 * sim_.mu_ held; the reply is written without the lock, and any reboot it asks for begins only
 * after it is sent.
 */
#include "onvif_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "simulator.h"
#include "vla/onvif/device_service.h"
#include "vla/onvif/discovery.h"
#include "vla/onvif/xml.h"
#include "vla/wire/image.h"
#include "vla/wire/ipv4.h"

namespace vla::sim {

using namespace std::chrono_literals;
namespace xml = onvif::xml;

namespace {

// read_head gives up once more than this many bytes are buffered without the blank line that ends
// a head.
constexpr std::size_t kMaxHead = 16 * 1024;
// Largest body of a plain SOAP request; it is also the size limit passed to ParseSoapMessage.
constexpr std::size_t kMaxSoapBody = 1 << 20;
// Content-Length limit for every request: the largest image payload plus its header plus 1 MiB of
// slack, so that an upload or an MTOM body can carry a whole image.
constexpr std::uint64_t kMaxImageBody = wire::kMaxImagePayload + wire::kImageHeaderSize + (1 << 20);
// Each wait in fill, and the whole of one write, is bounded by this many milliseconds.
constexpr int kIdleMs = 10000;
// Per device, the most recent digest nonces kept for the replay check; the oldest is dropped
// first.
constexpr std::size_t kRememberedNonces = 256;
// How far, in seconds and in either direction, a digest's Created time may be from the device's
// clock.
constexpr std::int64_t kCreatedToleranceS = 300;

std::string ip_text(std::uint32_t a) {
  return wire::format_ipv4(a);
}

// Keeps letters, digits and "-_.~" and writes every other byte as %XX in upper-case hex, so "HD 2"
// becomes "HD%202"; used for scope URIs.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The cast to unsigned char keeps isalnum defined for bytes above 127.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      char hex[4];
      // Four bytes hold '%', two hex digits and the terminating NUL.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string esc(std::string_view text) {
  return xml::Escape(text);
}

// Declares every prefix (s, tds, trt, tt, ter) the operation bodies use, so the bodies can use
// them without declaring their own namespaces.
std::string envelope(std::string_view body) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"";
  out += onvif::kSoapEnvelopeNs;
  out += "\" xmlns:tds=\"";
  out += onvif::kDeviceNs;
  out += "\" xmlns:trt=\"";
  out += onvif::kMediaNs;
  out += "\" xmlns:tt=\"";
  out += onvif::kSchemaNs;
  out += "\" xmlns:ter=\"";
  out += onvif::kErrorNs;
  out += "\"><s:Body>";
  out += body;
  out += "</s:Body></s:Envelope>\n";
  return out;
}

// Builds an ONVIF date-time element from t in UTC; the fields are not zero-padded, so 09:05:07
// gives Hour 9, Minute 5, Second 7.
std::string date_time(const char* name, std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[512];
  std::snprintf(
      text, sizeof text,
      "<tt:%s><tt:Time><tt:Hour>%d</tt:Hour><tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time>"
      "<tt:Date><tt:Year>%d</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date></tt:%s>",
      name, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, name);
  return text;
}

// The value of a parameter in a Content-Type (e.g. boundary), unquoted.
std::string content_type_parameter(std::string_view type, std::string_view name) {
  // Looks only after each ';', skipping spaces, and the name must be followed directly by '='
  // (case-sensitive). For `multipart/related; boundary="abc"; type=x` it returns abc; returns
  // empty when the parameter is absent.
  std::size_t at = 0;
  while ((at = type.find(';', at)) != std::string_view::npos) {
    ++at;
    while (at < type.size() && type[at] == ' ') ++at;
    if (type.substr(at, name.size()) == name && at + name.size() < type.size() &&
        type[at + name.size()] == '=') {
      std::string_view v = type.substr(at + name.size() + 1);
      // A quoted value ends at the next quote, or runs to the end when no quote closes it; an
      // unquoted value ends at the next ';'.
      if (!v.empty() && v[0] == '"') {
        const auto close = v.find('"', 1);
        return std::string(v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      }
      return std::string(v.substr(0, v.find(';')));
    }
  }
  return {};
}

// data is a view into the request body and is valid only while that body lives.
struct Part {
  std::string content_id;
  std::string_view data;
};

// The parts of a multipart/related body (MTOM); empty when it does not parse.
std::vector<Part> multipart_parts(std::string_view body, const std::string& boundary) {
  std::vector<Part> parts;
  // An empty or very long boundary yields no parts, which handle_soap answers with a 400 fault.
  if (boundary.empty() || boundary.size() > 200) return parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  // At most 16 parts are read; any later ones are ignored.
  while (at != std::string_view::npos && parts.size() < 16) {
    at += delimiter.size();
    // "--" right after a delimiter marks the closing delimiter.
    if (body.substr(at, 2) == "--") break;
    const auto head_end = body.find("\r\n\r\n", at);
    // A part without a head end, or without a following delimiter, makes the whole body fail: the
    // result is empty, never partial.
    if (head_end == std::string_view::npos) return {};
    Part p;
    const std::string_view head = body.substr(at, head_end - at);
    std::size_t line = 0;
    while (line < head.size()) {
      auto eol = head.find("\r\n", line);
      if (eol == std::string_view::npos) eol = head.size();
      std::string_view h = head.substr(line, eol - line);
      // The header name is matched case-insensitively, and the angle brackets around the
      // Content-ID are removed.
      if (h.size() > 11 && strncasecmp(h.data(), "Content-ID:", 11) == 0) {
        std::string_view id = xml::Trim(h.substr(11));
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
        p.content_id = std::string(id);
      }
      line = eol + 2;
    }
    const std::size_t data_begin = head_end + 4;
    // A part's data ends before the CRLF that precedes the next delimiter; at then moves to that
    // delimiter for the next round.
    const auto next = body.find("\r\n" + delimiter, data_begin);
    if (next == std::string_view::npos) return {};
    p.data = body.substr(data_begin, next - data_begin);
    parts.push_back(p);
    at = next + 2;
  }
  return parts;
}

}  // namespace

// ---- one HTTP connection -----------------------------------------------------------------------

class OnvifServer::Connection {
 public:
  // Holds no socket of its own: fd is the caller's, and buffer_ keeps any bytes read past the
  // current head or body for the next request on the connection.
  Connection(Simulator& sim, int fd) : sim_(sim), fd_(fd) {}

  // Reads until the head's end; false on close, timeout or an oversized head.
  bool read_head(std::string& head) {
    // Bytes after the blank line stay in buffer_ for read_body. The size check comes before each
    // fill, so the buffer can exceed kMaxHead by up to one 64 KiB chunk before the head is
    // refused.
    while (true) {
      const auto end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        head = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        return true;
      }
      if (buffer_.size() > kMaxHead || !fill(kIdleMs)) return false;
    }
  }
  // Blocks until length bytes are buffered. Each fill has its own kIdleMs, so a sender that keeps
  // trickling data may take longer in total; the whole body, up to kMaxImageBody, is held in
  // memory.
  bool read_body(std::uint64_t length, std::string& out) {
    out.clear();
    while (buffer_.size() < length) {
      if (!fill(kIdleMs)) return false;
    }
    out = buffer_.substr(0, static_cast<std::size_t>(length));
    buffer_.erase(0, static_cast<std::size_t>(length));
    return true;
  }
  // Sends without blocking, using MSG_NOSIGNAL so that a closed peer gives an error instead of
  // SIGPIPE. It waits up to 100 ms for POLLOUT between attempts, and gives up when the simulator
  // stops or the single kIdleMs deadline for the whole response passes.
  bool write(std::string_view bytes) {
    std::size_t done = 0;
    auto until = Clock::now() + std::chrono::milliseconds(kIdleMs);
    while (done < bytes.size()) {
      if (sim_.stopping_ || Clock::now() > until) return false;
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      // n == 0, EAGAIN or EINTR falls through to the poll and another try; any other error
      // abandons the write.
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
    return true;
  }

 private:
  // Polls in 200 ms slices so that stopping_ is seen promptly, and returns after the first
  // successful recv. Returns false on EOF, a socket error, a stop, or the deadline. Every received
  // byte goes to sim_.record before it is buffered.
  bool fill(int timeout_ms) {
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char chunk[64 * 1024];
    while (!sim_.stopping_ && Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0) return false;
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      sim_.record(chunk, static_cast<std::size_t>(n));
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

  Simulator& sim_;
  int fd_;
  std::string buffer_;
};

// ---- discovery -----------------------------------------------------------------------------------

std::string OnvifServer::service_url(const Device& d) const {
  // The device's own address with the one onvif_service port shared by all devices; GetServices
  // and GetCapabilities give this same URL for both the device and media services.
  return "http://" + ip_text(d.address) + ":" + std::to_string(sim_.ports_.onvif_service) +
         "/onvif/device_service";
}

// The endpoint is built from the configured MAC, so it stays the same when the device reboots or
// moves; bytes the sscanf cannot read stay 0. The same scopes are returned by GetScopes.
onvif::DiscoveredDevice OnvifServer::describe(const Device& d) const {
  onvif::DiscoveredDevice out;
  // A stable identity: the same endpoint across reboots and moves.
  unsigned b[6] = {};
  std::sscanf(d.spec.mac.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  char endpoint[64];
  std::snprintf(endpoint, sizeof endpoint, "urn:uuid:5f5a0000-0000-4000-8000-%02x%02x%02x%02x%02x%02x", b[0],
                b[1], b[2], b[3], b[4], b[5]);
  out.endpoint = endpoint;
  out.types = {"dn:NetworkVideoTransmitter", "tds:Device"};
  out.scopes = {"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
                "onvif://www.onvif.org/hardware/" + percent_encode(d.spec.hardware),
                "onvif://www.onvif.org/name/" + percent_encode(d.spec.maker + " " + d.spec.hardware),
                "onvif://www.onvif.org/location/simulator"};
  out.xaddrs = {service_url(d)};
  out.metadata_version = 1;
  return out;
}

void OnvifServer::handle_datagram(int fd, std::string_view bytes, std::uint32_t src, std::uint16_t src_port,
                                  std::uint32_t dst) {
  // Without --lan-addresses, only loopback sources (127.x.y.z) are answered.
  if (!sim_.cfg_.lan_addresses && (src >> 24) != 127) return;
  const auto now = Clock::now();
  std::vector<Simulator::Pending> replies;
  {
    std::lock_guard lock(sim_.mu_);
    for (auto& dp : sim_.devices_) {
      Device& d = *dp;
      if (d.spec.onvif == OnvifLevel::None || d.rebooting(now)) continue;
      // A unicast probe reaches only the device that addressed_to matches with dst.
      if (dst != onvif::kDiscoveryMulticast && !sim_.addressed_to(dst, d)) continue;
      // The multicast group reaches the devices on the prober's side: LAN devices a prober on the LAN,
      // loopback devices one on loopback (whose probe may come from 0.0.0.0: the loopback interface
      // has no address of link scope to send multicast from).
      const bool lan_prober = src != 0 && (src >> 24) != 127;
      // For a multicast probe, lan_prober must agree with whether the device itself has a
      // non-loopback address.
      if (dst == onvif::kDiscoveryMulticast && lan_prober != ((d.address >> 24) != 127)) continue;
      std::string message_id;
      const onvif::DiscoveredDevice self = describe(d);
      const auto match = onvif::ProbeMatchesDevice(bytes, self, message_id);
      if (!match) return;  // not a probe: nothing for any device
      if (!*match) continue;
      // Every reply, Hello and Bye takes the next value of the device's onvif_messages as its
      // message number.
      std::string reply =
          onvif::BuildProbeMatches(message_id, self, 1, static_cast<std::uint32_t>(++d.onvif_messages));
      // The delay is random, up to the smaller of reply_delay_max_ms and 500; a maximum of 2000
      // gives 0..500 ms, and 0 sends at once.
      const auto delay = std::chrono::milliseconds(
          sim_.cfg_.reply_delay_max_ms > 0 ? sim_.random_int(0, std::min(sim_.cfg_.reply_delay_max_ms, 500))
                                           : 0);
      replies.push_back(Simulator::Pending{now + delay, fd, d.address, src, src_port,
                                           wire::Bytes(reply.begin(), reply.end())});
      if (!sim_.cfg_.quiet_search)
        sim_.event("onvif-probe-answered ip=%s mac=%s", ip_text(d.address).c_str(), d.mac.c_str());
    }
  }
  // Replies are built under the lock and handed to schedule only after the lock is released.
  for (auto& p : replies) sim_.schedule(std::move(p));
}

// Only in LAN mode with a multicast socket, and only for ONVIF devices: queues a Hello (hello
// true) or a Bye, sent now from the device's address to the discovery group and port.
void OnvifServer::announce(const Device& d, bool hello) {
  if (!sim_.cfg_.lan_addresses || sim_.onvif_multicast_fd_ < 0 || d.spec.onvif == OnvifLevel::None) return;
  const onvif::DiscoveredDevice self = describe(d);
  // Bumps the message counter of a device passed as const.
  auto& counter = const_cast<Device&>(d).onvif_messages;
  const std::string text = hello ? onvif::BuildHello(self, 1, static_cast<std::uint32_t>(++counter))
                                 : onvif::BuildBye(self, 1, static_cast<std::uint32_t>(++counter));
  sim_.schedule(Simulator::Pending{Clock::now(), sim_.onvif_multicast_fd_, d.address,
                                   onvif::kDiscoveryMulticast, onvif::kDiscoveryPort,
                                   wire::Bytes(text.begin(), text.end())});
  sim_.event("onvif-%s ip=%s", hello ? "hello" : "bye", ip_text(d.address).c_str());
}

// Queues a Hello for the moment the reboot ends; a device whose reboot has no end
// (time_point::max) gets none.
void OnvifServer::announce_return(const Device& d) {
  if (!sim_.cfg_.lan_addresses || sim_.onvif_multicast_fd_ < 0 || d.spec.onvif == OnvifLevel::None) return;
  if (d.rebooting_until == Clock::time_point::max()) return;
  const onvif::DiscoveredDevice self = describe(d);
  const std::string text =
      onvif::BuildHello(self, 1, static_cast<std::uint32_t>(++const_cast<Device&>(d).onvif_messages));
  sim_.schedule(Simulator::Pending{d.rebooting_until, sim_.onvif_multicast_fd_, d.address,
                                   onvif::kDiscoveryMulticast, onvif::kDiscoveryPort,
                                   wire::Bytes(text.begin(), text.end())});
}

// ---- the device service ----------------------------------------------------------------------------

void OnvifServer::serve(int fd, std::uint32_t local) {
  // Disables Nagle so that small replies leave at once. Each connection serves at most 1000
  // requests before serve returns.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Connection c(sim_, fd);
  for (int request = 0; request < 1000 && !sim_.stopping_; ++request) {
    std::string head;
    if (!c.read_head(head)) return;
    // Request line and the headers this server needs.
    const auto line_end = head.find("\r\n");
    // A request line without two spaces ends the connection with no reply.
    const std::string line = head.substr(0, line_end);
    std::string method, path, version;
    {
      const auto a = line.find(' ');
      const auto b = a == std::string::npos ? std::string::npos : line.find(' ', a + 1);
      if (b == std::string::npos) return;
      method = line.substr(0, a);
      path = line.substr(a + 1, b - a - 1);
      version = line.substr(b + 1);
    }
    std::uint64_t length = 0;
    // Any version other than HTTP/1.1 closes after the reply unless Connection: keep-alive says
    // otherwise; the last Connection header wins.
    bool has_length = false, chunked = false, close = version != "HTTP/1.1";
    std::string content_type;
    std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      auto eol = head.find("\r\n", at);
      if (eol == std::string::npos) eol = head.size();
      const std::string h = head.substr(at, eol - at);
      at = eol + 2;
      const auto colon = h.find(':');
      if (colon == std::string::npos) continue;
      std::string name = h.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      const std::string value(xml::Trim(std::string_view(h).substr(colon + 1)));
      if (name == "content-length") {
        long long n = 0;
        // A Content-Length that is unparsable or above kMaxImageBody ends the connection with no
        // reply.
        if (!xml::ParseInt(value, 0, static_cast<long long>(kMaxImageBody), n)) return;
        length = static_cast<std::uint64_t>(n);
        has_length = true;
      } else if (name == "transfer-encoding") {
        // Any Transfer-Encoding at all counts as chunked, which is answered with 411.
        chunked = true;
      } else if (name == "connection") {
        std::string v = value;
        std::transform(v.begin(), v.end(), v.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (v == "close") close = true;
        if (v == "keep-alive") close = false;
      } else if (name == "content-type") {
        content_type = value;
      }
    }
    Reply reply;
    // The upload path takes a raw image body and never goes through SOAP parsing.
    const bool upload = path.starts_with("/onvif/firmware/");
    const bool multipart = content_type.starts_with("multipart/related");
    if (method != "POST") {
      reply = Reply{405, "text/plain", "only POST\n", false, false};
    } else if (chunked || !has_length) {
      reply = Reply{411, "text/plain", "a Content-Length is needed\n", false, true};
    } else if (!upload && !multipart && length > kMaxSoapBody) {
      // Only uploads and multipart bodies may exceed kMaxSoapBody, up to the Content-Length limit.
      reply = Reply{413, "text/plain", "too large\n", false, true};
    } else {
      std::string body;
      if (!c.read_body(length, body)) return;
      if (upload) {
        // The token is the rest of the path. It must equal the one StartFirmwareUpgrade issued to
        // the device at the accepting address (local), before that offer's deadline.
        const std::string token = path.substr(std::strlen("/onvif/firmware/"));
        std::lock_guard lock(sim_.mu_);
        Device* d = sim_.device_at(local);
        if (d == nullptr || d->spec.onvif == OnvifLevel::None || token.empty() ||
            token != d->onvif_upload_token || Clock::now() > d->onvif_upload_until) {
          reply = Reply{404, "text/plain", "no upload was offered at this address\n", false, true};
        } else {
          // The token is cleared before the image is checked, so each offer takes one upload, even
          // one that is then refused.
          d->onvif_upload_token.clear();
          const std::string why = check_image(*d, body);
          // An accepted image is answered with 200, and the device reboots once the reply has been
          // written.
          reply = why.empty() ? Reply{200, "text/plain", "", true, true}
                              : Reply{415, "text/plain", why + "\n", false, true};
        }
      } else {
        reply = handle_soap(local, content_type, body);
      }
    }
    // Fault settings are read per request from whichever device holds local now; the delay is
    // slept in 20 ms steps so that a stop is not held up.
    int delay_ms = 0;
    bool malformed = false;
    {
      std::lock_guard lock(sim_.mu_);
      if (Device* d = sim_.device_at(local)) {
        delay_ms = d->spec.faults.onvif_delay_ms;
        malformed = d->spec.faults.onvif_malformed && !upload;
      }
    }
    if (delay_ms > 0) {
      const auto until = Clock::now() + std::chrono::milliseconds(delay_ms);
      while (Clock::now() < until && !sim_.stopping_) std::this_thread::sleep_for(20ms);
    }
    // Halves the body but sends the halved length as Content-Length; uploads are exempt.
    if (malformed) reply.body = reply.body.substr(0, reply.body.size() / 2);
    // Only 200, 400 and 500 get their own reason text; 404, 405, 411, 413, 415 and 503 all read
    // "Error".
    const char* reason = reply.status == 200   ? "OK"
                         : reply.status == 400 ? "Bad Request"
                         : reply.status == 500 ? "Internal Server Error"
                                               : "Error";
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason +
                      "\r\nContent-Type: " + reply.content_type +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nServer: vla-sim\r\n";
    if (close || reply.close) out += "Connection: close\r\n";
    out += "\r\n" + reply.body;
    const bool sent = c.write(out);
    // The reboot starts after the write, whether or not the write succeeded, so the client can
    // have the reply before the device stops answering.
    if (reply.reboot_after) {
      std::lock_guard lock(sim_.mu_);
      if (Device* d = sim_.device_at(local)) sim_.begin_reboot(*d, "onvif");
    }
    // Otherwise the loop reads the next request on the same connection.
    if (!sent || close || reply.close) return;
  }
}

// The user must be the first account's name, and the wrong_password fault refuses every login.
// With a digest token, the expected value is PasswordDigest(nonce, created, password); with a text
// token, it is the password itself.
bool OnvifServer::login_ok(Device& d, const onvif::SoapMessage& message) {
  const auto token = onvif::FindUsernameToken(message);
  if (!token || d.spec.faults.wrong_password || d.accounts.empty() || token->user != d.accounts.front().name)
    return false;
  const std::string expected =
      token->digest ? onvif::PasswordDigest(token->nonce, token->created, d.spec.password) : d.spec.password;
  if (token->password != expected) return false;
  if (token->digest) {
    // The digest must be fresh by the device's own clock, and its nonce new.
    const auto created = onvif::ParseUtc(token->created);
    // The device clock is the system clock plus clock_offset_s: with an offset of -600, a client
    // stamping the real time is 600 s off, over the 300 s tolerance, and is refused.
    const auto device_now = onvif::SystemClock::now() + std::chrono::seconds(d.camera.clock_offset_s);
    if (!created ||
        std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(device_now - *created)).count() >
            kCreatedToleranceS)
      return false;
    // An empty nonce, or one among the last kRememberedNonces, is refused; nonces are remembered
    // only after the password and time checks have passed.
    if (token->nonce.empty() ||
        std::find(d.onvif_nonces.begin(), d.onvif_nonces.end(), token->nonce) != d.onvif_nonces.end())
      return false;
    d.onvif_nonces.push_back(token->nonce);
    if (d.onvif_nonces.size() > kRememberedNonces) d.onvif_nonces.pop_front();
  }
  return true;
}

// Checks, in order: the header decodes, the family matches, the model matches (a model code of 0
// fits every model), the length agrees, and the refuse_upgrade fault; only then the SHA-256.
// Returns the reason, or empty on success.
std::string OnvifServer::check_image(Device& d, std::string_view image) {
  const auto bytes = wire::ByteView(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  auto header = wire::decode_image_header(bytes);
  std::string why;
  if (!header)
    why = "bad image header";
  else if (header->family != image_family_of(d.spec.family))
    why = "an image of another family";
  else if (header->model_code != 0 && header->model_code != d.spec.model_code)
    why = "an image of another model";
  else if (header->payload_length != image.size() - wire::kImageHeaderSize)
    why = "the image's length does not match its header";
  else if (d.spec.faults.refuse_upgrade)
    why = "refused";
  if (why.empty()) {
    wire::Sha256 hash;
    // The hash covers only the payload after the fixed-size header, which is what the header's
    // sha256 describes.
    hash.update(bytes.subspan(wire::kImageHeaderSize));
    if (hash.finish() != header->sha256) why = "the image's SHA-256 does not match";
  }
  if (!why.empty()) {
    sim_.event("onvif-upgrade-refused ip=%s reason=\"%s\"", ip_text(d.address).c_str(), why.c_str());
    return why;
  }
  // The new version is set at once; the reboot that follows is started by serve from reboot_after.
  d.version = header->version;
  sim_.event("upgrade-result ip=%s result=0 version=%s", ip_text(d.address).c_str(), d.version.c_str());
  return {};
}

OnvifServer::Reply OnvifServer::handle_soap(std::uint32_t local, std::string_view content_type,
                                            std::string_view body) {
  auto fault = [](int status, const char* code, const char* sub, const char* subsub,
                  const std::string& reason) {
    return Reply{status, "application/soap+xml; charset=utf-8",
                 onvif::FaultEnvelope(code, sub, subsub, reason), false, false};
  };
  std::string_view envelope_text = body;
  std::string_view image;
  // For MTOM, the first part is the envelope and the last of the remaining parts becomes the
  // image; the parts are views into body, which outlives this call.
  if (content_type.starts_with("multipart/related")) {
    const auto parts = multipart_parts(body, content_type_parameter(content_type, "boundary"));
    if (parts.empty())
      return fault(400, "Sender", "ter:InvalidArgVal", "", "a multipart body that does not parse");
    envelope_text = parts.front().data;
    for (std::size_t i = 1; i < parts.size(); ++i) image = parts[i].data;
  }
  onvif::SoapMessage message;
  std::string error;
  // payload is the operation element inside the SOAP body; a message without one gets "no
  // operation".
  if (!onvif::ParseSoapMessage(envelope_text, message, &error, kMaxSoapBody) || !message.payload)
    return fault(400, "Sender", "ter:WellFormed", "", error.empty() ? "no operation" : error);
  const std::string operation(xml::LocalName(message.payload));
  const std::string_view ns = xml::NamespaceOf(message.payload);
  // Only operations in the device or media namespace are accepted, before the lock is taken.
  if (ns != onvif::kDeviceNs && ns != onvif::kMediaNs)
    return fault(400, "Sender", "ter:InvalidArgVal", "", "not an operation of this device");
  std::lock_guard lock(sim_.mu_);
  Device* d = sim_.device_at(local);
  // A device that is gone, has no ONVIF, or is rebooting gets 503 with the connection closed.
  if (d == nullptr || d->spec.onvif == OnvifLevel::None || d->rebooting(Clock::now()))
    return Reply{503, "text/plain", "", false, true};
  // These operations are answered without a login; all others must pass login_ok.
  static const char* const kPublic[] = {"GetSystemDateAndTime",   "GetCapabilities", "GetServices",
                                        "GetServiceCapabilities", "GetWsdlUrl",      "GetHostname"};
  const bool open = std::find(std::begin(kPublic), std::end(kPublic), operation) != std::end(kPublic);
  if (!open && !login_ok(*d, message)) {
    sim_.event("login-failed ip=%s service=onvif user=%s reason=bad-credentials", ip_text(d->address).c_str(),
               onvif::FindUsernameToken(message) ? onvif::FindUsernameToken(message)->user.c_str() : "");
    return fault(400, "Sender", "ter:NotAuthorized", "", "Sender not Authorized");
  }
  // The onvif_fault fault fails every operation that needs a login with 500, while the public ones
  // still work.
  if (!open && d->spec.faults.onvif_fault)
    return fault(500, "Receiver", "ter:Action", "", "the simulated device fails every operation");
  return handle_operation(*d, operation, message, image);
}

OnvifServer::Reply OnvifServer::handle_operation(Device& d, const std::string& op,
                                                 const onvif::SoapMessage& message, std::string_view image) {
  auto ok = [](const std::string& body) {
    return Reply{200, "application/soap+xml; charset=utf-8", envelope(body), false, false};
  };
  auto fault = [](int status, const char* code, const char* sub, const char* subsub,
                  const std::string& reason) {
    return Reply{status, "application/soap+xml; charset=utf-8",
                 onvif::FaultEnvelope(code, sub, subsub, reason), false, false};
  };
  // Runs with sim_.mu_ held by handle_soap and may change the device. Times are taken from the
  // device's own clock, shifted by clock_offset_s.
  const pugi::xml_node p = message.payload;
  const std::string ip = ip_text(d.address);
  const std::string url = service_url(d);
  const auto device_now = onvif::SystemClock::now() + std::chrono::seconds(d.camera.clock_offset_s);
  const std::time_t now_t = onvif::SystemClock::to_time_t(device_now);

  // DateTimeType follows camera.ntp, and the local time equals UTC because TZ is UTC0.
  if (op == "GetSystemDateAndTime") {
    return ok(
        "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>" +
        std::string(d.camera.ntp ? "NTP" : "Manual") +
        "</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>UTC0</tt:TZ>"
        "</tt:TimeZone>" +
        date_time("UTCDateTime", now_t) + date_time("LocalDateTime", now_t) +
        "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
  }
  if (op == "GetCapabilities") {
    return ok(
        "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>" + esc(url) +
        "</tt:XAddr><tt:Network><tt:IPFilter>false</tt:IPFilter><tt:ZeroConfiguration>false</"
        "tt:ZeroConfiguration>"
        "<tt:IPVersion6>false</tt:IPVersion6><tt:DynDNS>false</tt:DynDNS></tt:Network><tt:System>"
        "<tt:DiscoveryResolve>false</tt:DiscoveryResolve><tt:DiscoveryBye>true</tt:DiscoveryBye>"
        "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
        "<tt:SystemLogging>false</tt:SystemLogging><tt:FirmwareUpgrade>true</tt:FirmwareUpgrade>"
        "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>60</tt:Minor></tt:SupportedVersions></"
        "tt:System>"
        "<tt:Security><tt:TLS1.1>false</tt:TLS1.1><tt:TLS1.2>false</tt:TLS1.2>"
        "<tt:OnboardKeyGeneration>false</tt:OnboardKeyGeneration><tt:AccessPolicyConfig>false</"
        "tt:AccessPolicyConfig>"
        "<tt:X.509Token>false</tt:X.509Token><tt:SAMLToken>false</tt:SAMLToken><tt:KerberosToken>false</"
        "tt:KerberosToken>"
        "<tt:RELToken>false</tt:RELToken></tt:Security></tt:Device><tt:Media><tt:XAddr>" +
        esc(url) +
        "</tt:XAddr><tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>true</"
        "tt:RTP_TCP>"
        "<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media></tds:Capabilities>"
        "</tds:GetCapabilitiesResponse>");
  }
  if (op == "GetServices") {
    auto service = [&](std::string_view ns, int major, int minor) {
      return "<tds:Service><tds:Namespace>" + std::string(ns) + "</tds:Namespace><tds:XAddr>" + esc(url) +
             "</tds:XAddr><tds:Version><tt:Major>" + std::to_string(major) + "</tt:Major><tt:Minor>" +
             std::to_string(minor) + "</tt:Minor></tds:Version></tds:Service>";
    };
    return ok("<tds:GetServicesResponse>" + service(onvif::kDeviceNs, 2, 60) +
              service(onvif::kMediaNs, 2, 60) + "</tds:GetServicesResponse>");
  }
  if (op == "GetServiceCapabilities") {
    // HttpFirmwareUpgrade is true only at OnvifLevel::Full, the same level StartFirmwareUpgrade
    // demands.
    return ok(
        "<tds:GetServiceCapabilitiesResponse><tds:Capabilities><tds:Network/><tds:Security "
        "UsernameToken=\"true\" HttpDigest=\"false\"/><tds:System FirmwareUpgrade=\"true\" "
        "HttpFirmwareUpgrade=\"" +
        std::string(d.spec.onvif == OnvifLevel::Full ? "true" : "false") +
        "\"/></tds:Capabilities></tds:GetServiceCapabilitiesResponse>");
  }
  if (op == "GetHostname") {
    return ok(
        "<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP><tt:Name>sim-" +
        std::to_string(d.index) + "</tt:Name></tds:HostnameInformation></tds:GetHostnameResponse>");
  }
  // The serial number is SIM followed by 100000 + index: index 7 gives SIM100007.
  if (op == "GetDeviceInformation") {
    return ok("<tds:GetDeviceInformationResponse><tds:Manufacturer>" + esc(d.spec.maker) +
              "</tds:Manufacturer><tds:Model>" + esc(d.spec.hardware) + "</tds:Model><tds:FirmwareVersion>" +
              esc(d.version) + "</tds:FirmwareVersion><tds:SerialNumber>SIM" +
              std::to_string(100000 + d.index) + "</tds:SerialNumber><tds:HardwareId>" +
              esc(d.spec.dev_type) + "</tds:HardwareId></tds:GetDeviceInformationResponse>");
  }
  if (op == "GetScopes") {
    std::string body = "<tds:GetScopesResponse>";
    for (const auto& s : describe(d).scopes)
      body += "<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef><tt:ScopeItem>" + esc(s) +
              "</tt:ScopeItem></tds:Scopes>";
    return ok(body + "</tds:GetScopesResponse>");
  }
  if (op == "GetNetworkInterfaces") {
    // Any negative result from PrefixLengthOf is reported as 0.
    const int prefix = std::max(0, onvif::PrefixLengthOf(d.netmask));
    const std::string address = "<tt:Address>" + esc(ip) + "</tt:Address><tt:PrefixLength>" +
                                std::to_string(prefix) + "</tt:PrefixLength>";
    // The address sits in FromDHCP or Manual according to the device's dhcp flag.
    return ok(
        "<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces "
        "token=\"eth0\"><tt:Enabled>true</tt:Enabled>"
        "<tt:Info><tt:Name>eth0</tt:Name><tt:HwAddress>" +
        esc(d.mac) +
        "</tt:HwAddress><tt:MTU>1500</tt:MTU></tt:Info><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config>" +
        (d.dhcp ? "<tt:FromDHCP>" + address + "</tt:FromDHCP>" : "<tt:Manual>" + address + "</tt:Manual>") +
        "<tt:DHCP>" + (d.dhcp ? "true" : "false") +
        "</tt:DHCP></tt:Config></tt:IPv4><tt:Extension><tt:InterfaceType>" + (d.spec.wireless ? "71" : "6") +
        "</tt:InterfaceType></tt:Extension></tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>");
  }
  if (op == "SetNetworkInterfaces") {
    if (xml::ChildText(p, onvif::kDeviceNs, "InterfaceToken") != "eth0")
      return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidNetworkInterface", "no such interface");
    const pugi::xml_node ipv4 =
        xml::Child(xml::Child(p, onvif::kDeviceNs, "NetworkInterface"), onvif::kSchemaNs, "IPv4");
    // A DHCP flag that is missing or unparsable keeps the current value.
    const bool dhcp = xml::ParseBool(xml::ChildText(ipv4, onvif::kSchemaNs, "DHCP"), d.dhcp);
    const pugi::xml_node manual = xml::Child(ipv4, onvif::kSchemaNs, "Manual");
    std::uint32_t new_address = d.address;
    std::string netmask = d.netmask;
    // Without a Manual block, the address and netmask stay as they are and only dhcp changes.
    if (manual) {
      const auto a = wire::parse_ipv4(xml::ChildText(manual, onvif::kSchemaNs, "Address"));
      long long prefix = 0;
      if (!a || !xml::ParseInt(xml::ChildText(manual, onvif::kSchemaNs, "PrefixLength"), 1, 32, prefix))
        return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidIPv4Address",
                     "bad address or prefix length");
      if (*a != d.address) {
        Device* other = sim_.device_at(*a);
        // A new address must be allowed by may_move_to and must not be held by another device.
        if (!sim_.may_move_to(*a) || (other != nullptr && other != &d))
          return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidIPv4Address", "address refused");
      }
      new_address = *a;
      netmask = onvif::NetmaskOf(static_cast<int>(prefix));
    }
    const std::uint32_t old = d.address;
    // The move takes effect at once, which is why RebootNeeded is false.
    sim_.move_device(d, new_address);
    d.netmask = netmask;
    d.dhcp = dhcp;
    sim_.event("onvif-set-network old=%s new=%s mac=%s netmask=%s dhcp=%d", ip_text(old).c_str(),
               ip_text(d.address).c_str(), d.mac.c_str(), d.netmask.c_str(), d.dhcp ? 1 : 0);
    return ok(
        "<tds:SetNetworkInterfacesResponse><tds:RebootNeeded>false</tds:RebootNeeded></"
        "tds:SetNetworkInterfacesResponse>");
  }
  if (op == "GetDNS") {
    std::string servers;
    // Empty entries are left out, and FromDHCP is the opposite of dns_enable.
    for (const std::string* s : {&d.dns1, &d.dns2})
      if (!s->empty())
        servers += "<tt:DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>" + esc(*s) +
                   "</tt:IPv4Address></tt:DNSManual>";
    return ok("<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>" +
              std::string(d.dns_enable ? "false" : "true") + "</tt:FromDHCP>" + servers +
              "</tds:DNSInformation></tds:GetDNSResponse>");
  }
  if (op == "SetDNS") {
    std::vector<std::string> servers;
    // Every DNSManual child is validated before the device is touched: a third server, or one that
    // is not dotted IPv4, faults and changes nothing.
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
      if (xml::LocalName(c) != "DNSManual") continue;
      const std::string a = xml::ChildText(c, onvif::kSchemaNs, "IPv4Address");
      if (!wire::is_dotted_ipv4(a) || servers.size() >= 2)
        return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidIPv4Address",
                     "bad or too many DNS servers");
      servers.push_back(a);
    }
    // A missing FromDHCP reads as false, so dns_enable becomes true; a request without DNSManual
    // entries clears both servers.
    d.dns_enable = !xml::ParseBool(xml::ChildText(p, onvif::kDeviceNs, "FromDHCP"), false);
    d.dns1 = servers.size() > 0 ? servers[0] : std::string();
    d.dns2 = servers.size() > 1 ? servers[1] : std::string();
    sim_.event("onvif-set-dns ip=%s dns=%d dns1=%s dns2=%s", ip.c_str(), d.dns_enable ? 1 : 0, d.dns1.c_str(),
               d.dns2.c_str());
    return ok("<tds:SetDNSResponse/>");
  }
  if (op == "GetNetworkDefaultGateway") {
    return ok(
        "<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway>" +
        (d.gateway.empty() ? std::string() : "<tt:IPv4Address>" + esc(d.gateway) + "</tt:IPv4Address>") +
        "</tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>");
  }
  if (op == "SetNetworkDefaultGateway") {
    const std::string g = xml::ChildText(p, onvif::kDeviceNs, "IPv4Address");
    // An empty gateway is accepted and clears it.
    if (!g.empty() && !wire::is_dotted_ipv4(g))
      return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidGatewayAddress", "bad gateway");
    d.gateway = g;
    sim_.event("onvif-set-gateway ip=%s gateway=%s", ip.c_str(), d.gateway.c_str());
    return ok("<tds:SetNetworkDefaultGatewayResponse/>");
  }
  if (op == "GetNetworkProtocols") {
    return ok(
        "<tds:GetNetworkProtocolsResponse><tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>true</"
        "tt:Enabled>"
        "<tt:Port>" +
        std::to_string(d.web_port) +
        "</tt:Port></tds:NetworkProtocols><tds:NetworkProtocols><tt:Name>RTSP</tt:Name><tt:Enabled>true</"
        "tt:Enabled>"
        "<tt:Port>554</tt:Port></tds:NetworkProtocols></tds:GetNetworkProtocolsResponse>");
  }
  if (op == "SetNetworkProtocols") {
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
      // Only HTTP entries matter, and each one sets web_port in turn, so the last valid one wins;
      // RTSP and other entries are ignored.
      if (xml::LocalName(c) != "NetworkProtocols" || xml::ChildText(c, onvif::kSchemaNs, "Name") != "HTTP")
        continue;
      long long port = 0;
      if (!xml::ParseInt(xml::ChildText(c, onvif::kSchemaNs, "Port"), 1, 65535, port))
        return fault(400, "Sender", "ter:InvalidArgVal", "ter:PortAlreadyInUse", "bad HTTP port");
      d.web_port = static_cast<std::uint16_t>(port);
    }
    sim_.event("onvif-set-protocols ip=%s web_port=%u", ip.c_str(), d.web_port);
    return ok("<tds:SetNetworkProtocolsResponse/>");
  }
  // The reboot itself starts in serve, after this reply has been written.
  if (op == "SystemReboot") {
    Reply r =
        ok("<tds:SystemRebootResponse><tds:Message>Rebooting in 1 "
           "second</tds:Message></tds:SystemRebootResponse>");
    r.reboot_after = true;
    sim_.event("onvif-reboot ip=%s", ip.c_str());
    return r;
  }
  if (op == "SetSystemFactoryDefault") {
    // Hard also clears the store, list counts and channels, and resets the accounts; both kinds
    // restore the configured network settings.
    const bool hard = xml::ChildText(p, onvif::kDeviceNs, "FactoryDefault") == "Hard";
    // The configured address must be free or already this device's; otherwise nothing is changed.
    Device* other = sim_.device_at(d.spec.address);
    if (other != nullptr && other != &d)
      return fault(500, "Receiver", "ter:Action", "", "the default address is taken");
    const std::uint32_t old = d.address;
    sim_.move_device(d, d.spec.address);
    d.mac = d.spec.mac;
    d.netmask = d.spec.netmask;
    d.gateway = d.spec.gateway;
    d.dns1 = d.spec.dns1;
    d.dns2 = d.spec.dns2;
    d.dns_enable = d.spec.dns_enable;
    d.dhcp = d.spec.dhcp;
    d.web_port = d.spec.web_port;
    if (hard) {
      d.store.clear();
      d.list_counts.clear();
      d.channels.clear();
      sim_.reset_accounts(d);
    }
    sim_.event("%s old=%s ip=%s mac=%s", hard ? "restore-factory" : "restore-default", ip_text(old).c_str(),
               ip_text(d.address).c_str(), d.mac.c_str());
    Reply r = ok("<tds:SetSystemFactoryDefaultResponse/>");
    r.reboot_after = false;
    return r;
  }
  if (op == "StartFirmwareUpgrade") {
    if (d.spec.onvif != OnvifLevel::Full)
      return fault(500, "Receiver", "ter:ActionNotSupported", "", "use UpgradeSystemFirmware");
    // The token is a fresh message id with its first 9 characters dropped; it is single-use and
    // valid for five minutes.
    d.onvif_upload_token = onvif::NewMessageId().substr(9);
    d.onvif_upload_until = Clock::now() + 5min;
    const std::string uri = "http://" + ip + ":" + std::to_string(sim_.ports_.onvif_service) +
                            "/onvif/firmware/" + d.onvif_upload_token;
    sim_.event("onvif-upgrade-offered ip=%s", ip.c_str());
    // ExpectedDownTime is reboot_ms in whole seconds, at least 1: 2500 ms gives PT2S and 300 ms
    // gives PT1S.
    return ok("<tds:StartFirmwareUpgradeResponse><tds:UploadUri>" + esc(uri) +
              "</tds:UploadUri><tds:UploadDelay>PT0S</tds:UploadDelay><tds:ExpectedDownTime>PT" +
              std::to_string(std::max(1, sim_.cfg_.reboot_ms / 1000)) +
              "S</tds:ExpectedDownTime></tds:StartFirmwareUpgradeResponse>");
  }
  if (op == "UpgradeSystemFirmware") {
    // The firmware must come as an MTOM attachment; a body without one gets this fault.
    if (image.empty())
      return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidFirmware", "no firmware attached");
    const std::string why = check_image(d, image);
    if (!why.empty()) return fault(400, "Sender", "ter:InvalidArgVal", "ter:InvalidFirmware", why);
    Reply r =
        ok("<tds:UpgradeSystemFirmwareResponse><tds:Message>Upgrade done, rebooting</tds:Message>"
           "</tds:UpgradeSystemFirmwareResponse>");
    r.reboot_after = true;
    return r;
  }
  if (op == "GetProfiles") {
    return ok(
        "<trt:GetProfilesResponse><trt:Profiles token=\"profile_1\" fixed=\"true\"><tt:Name>main</tt:Name>"
        "<tt:VideoSourceConfiguration token=\"vsc_1\"><tt:Name>source</tt:Name><tt:UseCount>1</tt:UseCount>"
        "<tt:SourceToken>video_src_1</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"1920\" "
        "height=\"1080\"/>"
        "</tt:VideoSourceConfiguration><tt:VideoEncoderConfiguration token=\"vec_1\"><tt:Name>h264</tt:Name>"
        "<tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>1920</tt:Width>"
        "<tt:Height>1080</tt:Height></tt:Resolution><tt:Quality>5</tt:Quality><tt:RateControl>"
        "<tt:FrameRateLimit>25</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval>"
        "<tt:BitrateLimit>4096</tt:BitrateLimit></tt:RateControl><tt:SessionTimeout>PT60S</tt:SessionTimeout>"
        "</tt:VideoEncoderConfiguration></trt:Profiles></trt:GetProfilesResponse>");
  }
  if (op == "GetVideoSources") {
    return ok(
        "<trt:GetVideoSourcesResponse><trt:VideoSources token=\"video_src_1\"><tt:Framerate>25</tt:Framerate>"
        "<tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution></"
        "trt:VideoSources>"
        "</trt:GetVideoSourcesResponse>");
  }
  // Every other operation in the two accepted namespaces gets ActionNotSupported.
  return fault(500, "Receiver", "ter:ActionNotSupported", "", "not supported by the simulated device: " + op);
}

}  // namespace vla::sim
