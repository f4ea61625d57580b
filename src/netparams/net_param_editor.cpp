/*
 * Turns the dialog's inputs into the controls it opens with and into the two records it sends,
 * then runs its three commands on those records. The constructor fills initial_ and builds both
 * records once in BuildAsFound, noting texts that do not fit in as_found_problems_. Each command
 * first runs the data exchange, which checks the three port texts and copies the switches, type,
 * MAC and version into members. It then refuses field problems, asks for confirmation and only
 * then calls the sender. Modify also writes the new half of the set-IP record and, on success,
 * remembers where the device moved.
 */
#include "netparams/net_param_editor.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devlibs/device_libraries.h"
#include "discovery/classification.h"
#include "i18n/translation_catalogue.h"
#include "platform/dialogs.h"
#include "platform/parse.h"
#include "platform/text.h"

namespace vla::netparams {
namespace {

// A result message with the reason under it, when the sender knows one.
std::u16string WithDetail(std::u16string text, const std::u16string& detail) {
  // The reason goes on its own line under the message; an empty detail leaves the text unchanged.
  if (!detail.empty()) text += u"\r\n" + detail;
  return text;
}

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageStyle;

// The records' narrow texts: the C runtime's multibyte conversion, the ANSI code page here (the
// same page the DNS texts of a found record are read with).
constexpr platform::CodePage kRecordCodePage = platform::CodePage::Ansi;

// The largest port a port edit accepts, and the point where UnsignedOfText stops growing its
// value.
constexpr std::uint32_t kPortMax = 65535;
constexpr std::uint32_t kMediaPortOffset = 5;

constexpr MessageStyle kConfirm{MessageButtons::YesNo, MessageIcon::Question};              // 0x24
constexpr MessageStyle kSucceeded{MessageButtons::Ok, MessageIcon::Information};            // 0x40
constexpr MessageStyle kFailed{MessageButtons::Ok, MessageIcon::Warning};                   // 0x30
constexpr MessageStyle kRefused{MessageButtons::Ok, MessageIcon::Error};                    // 0x10
constexpr MessageStyle kFactorySucceeded{MessageButtons::YesNo, MessageIcon::Information};  // 0x44
constexpr MessageStyle kFactoryFailed{MessageButtons::YesNo, MessageIcon::Warning};         // 0x34

std::u16string Ascii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string Decimal(std::uint32_t value) {
  return Ascii(std::to_string(value));
}

// text with "{0}", "{1}" replaced by the arguments.
std::u16string Fill(std::u16string text, std::initializer_list<std::u16string_view> args) {
  // An argument's position in the list picks its mark: the first replaces "{0}", the second "{1}".
  std::size_t index = 0;
  for (const std::u16string_view arg : args) {
    // Built by appending: gcc 12 at -O3 misreads "literal + temporary" as an overlapping copy.
    std::u16string mark = u"{";
    mark += Decimal(static_cast<std::uint32_t>(index++));
    mark += u'}';
    // The search resumes after the inserted argument, so an argument that itself contains a mark
    // is not replaced again.
    for (std::size_t at = text.find(mark); at != std::u16string::npos;
         at = text.find(mark, at + arg.size())) {
      text.replace(at, mark.size(), arg);
    }
  }
  return text;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The unsigned integer a port edit holds: blanks around decimal digits, nothing else. The value
// saturates above the port range, which is checked next.
std::optional<std::uint32_t> UnsignedOfText(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  // Empty or all-blank text is refused. Blanks are trimmed only at the ends, so any other
  // character between them, as in "80 80", is refused too.
  if (begin == end) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    // Once the value passes 65535 it stops growing, so it cannot overflow. For example, "999999"
    // goes 9, 99, 999, 9999, 99999 and then stays 99999; the largest value ever reached is
    // 65535*10+9.
    value = value > kPortMax ? value : value * 10 + static_cast<std::uint32_t>(text[i] - u'0');
  }
  return value;
}

}  // namespace

Ipv4Fields AddressOfText(std::u16string_view text) {
  const std::string narrow = platform::WideToNarrowString(text, kRecordCodePage);
  in_addr address{};
  // The NUL check keeps c_str() from cutting the text short; inet_aton also accepts its shorter
  // forms, such as a single number.
  if (narrow.find('\0') != std::string::npos || inet_aton(narrow.c_str(), &address) == 0) {
    return {255, 255, 255, 255};
  }
  // ntohl gives host order, so the first number comes from the top byte.
  const std::uint32_t host = ntohl(address.s_addr);
  return {static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
          static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
}

std::string FormatAddress(const Ipv4Fields& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{a[0]}, unsigned{a[1]}, unsigned{a[2]},
                unsigned{a[3]});
  return text;
}

int IntegerOfText(std::u16string_view text) {
  return platform::LeadingInt(text);
}

// Each of the three forwards its record unchanged to the decoder library's matching broadcast.
int DecoderBroadcasts::SetIp(const _msg_setip_t& msg) {
  return decoder_.BroadcastSetIp(msg);
}

int DecoderBroadcasts::RestoreDefault(const _msg_broadcast_t& msg) {
  return decoder_.BroadcastDefaultSetting(msg);
}

int DecoderBroadcasts::RestoreFactory(const _msg_broadcast_t& msg) {
  return decoder_.BroadcastFactorySetting(msg);
}

// own_sender_ is declared before sender_, so it exists when sender_ is bound to it; the other
// constructor leaves own_sender_ empty and binds the caller's sender.
NetParamEditor::NetParamEditor(NetParamInputs inputs, devlibs::IDecNetLib& decoder,
                               platform::IDialogs& dialogs)
    : inputs_(std::move(inputs)),
      own_sender_(std::make_unique<DecoderBroadcasts>(decoder)),
      sender_(*own_sender_),
      dialogs_(dialogs) {
  Initialise();
}

NetParamEditor::NetParamEditor(NetParamInputs inputs, INetParamSender& sender, platform::IDialogs& dialogs)
    : inputs_(std::move(inputs)), sender_(sender), dialogs_(dialogs) {
  Initialise();
}

void NetParamEditor::Initialise() {
  NetParamControls& c = initial_;
  // Only a value of exactly 1 makes the MAC edit read-only.
  c.mac_read_only = inputs_.mac_locked == 1;
  c.device_type = inputs_.type_text;
  c.version = inputs_.version_text;
  c.ip = AddressOfText(inputs_.ip_text);
  c.netmask = AddressOfText(inputs_.netmask_text);
  c.gateway = AddressOfText(inputs_.gateway_text);
  c.dhcp = inputs_.dhcp_on != 0;
  c.mac = inputs_.mac_text;
  // The port members are unsigned: a negative text wraps, as it would in the dialog's member.
  const auto web_port = static_cast<std::uint32_t>(IntegerOfText(inputs_.web_port_text));
  const auto server_port = static_cast<std::uint32_t>(IntegerOfText(inputs_.server_port_text));
  // For example, a text of "-1" reads -1 and shows as 4294967295.
  c.web_port = Decimal(web_port);
  c.server_port = Decimal(server_port);
  // The media port is the server port plus 5, set once: editing the server port does not move it.
  c.media_port = Decimal(server_port + kMediaPortOffset);
  c.dns = inputs_.dns_on != 0;
  c.dns1 = AddressOfText(inputs_.dns1_text);
  c.dns2 = AddressOfText(inputs_.dns2_text);
  // The records are built from the inputs, not from initial_, and only here.
  BuildAsFound();
}

template <std::size_t N>
void NetParamEditor::PutText(char (&field)[N], std::u16string_view text,
                             std::vector<FieldProblem>* problems) {
  // The field is cleared first, so on any refusal it stays all zeros, and on success the text is
  // followed by zero bytes.
  std::memset(field, 0, N);
  const std::string narrow = platform::WideToNarrowString(text, kRecordCodePage);
  // A conversion that returns nothing for non-empty text, or yields a NUL byte, counts as
  // unconvertible.
  const bool unconvertible = (narrow.empty() && !text.empty()) || narrow.find('\0') != std::string::npos;
  // One byte is kept for the terminator, so a 16-byte field holds at most 15 bytes of text.
  if (unconvertible || narrow.size() > N - 1) {
    problems->push_back({std::u16string(text), N, unconvertible});
    return;
  }
  std::memcpy(field, narrow.data(), narrow.size());
}

void NetParamEditor::BuildAsFound() {
  // Zeroing both records first leaves every field not set below, and every unused byte, at zero.
  std::memset(&restore_msg_, 0, sizeof restore_msg_);
  std::memset(&setip_msg_, 0, sizeof setip_msg_);
  // Problems found while building are kept in as_found_problems_, which every command checks
  // before sending.
  std::vector<FieldProblem>* problems = &as_found_problems_;
  const std::uint32_t model_code = discovery::ModelCodeFromName(inputs_.type_text);
  const auto data_port = static_cast<std::uint32_t>(IntegerOfText(inputs_.server_port_text));
  const auto web_port = static_cast<std::uint16_t>(IntegerOfText(inputs_.web_port_text));
  const auto dns_enable = static_cast<std::uint16_t>(inputs_.dns_on);

  _msg_broadcast_t& r = restore_msg_;
  r.dev_class = model_code;
  r.data_port = data_port;
  PutText(r.mac, inputs_.mac_text, problems);
  PutText(r.ip, inputs_.ip_text, problems);
  PutText(r.netmask, inputs_.netmask_text, problems);
  PutText(r.gateway, inputs_.gateway_text, problems);
  PutText(r.version, inputs_.version_text, problems);
  PutText(r.dns1, inputs_.dns1_text, problems);
  PutText(r.dns2, inputs_.dns2_text, problems);
  r.dns_enable = dns_enable;
  r.web_port = web_port;

  // The as-found half of the set-IP record holds the same values; a text that does not fit is
  // noted once.
  _msg_setip_t& s = setip_msg_;
  s.old_dev_class = model_code;
  s.old_data_port = data_port;
  // The old half is copied from the fields just built rather than filled by PutText again. This
  // keeps the two halves byte-identical and notes each problem only once.
  std::memcpy(s.old_mac, r.mac, sizeof s.old_mac);
  std::memcpy(s.old_ip, r.ip, sizeof s.old_ip);
  std::memcpy(s.old_netmask, r.netmask, sizeof s.old_netmask);
  std::memcpy(s.old_gateway, r.gateway, sizeof s.old_gateway);
  std::memcpy(s.old_version, r.version, sizeof s.old_version);
  std::memcpy(s.old_dns1, r.dns1, sizeof s.old_dns1);
  std::memcpy(s.old_dns2, r.dns2, sizeof s.old_dns2);
  s.old_dns_enable = dns_enable;
  s.old_web_port = web_port;
}

bool NetParamEditor::ExchangePort(std::u16string_view text, int control, std::uint32_t* value, int* focus) {
  const std::optional<std::uint32_t> parsed = UnsignedOfText(text);
  // Text that is not a plain decimal number and a number above 65535 get different messages; both
  // leave *value untouched.
  if (!parsed) {
    dialogs_.Ask(i18n::Translate(u"EnterInteger"), i18n::Translate(u"Error"), kFailed);
  } else if (*parsed > kPortMax) {
    dialogs_.Ask(Fill(i18n::Translate(u"EnterIntegerRange"), {u"0", Decimal(kPortMax)}),
                 i18n::Translate(u"Error"), kFailed);
  } else {
    *value = *parsed;
    return true;
  }
  *focus = control;
  return false;
}

bool NetParamEditor::ExchangeFromControls(const NetParamControls& c, int* focus) {
  // The switches, type and MAC are taken before any port is checked, so they are kept even when a
  // later port is refused.
  dhcp_ = c.dhcp;
  dns_ = c.dns;
  inputs_.type_text = c.device_type;
  inputs_.mac_text = c.mac;
  if (!ExchangePort(c.server_port, kServerPortId, &server_port_, focus)) return false;
  if (!ExchangePort(c.web_port, kWebPortId, &web_port_, focus)) return false;
  inputs_.version_text = c.version;
  // The order decides which message shows: the server port is checked first, then the web port,
  // and the read-only media port last.
  return ExchangePort(c.media_port, kMediaPortId, &media_port_, focus);
}

bool NetParamEditor::RefuseProblems(const std::vector<FieldProblem>& problems) {
  if (problems.empty()) return true;
  // Only the first problem is shown. The limit shown is the field's capacity less its terminator,
  // for example 15 for a 16-byte field.
  const FieldProblem& p = problems.front();
  const std::u16string text = p.unconvertible
                                  ? Fill(i18n::Translate(u"TextNotSendable"), {p.text})
                                  : Fill(i18n::Translate(u"TextTooLong"),
                                         {p.text, Decimal(static_cast<std::uint32_t>(p.capacity - 1))});
  dialogs_.Ask(text, i18n::Translate(u"Error"), kRefused);
  return false;
}

CommandResult NetParamEditor::Modify(const NetParamControls& controls) {
  CommandResult result;
  // A refused port stops here, with focus_control set and sent left false.
  if (!ExchangeFromControls(controls, &result.focus_control)) return result;

  // The new half, rebuilt at every modify; the as-found half stays as the dialog opened.
  _msg_setip_t& s = setip_msg_;
  std::vector<FieldProblem> mac_problems;
  // An empty MAC leaves new_mac all zeros; a MAC that does not fit puts the focus back on the MAC
  // edit.
  PutText(s.new_mac, inputs_.mac_text, &mac_problems);
  if (!RefuseProblems(mac_problems)) {
    result.focus_control = kMacId;
    return result;
  }
  // This is a copy, so new_version problems count for this modify only and never pile up in
  // as_found_problems_.
  std::vector<FieldProblem> problems = as_found_problems_;
  PutText(s.new_version, inputs_.version_text, &problems);
  if (!RefuseProblems(problems)) return result;

  // Each formatted address fits a 16-byte field with its terminator.
  const auto put_address = [](char(&field)[16], const Ipv4Fields& address) {
    const std::string text = FormatAddress(address);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size());
  };
  put_address(s.new_ip, controls.ip);
  put_address(s.new_dns1, controls.dns1);
  put_address(s.new_dns2, controls.dns2);
  s.new_web_port = static_cast<std::uint16_t>(web_port_);
  put_address(s.new_netmask, controls.netmask);
  put_address(s.new_gateway, controls.gateway);
  s.new_dns_enable = dns_ ? 1 : 0;
  s.dhcp_enable = dhcp_ ? 1 : 0;
  s.new_data_port = server_port_;
  s.new_dev_class = discovery::ModelCodeFromName(inputs_.type_text);

  // Declining sends nothing and returns the result with sent still false.
  if (dialogs_.Ask(i18n::Translate(u"UpdateNetParamsConfirm"), i18n::Translate(u"Message"), kConfirm) !=
      MessageAnswer::Yes) {
    return result;
  }
  // sent is set before the call, so a failed broadcast still reports sent with its negative
  // result.
  result.sent = true;
  result.library_result = sender_.SetIp(setip_msg_);
  if (result.library_result >= 0) {
    // The device now has the new address, and the new MAC when one was sent.
    std::u16string mac = inputs_.mac_text;
    // When the MAC edit was emptied, the device is looked for by the MAC it was found with, read
    // back from the as-found half.
    if (mac.empty()) mac = platform::NarrowFieldToWide(s.old_mac, kRecordCodePage);
    // The new address is the one the IP control held, not the one the device was found at.
    moved_ = MovedDevice{std::move(mac), Ascii(FormatAddress(controls.ip))};
    const std::u16string text =
        i18n::Translate(u"UpdateNetParamsOK") + u"\r\n" + Fill(i18n::Translate(u"DeviceNowAt"), {moved_->ip});
    dialogs_.Ask(text, i18n::Translate(u"Message"), kSucceeded);
  } else {
    dialogs_.Ask(WithDetail(i18n::Translate(u"UpdateNetParamsFailed"), sender_.FailureDetail()),
                 i18n::Translate(u"Message"), kFailed);
  }
  return result;
}

CommandResult NetParamEditor::RestoreDefaults(const NetParamControls& controls) {
  return RunRestore(Restore::Defaults, controls);
}

CommandResult NetParamEditor::RestoreFactory(const NetParamControls& controls) {
  return RunRestore(Restore::Factory, controls);
}

CommandResult NetParamEditor::RunRestore(Restore which, const NetParamControls& controls) {
  CommandResult result;
  // The edited values are not sent, but a bad port value still blocks the command.
  if (!ExchangeFromControls(controls, &result.focus_control)) return result;
  if (std::string_view(restore_msg_.ip, strnlen(restore_msg_.ip, sizeof restore_msg_.ip)) == "0.0.0.0") {
    dialogs_.Ask(i18n::Translate(u"InvalidAddress"), i18n::Translate(u"Error"), kRefused);
    return result;
  }
  // Only the as-found problems matter here, since both restores send restore_msg_ as it was built
  // when the dialog opened.
  if (!RefuseProblems(as_found_problems_)) return result;

  const bool factory = which == Restore::Factory;
  if (dialogs_.Ask(i18n::Translate(factory ? u"RestoreFactoryConfirm" : u"RestoreConfirm"),
                   i18n::Translate(u"Message"), kConfirm) != MessageAnswer::Yes) {
    return result;
  }
  result.sent = true;
  result.library_result =
      factory ? sender_.RestoreFactory(restore_msg_) : sender_.RestoreDefault(restore_msg_);
  const bool ok = result.library_result >= 0;
  // The sender's detail is read only on failure, so success adds no extra line.
  const std::u16string detail = ok ? std::u16string() : sender_.FailureDetail();
  if (factory) {
    // Either button of these two boxes only closes them.
    dialogs_.Ask(WithDetail(i18n::Translate(ok ? u"RestoreFactoryOK" : u"RestoreFactoryFailed"), detail),
                 i18n::Translate(u"Message"), ok ? kFactorySucceeded : kFactoryFailed);
  } else {
    dialogs_.Ask(WithDetail(i18n::Translate(ok ? u"RestoreOK" : u"RestoreFailed"), detail),
                 i18n::Translate(u"Message"), ok ? kSucceeded : kFailed);
  }
  return result;
}

}  // namespace vla::netparams
