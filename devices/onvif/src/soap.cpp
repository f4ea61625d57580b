/*
 * Builds and reads the SOAP messages of ONVIF exchanges. An outgoing request is an Envelope around
 * a body fragment, with an optional WS-Security UsernameToken header from SecurityHeader. Received
 * text goes through ParseSoapMessage, which splits it into header, body, first payload element and
 * any fault details. FindUsernameToken reads a received token back so its digest can be compared
 * with PasswordDigest, which both sides compute from the raw nonce, the Created text and the
 * password. The base64, UTC time, duration and message-id helpers serve these formats.
 */
#include "vla/onvif/soap.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "vla/onvif/xml.h"

namespace vla::onvif {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kBase64Alphabet; -1 for any other character, including '=' and whitespace, so callers
// must handle those first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Reads exactly n ASCII digits at position at, e.g. "0930" with n 4 gives 930; no sign is allowed,
// a span past the end fails, and out is untouched on failure.
bool Digits(std::string_view text, std::size_t at, std::size_t n, int& out) {
  if (at + n > text.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Standard padded base64: each full 3-byte group becomes 4 characters and a 1- or 2-byte tail
// becomes 2 or 3 characters plus '=', so 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  // One byte left, e.g. "M": its bits fill the first sextet and the top of the second, giving
  // "TQ==".
  if (i + 1 == bytes.size()) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  return Base64Encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Whitespace anywhere is dropped first, as it may appear inside XML text; what remains must be
// padded base64 whose length is a multiple of 4, or the result is nullopt.
std::optional<std::string> Base64Decode(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  if (compact.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(compact.size() / 4 * 3);
  for (std::size_t i = 0; i < compact.size(); i += 4) {
    const bool last = i + 4 == compact.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = compact[i + static_cast<std::size_t>(k)];
      // '=' is accepted only in the third or fourth place of the final group; anywhere else it
      // reaches Base64Value and fails.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Each padding sextet drops one output byte, e.g. "TQ==" has pad 2 and yields only the top
    // byte.
    const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) |
                            (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

// WS-Security password digest: base64 of SHA-1 over the raw nonce, the Created text and the
// password, in that order; any OpenSSL failure gives an empty string.
std::string PasswordDigest(std::string_view nonce, std::string_view created, std::string_view password) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> md{};
  unsigned int length = 0;
  const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, nonce.data(), nonce.size()) == 1 &&
                  EVP_DigestUpdate(ctx, created.data(), created.size()) == 1 &&
                  EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, md.data(), &length) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  return Base64Encode(std::span<const std::uint8_t>(md.data(), length));
}

// Second precision only; sub-second parts of t are dropped.
std::string FormatUtc(SystemClock::time_point t) {
  const std::time_t seconds = SystemClock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Accepts YYYY-MM-DDThh:mm:ss with an optional fraction and then nothing, 'Z' or a ±hh:mm offset,
// after trimming XML whitespace. Text with no zone counts as UTC, and the fraction is checked but
// not kept.
std::optional<SystemClock::time_point> ParseUtc(std::string_view text) {
  text = xml::Trim(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Digits checks its own bounds, so the first call is fine on short input; the size check then
  // makes the separator indexes up to 16 valid.
  if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, month) ||
      text[7] != '-' || !Digits(text, 8, 2, day) || text[10] != 'T' || !Digits(text, 11, 2, hour) ||
      text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::size_t at = 19;
  // At most 12 fraction digits are consumed; a 13th is not a zone marker, so the parse fails
  // below.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 12) ++at;
    if (at == digits) return std::nullopt;
  }
  long offset_s = 0;
  if (at < text.size()) {
    if (text[at] == 'Z' && at + 1 == text.size()) {
      ++at;
    } else if ((text[at] == '+' || text[at] == '-') && at + 6 == text.size() && text[at + 3] == ':') {
      int oh = 0, om = 0;
      if (!Digits(text, at + 1, 2, oh) || !Digits(text, at + 4, 2, om) || oh > 14 || om > 59)
        return std::nullopt;
      // Example: "+05:30" gives 19800 s, so 12:00+05:30 becomes 06:30 UTC after the subtraction at
      // the end.
      offset_s = (oh * 3600L + om * 60L) * (text[at] == '-' ? -1 : 1);
      at += 6;
    } else {
      return std::nullopt;
    }
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads tm as UTC, so the host's time zone never enters.
  const std::time_t t = timegm(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return SystemClock::from_time_t(t - offset_s);
}

// Reads a duration made of days, hours, minutes and seconds; years, months and weeks are refused,
// as is a total over one day. Any part may have a fraction, and the total is rounded up to whole
// seconds.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  text = xml::Trim(text);
  if (text.size() < 3 || text.size() > 40 || text[0] != 'P') return std::nullopt;
  double total = 0;
  bool in_time = false, any = false;
  std::size_t i = 1;
  while (i < text.size()) {
    // A second 'T' fails; D is valid only before it and H, M, S only after, so "PT5M" is five
    // minutes while "P5M" is refused.
    if (text[i] == 'T') {
      if (in_time) return std::nullopt;
      in_time = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    double value = 0, scale = 0;
    // After a '.', scale tracks the place value, e.g. "1.25" sums 1 + 0.2 + 0.05.
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
      if (text[i] == '.') {
        if (scale != 0) return std::nullopt;
        scale = 1;
      } else if (scale != 0) {
        scale /= 10;
        value += (text[i] - '0') * scale;
      } else {
        value = value * 10 + (text[i] - '0');
      }
      ++i;
    }
    // Refuses a unit with no number, a number with no unit and any part over a million.
    if (i == start || i >= text.size() || value > 1e6) return std::nullopt;
    const char unit = text[i++];
    if (!in_time && unit == 'D') {
      total += value * 86400;
    } else if (in_time && unit == 'H') {
      total += value * 3600;
    } else if (in_time && unit == 'M') {
      total += value * 60;
    } else if (in_time && unit == 'S') {
      total += value;
    } else {
      return std::nullopt;
    }
    any = true;
  }
  // Example: "PT1.5S" totals 1.5 and the + 0.999 rounds it to 2 s, while "PT0S" stays 0.
  if (!any || total > 86400) return std::nullopt;
  return std::chrono::seconds(static_cast<long long>(total + 0.999));
}

std::string NewMessageId() {
  std::array<std::uint8_t, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    // Without randomness a clock-based identifier still keeps concurrent searches apart.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(now >> (8 * i));
  }
  // Sets the version nibble to 4 and the variant bits to 10, giving a random-form UUID.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  char text[64];
  std::snprintf(text, sizeof text,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// An empty user gives an empty header, which Envelope then leaves out. Otherwise a fresh 16-byte
// nonce and the Created text feed both the digest and the token, so the receiver can recompute the
// digest; the nonce enters the digest raw and the Nonce element base64-encoded.
std::string SecurityHeader(std::string_view user, std::string_view password,
                           SystemClock::time_point created) {
  if (user.empty()) return {};
  std::array<std::uint8_t, 16> nonce{};
  RAND_bytes(nonce.data(), static_cast<int>(nonce.size()));
  const std::string nonce_bytes(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  const std::string created_text = FormatUtc(created);
  std::string out;
  out += "<wsse:Security s:mustUnderstand=\"1\" xmlns:wsse=\"";
  out += kSecurityNs;
  out += "\" xmlns:wsu=\"";
  out += kUtilityNs;
  out += "\"><wsse:UsernameToken><wsse:Username>";
  out += xml::Escape(user);
  out += "</wsse:Username><wsse:Password Type=\"";
  out += kPasswordDigestType;
  out += "\">";
  out += PasswordDigest(nonce_bytes, created_text, password);
  out += "</wsse:Password><wsse:Nonce EncodingType=\"";
  out += kBase64EncodingType;
  out += "\">";
  out += Base64Encode(std::span<const std::uint8_t>(nonce));
  out += "</wsse:Nonce><wsu:Created>";
  out += created_text;
  out += "</wsu:Created></wsse:UsernameToken></wsse:Security>";
  return out;
}

// Declares the s, tds, trt and tt prefixes so body fragments can use them undeclared; the Header
// element appears only for a non-empty header_xml.
std::string Envelope(std::string_view header_xml, std::string_view body_xml) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"";
  out += kSoapEnvelopeNs;
  out += "\" xmlns:tds=\"";
  out += kDeviceNs;
  out += "\" xmlns:trt=\"";
  out += kMediaNs;
  out += "\" xmlns:tt=\"";
  out += kSchemaNs;
  out += "\">";
  if (!header_xml.empty()) {
    out += "<s:Header>";
    out += header_xml;
    out += "</s:Header>";
  }
  out += "<s:Body>";
  out += body_xml;
  out += "</s:Body></s:Envelope>\n";
  return out;
}

bool ParseSoapMessage(std::string_view text, SoapMessage& out, std::string* error, std::size_t max_bytes) {
  // Reset first so no field of an earlier message survives a failure or a non-fault answer.
  out = SoapMessage{};
  if (!xml::Parse(text, *out.doc, error, max_bytes)) return false;
  const pugi::xml_node root = out.doc->document_element();
  const std::string_view ns = xml::NamespaceOf(root);
  if (xml::LocalName(root) != "Envelope" || (ns != kSoapEnvelopeNs && ns != kSoap11EnvelopeNs)) {
    if (error) *error = "not a SOAP envelope";
    return false;
  }
  out.header = xml::Child(root, ns, "Header");
  out.body = xml::Child(root, ns, "Body");
  if (!out.body) {
    if (error) *error = "a SOAP envelope without a body";
    return false;
  }
  out.payload = xml::FirstElement(out.body);
  if (out.payload && xml::LocalName(out.payload) == "Fault" && xml::NamespaceOf(out.payload) == ns) {
    out.fault = true;
    // The namespace picks the fault layout: nested Code/Value, Subcode and Reason/Text here,
    // unqualified faultcode and faultstring otherwise, which an empty namespace in Child matches
    // by local name alone.
    if (ns == kSoapEnvelopeNs) {
      const pugi::xml_node code = xml::Child(out.payload, ns, "Code");
      out.fault_code = std::string(xml::LocalName(xml::ChildText(code, ns, "Value")));
      // The innermost subcode is the most specific (e.g. ter:NotAuthorized under ter:FailedAuthentication).
      pugi::xml_node sub = xml::Child(code, ns, "Subcode");
      // The cap of 16 levels bounds the walk on deeply nested input.
      for (int depth = 0; sub && depth < 16; ++depth) {
        out.fault_subcode = std::string(xml::LocalName(xml::ChildText(sub, ns, "Value")));
        sub = xml::Child(sub, ns, "Subcode");
      }
      out.fault_reason = xml::ChildText(xml::Child(out.payload, ns, "Reason"), ns, "Text");
    } else {
      out.fault_code = std::string(xml::LocalName(xml::ChildText(out.payload, "", "faultcode")));
      out.fault_reason = xml::ChildText(out.payload, "", "faultstring");
    }
  }
  return true;
}

// nullopt when the header has no token or its Nonce is not valid base64. A missing Type counts as
// a digest password and any other type as plain text; the nonce comes back decoded, ready for
// PasswordDigest.
std::optional<UsernameToken> FindUsernameToken(const SoapMessage& message) {
  const pugi::xml_node security = xml::Child(message.header, kSecurityNs, "Security");
  const pugi::xml_node token = xml::Child(security, kSecurityNs, "UsernameToken");
  if (!token) return std::nullopt;
  UsernameToken t;
  t.user = xml::ChildText(token, kSecurityNs, "Username");
  const pugi::xml_node password = xml::Child(token, kSecurityNs, "Password");
  t.password = xml::Text(password);
  const std::string_view type = password.attribute("Type").value();
  t.digest = type.empty() || type == kPasswordDigestType;
  if (std::string nonce = xml::ChildText(token, kSecurityNs, "Nonce"); !nonce.empty()) {
    auto decoded = Base64Decode(nonce);
    if (!decoded) return std::nullopt;
    t.nonce = *decoded;
  }
  t.created = xml::ChildText(token, kUtilityNs, "Created");
  return t;
}

// code is always put in the s: namespace, while the subcodes go in as given and so carry their own
// prefix, for which ter is declared; subsubcode is used only under a non-empty subcode, and every
// value is escaped.
std::string FaultEnvelope(std::string_view code, std::string_view subcode, std::string_view subsubcode,
                          std::string_view reason) {
  std::string body = "<s:Fault><s:Code><s:Value>s:";
  body += xml::Escape(code);
  body += "</s:Value>";
  if (!subcode.empty()) {
    body += "<s:Subcode><s:Value>";
    body += xml::Escape(subcode);
    body += "</s:Value>";
    if (!subsubcode.empty()) {
      body += "<s:Subcode><s:Value>";
      body += xml::Escape(subsubcode);
      body += "</s:Value></s:Subcode>";
    }
    body += "</s:Subcode>";
  }
  body += "</s:Code><s:Reason><s:Text xml:lang=\"en\">";
  body += xml::Escape(reason);
  body += "</s:Text></s:Reason></s:Fault>";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"";
  out += kSoapEnvelopeNs;
  out += "\" xmlns:ter=\"";
  out += kErrorNs;
  out += "\"><s:Body>";
  out += body;
  out += "</s:Body></s:Envelope>\n";
  return out;
}

}  // namespace vla::onvif
