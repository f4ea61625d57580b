// SOAP 1.2 envelopes with the WS-Security UsernameToken (PasswordDigest), and the reading of an
// envelope into its header, its body's payload or its fault.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>

#include "vla/onvif/types.h"

namespace vla::onvif {

inline constexpr std::string_view kSoapEnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kSoap11EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kDeviceNs = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr std::string_view kMediaNs = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr std::string_view kSchemaNs = "http://www.onvif.org/ver10/schema";
inline constexpr std::string_view kErrorNs = "http://www.onvif.org/ver10/error";
inline constexpr std::string_view kSecurityNs =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view kUtilityNs =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr std::string_view kPasswordDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr std::string_view kPasswordTextType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
inline constexpr std::string_view kBase64EncodingType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

using SystemClock = std::chrono::system_clock;

std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view bytes);
// nullopt for text that is not padded standard Base64 (white space is skipped).
std::optional<std::string> Base64Decode(std::string_view text);

// Base64(SHA-1(nonce + created + password)), the UsernameToken's PasswordDigest.
std::string PasswordDigest(std::string_view nonce, std::string_view created, std::string_view password);

// "2024-05-01T12:00:00Z" (UTC, whole seconds).
std::string FormatUtc(SystemClock::time_point t);
// xs:dateTime in UTC ("Z" or an offset; fractions ignored). nullopt for anything else.
std::optional<SystemClock::time_point> ParseUtc(std::string_view text);
// xs:duration as ONVIF devices write it ("PT30S", "PT1M30S", "P0DT0H0M5.5S"); whole seconds,
// at most one day. nullopt for anything else.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// A random "urn:uuid:..." (version 4).
std::string NewMessageId();

// The wsse:Security header for user at the device's time `created`. An empty user gives "" (no
// header: the request goes without a login).
std::string SecurityHeader(std::string_view user, std::string_view password, SystemClock::time_point created);

// <s:Envelope> with the namespaces of the device service (tds, tt, trt) around header and body.
std::string Envelope(std::string_view header_xml, std::string_view body_xml);

// The login a request carries (read by the simulator).
struct UsernameToken {
  std::string user;
  std::string password;  // the digest (or the text, for PasswordText)
  bool digest = false;   // PasswordDigest
  std::string nonce;     // decoded
  std::string created;
};

// A parsed SOAP envelope. `payload` is the first element inside the body (the operation or its
// response, or the Fault).
struct SoapMessage {
  std::unique_ptr<pugi::xml_document> doc = std::make_unique<pugi::xml_document>();
  pugi::xml_node header;
  pugi::xml_node body;
  pugi::xml_node payload;
  bool fault = false;
  std::string fault_code;     // local name of Code/Value
  std::string fault_subcode;  // local name of the innermost Subcode/Value
  std::string fault_reason;   // the first Reason/Text
};

// Reads a SOAP 1.2 (or 1.1) envelope of at most max_bytes. False, with a reason, for anything else.
bool ParseSoapMessage(std::string_view text, SoapMessage& out, std::string* error,
                      std::size_t max_bytes = 1 << 20);

// The UsernameToken of a message's wsse:Security header; nullopt when there is none.
std::optional<UsernameToken> FindUsernameToken(const SoapMessage& message);

// A SOAP 1.2 fault envelope: code "Sender" or "Receiver", subcodes as "ter:Name" (outermost first).
std::string FaultEnvelope(std::string_view code, std::string_view subcode, std::string_view subsubcode,
                          std::string_view reason);

}  // namespace vla::onvif
