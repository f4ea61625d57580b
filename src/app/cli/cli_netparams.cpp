/*
 * Implements the netparams command. It parses show, set, restore and factory with CLI11, finds the
 * single searched device with the given MAC, and drives the shared NetParamEditor as the dialog
 * does, with TerminalDialogs standing in for message boxes. RunNetParamsCommand loads the language
 * texts before searching, builds the editor's inputs from the device's row and record, and picks
 * the decoder library or an ONVIF sender. It then either prints the initial controls, or sends
 * them, changed by the options for set. After a sent Set that moved the device, a second search
 * finds it by MAC and prints its new row.
 */
#include "app/cli/cli_netparams.h"

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/cli/cli_output.h"
#include "app/cli/cli_search.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "netparams/moved_device.h"
#include "netparams/net_param_editor.h"
#include "netparams/net_param_inputs.h"
#include "onvif/onvif_directory.h"
#include "onvif/onvif_net_params.h"
#include "platform/dialogs.h"
#include "platform/text.h"

namespace vla::cli {
namespace {

using netparams::Ipv4Fields;
using netparams::NetParamControls;
using netparams::NetParamEditor;
using netparams::NetParamInputs;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageStyle;

// CLI11 reads an empty returned string as a valid value. inet_pton with AF_INET accepts only four
// dotted decimal fields, so "10.0.0" is refused.
std::string CheckAddress(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1 ? std::string()
                                                         : "not a dotted IPv4 address: " + text;
}

Ipv4Fields FieldsOf(const std::string& dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted.c_str(), &address);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);  // network order
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

// The dialog's message boxes on a terminal: questions are asked there (or answered by --yes),
// every other message is kept and written to standard error when the command ends.
class TerminalDialogs final : public platform::IDialogs {
 public:
  TerminalDialogs(ICliIo& io, bool assume_yes) : io_(io), assume_yes_(assume_yes) {}

  // Only a question with Yes and No buttons reaches the terminal, and the title argument is not
  // used. Confirm returns an empty error when the user answered no, and a non-empty one when there
  // was no terminal.
  MessageAnswer Ask(std::u16string_view text, std::u16string_view, MessageStyle style) override {
    const std::string message = OneLineEnds(Utf8(text));
    if (style.icon == MessageIcon::Question && style.buttons == MessageButtons::YesNo) {
      std::string error;
      if (Confirm(io_, message, assume_yes_, error)) return MessageAnswer::Yes;
      if (error.empty()) {
        declined_ = true;
      } else {
        no_terminal_ = true;
        messages_.push_back({error, true});
      }
      return MessageAnswer::No;
    }
    // Error and warning boxes are kept as problems and any other box as information. Each is
    // printed only by Flush.
    messages_.push_back({message, style.icon == MessageIcon::Error || style.icon == MessageIcon::Warning});
    // The answer to the factory result boxes changes nothing.
    return style.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }

  // Writes the kept messages; `refused_option` names the option whose value was refused.
  void Flush(std::string_view refused_option) {
    for (const auto& [text, problem] : messages_) {
      // refused_option is cleared after the first kept message, so at most that first message
      // carries the option name, and only if it is a problem.
      std::string line = problem ? "vlassistant-cli: " : "";
      if (problem && !refused_option.empty()) line += std::string(refused_option) + ": ";
      io_.Err(line + text + "\n");
      refused_option = {};
    }
    messages_.clear();
  }

  bool declined() const { return declined_; }
  bool no_terminal() const { return no_terminal_; }

 private:
  static std::string OneLineEnds(std::string text) {
    // The dialog's texts use CRLF. Each CR is removed and the LF stays, so "a\r\nb" becomes
    // "a\nb". The search resumes at the same index, which now holds the LF.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.erase(at, 1);
    }
    return text;
  }

  ICliIo& io_;
  bool assume_yes_;
  bool declined_ = false;
  bool no_terminal_ = false;
  std::vector<std::pair<std::string, bool>> messages_;  // text, and whether it reports a problem
};

// The texts of the chosen language for the dialog's messages and the list's column titles, as the
// window loads them. False when --lang names a language without a file.
bool LoadTexts(const GlobalOptions& global, CliEnvironment& env) {
  // --lang wins. Without it, the code is read from the language settings file in the program
  // directory.
  const std::u16string code = global.language ? platform::Utf8ToUtf16(*global.language)
                                              : i18n::ReadLanguageCode(i18n::LangIniPath(env.program_dir));
  i18n::TranslationCatalogue catalogue;
  const i18n::LanguageLoad load = i18n::LoadLanguage(catalogue, env.program_dir, code);
  // A missing file named by --lang is a usage error. A missing file from the settings only warns,
  // and the command goes on with whatever loaded.
  if (!load.missing.empty()) {
    if (global.language) {
      env.io.Err("vlassistant-cli: no language file " + load.missing + " for --lang " + *global.language +
                 "\n");
      return false;
    }
    env.io.Err("vlassistant-cli: warning: cannot load the language file " + load.missing +
               (load.loaded.empty() ? "; messages show their keys\n" : "; the texts are English\n"));
  }
  // Installed for the whole process, so every later Translate call sees it. This is why
  // RunNetParamsCommand loads the texts before SetColumns translates the column titles.
  i18n::SetProcessCatalogue(std::move(catalogue));
  return true;
}

// The option a refused control's value came from.
std::string OptionOfControl(int control) {
  // Only the port controls map to an option; the media port is derived from the server port. Any
  // other control gives an empty string, and Flush then names no option.
  switch (control) {
    case netparams::kServerPortId:
      return "--server-port";
    case netparams::kWebPortId:
      return "--web-port";
    case netparams::kMediaPortId:
      return "media port (the server port as found + 5)";
    default:
      return {};
  }
}

// Builds the value digit by digit: u"8000" gives ((8·10+0)·10+0)·10+0 = 8000, and an empty text
// gives 0.
std::uint32_t Number(std::u16string_view decimal) {
  std::uint32_t value = 0;
  for (const char16_t c : decimal) value = value * 10 + static_cast<std::uint32_t>(c - u'0');
  return value;
}

// The values the dialog opens with, by stable field name.
nlohmann::ordered_json ShowJson(const NetParamInputs& in, const NetParamControls& c) {
  // ordered_json keeps insertion order, so JSON and CSV list the fields in the order the show help
  // names them.
  nlohmann::ordered_json device;
  device["type"] = Utf8(in.type_text);
  device["version"] = Utf8(in.version_text);
  device["ip"] = Utf8(in.ip_text);
  device["netmask"] = Utf8(in.netmask_text);
  device["gateway"] = Utf8(in.gateway_text);
  device["mac"] = Utf8(in.mac_text);
  device["mac_read_only"] = c.mac_read_only;
  device["server_port"] = Number(c.server_port);
  device["web_port"] = Number(c.web_port);
  device["media_port"] = Number(c.media_port);
  device["dhcp"] = c.dhcp;
  device["dns"] = c.dns;
  device["dns1"] = Utf8(in.dns1_text);
  device["dns2"] = Utf8(in.dns2_text);
  return device;
}

std::string ShowText(const NetParamInputs& in, const NetParamControls& c, OutputFormat format) {
  const nlohmann::ordered_json device = ShowJson(in, c);
  if (format == OutputFormat::Json) return JsonText(device);
  if (format == OutputFormat::Csv) {
    DeviceTable table;
    std::vector<std::u16string> row;
    for (const auto& [name, value] : device.items()) {
      table.titles.push_back(platform::Utf8ToUtf16(name));
      // Non-string values are written as their JSON text, so true becomes "true" and 8000 becomes
      // "8000".
      row.push_back(platform::Utf8ToUtf16(value.is_string() ? value.get<std::string>() : value.dump()));
    }
    table.rows.push_back(std::move(row));
    return FormatCsv(table);
  }
  // For people: the dialog's captions in the chosen language.
  const auto on_off = [](bool on) { return std::u16string(on ? u"on" : u"off"); };
  const std::pair<std::u16string, std::u16string> lines[] = {
      {i18n::Translate(u"DeviceType"), in.type_text},
      {i18n::Translate(u"Version"), in.version_text},
      {u"IP:", in.ip_text},
      {i18n::Translate(u"NetMask"), in.netmask_text},
      {i18n::Translate(u"NetGateWay"), in.gateway_text},
      {i18n::Translate(u"NetMAC"), in.mac_text + (c.mac_read_only ? u" (wireless: read only)" : u"")},
      {i18n::Translate(u"ServerPort"), c.server_port},
      {i18n::Translate(u"WebPort"), c.web_port},
      {i18n::Translate(u"MediaPort"), c.media_port},
      {i18n::Translate(u"EnableDHCP"), on_off(c.dhcp)},
      {i18n::Translate(u"EnableDNS"), on_off(c.dns)},
      {i18n::Translate(u"FirstDNS"), in.dns1_text},
      {i18n::Translate(u"SecondDNS"), in.dns2_text},
  };
  int width = 0;
  // Values start two columns past the widest label. A label 4 columns wide beside a widest label
  // of 10 gets 8 spaces. A label with an empty value is printed alone, with no padding.
  for (const auto& line : lines) width = std::max(width, DisplayWidth(line.first));
  std::string text;
  for (const auto& [label, value] : lines) {
    text += Utf8(label);
    if (!value.empty()) {
      text += std::string(static_cast<std::size_t>(width - DisplayWidth(label) + 2), ' ') + Utf8(value);
    }
    text += "\n";
  }
  return text;
}

// The dialog's controls after the options of `set`; the rest stay as the dialog opens.
NetParamControls ApplyEdits(NetParamControls c, const NetParamsEdits& e, const NetParamInputs& in,
                            ICliIo& io) {
  // Only options that were given replace a field. Ports are copied as text unchecked; the editor
  // may refuse them, and its result's focus_control then names the port.
  const auto address = [](Ipv4Fields& field, const std::optional<std::string>& option) {
    if (option) field = FieldsOf(*option);
  };
  address(c.ip, e.ip);
  address(c.netmask, e.mask);
  address(c.gateway, e.gateway);
  address(c.dns1, e.dns1);
  address(c.dns2, e.dns2);
  // dns and dhcp hold values only when --dns or --dhcp was given; the subcommand callback sets
  // them.
  if (e.dns) c.dns = *e.dns;
  if (e.dhcp) c.dhcp = *e.dhcp;
  if (e.web_port) c.web_port = platform::Utf8ToUtf16(*e.web_port);
  if (e.server_port) c.server_port = platform::Utf8ToUtf16(*e.server_port);
  // As in the window, an address the device reports in no dotted form is shown, and sent, as
  // 255.255.255.255: say so where that replaces what the device has.
  const std::pair<const char*, const std::u16string*> kept[] = {
      {"--ip", e.ip ? nullptr : &in.ip_text},
      {"--mask", e.mask ? nullptr : &in.netmask_text},
      {"--gateway", e.gateway ? nullptr : &in.gateway_text},
      {"--dns1", e.dns1 ? nullptr : &in.dns1_text},
      {"--dns2", e.dns2 ? nullptr : &in.dns2_text}};
  // A null text marks a field the user gave, so the warning covers only values kept from the
  // device.
  for (const auto& [option, text] : kept) {
    if (text == nullptr) continue;
    in_addr parsed{};
    if (inet_pton(AF_INET, Utf8(*text).c_str(), &parsed) != 1) {
      io.Err(std::string("vlassistant-cli: warning: the device reports \"") + Utf8(*text) + "\" for " +
             option + ", which is sent as 255.255.255.255 (as the window does); give " + option +
             " to choose\n");
    }
  }
  return c;
}

// The one device the search lists with this MAC, or an exit code with its message written.
std::variant<const FoundDevice*, int> DeviceWithMac(const DeviceSearch& search, const std::string& mac,
                                                    ICliIo& io) {
  DeviceSelection selection;
  selection.macs = {mac};
  // SelectDevices compares with SameMac, so several rows can match when their MAC texts differ
  // only in case or separators. Each match is listed with its address instead of one being chosen.
  const SelectionResult selected = SelectDevices(search.Devices(), selection);
  if (selected.devices.empty()) {
    io.Err("vlassistant-cli: no device with MAC " + mac + " answered the search\n");
    return kExitNoDevice;
  }
  if (selected.devices.size() > 1) {
    std::string rows;
    for (const FoundDevice* d : selected.devices)
      rows += " " + Utf8(d->cells[8]) + " (" + Utf8(d->cells[1]) + ")";
    io.Err("vlassistant-cli: several devices match MAC " + mac + ":" + rows + "; give the MAC exactly\n");
    return kExitUsage;
  }
  const FoundDevice* device = selected.devices.front();
  // Devices found by the camera library are refused here with kExitNoDevice.
  if (device->family == discovery::DeviceFamily::CameraSearch) {
    io.Err("vlassistant-cli: " + Utf8(device->cells[1]) +
           " was found by the camera library; its network settings are part of its configuration\n");
    return kExitNoDevice;
  }
  return device;
}

// Searches again after a modify and prints the device where it now is.
int ShowMovedDevice(const netparams::MovedDevice& moved, const GlobalOptions& global, CliEnvironment& env) {
  // A fresh DeviceSearch, so none of the first search's rows or records are reused.
  DeviceSearch search(env.decoder, env.camera);
  search.SetColumns(i18n::Translate(u"SearchListHeader"));
  const int code = SearchForCommand(global, env, search);
  // kExitNoDevice from the search is let through, so an empty second search ends in the not-found
  // message below.
  if (code != kExitOk && code != kExitNoDevice) return code;
  const int row = netparams::RowShowingMac(search.Model(), moved.mac);
  if (row < 0) {
    env.io.Err("vlassistant-cli: " + Utf8(netparams::NotFoundAgainText(moved)) + "\n");
    return kExitNoDevice;
  }
  // The model row indexes Devices() because Run fills it one entry per row, in row order.
  const FoundDevice& device = search.Devices().at(static_cast<std::size_t>(row));
  // The status line goes to standard error, so standard output holds only the device's data.
  env.io.Err("found " + Utf8(device.cells[8]) + " again at " + Utf8(device.cells[1]) + "\n");
  switch (global.format) {
    case OutputFormat::Json:
      env.io.Out(JsonText(DeviceJson(device)));
      break;
    case OutputFormat::Csv:
      env.io.Out(FormatDevicesCsv({device}));
      break;
    case OutputFormat::Table: {
      DeviceTable table = TableFromModel(search.Model());
      // The table keeps every column title but only the moved device's row.
      table.rows = {table.rows.at(static_cast<std::size_t>(row))};
      env.io.Out(FormatTable(table));
      break;
    }
  }
  return kExitOk;
}

std::string CheckOnOff(const std::string& text) {
  return text == "on" || text == "off" ? std::string() : "use on or off";
}

}  // namespace

void AddNetParamsCommand(CLI::App& app, CommandRunner& chosen) {
  CLI::App* netparams = app.add_subcommand(
      "netparams",
      "A device's network parameters, as the window's network parameter dialog shows and sends them:\n"
      "show them, set new ones, or restore the device's defaults or factory settings. No login: the\n"
      "device acts on broadcasts that name its MAC and its current address. With --onvif, a device\n"
      "found over ONVIF is read and changed through its device service with the ONVIF login.");
  // Exactly one of show, set, restore and factory is required. fallthrough lets options that CLI11
  // does not know for the subcommand fall through to the parent commands.
  netparams->require_subcommand(1);
  netparams->fallthrough();
  netparams->footer(
      "Exit codes: 0 done (set: and the device answered the search at its new address); 1 the device\n"
      "did not acknowledge or refused, or the question was answered no; 2 unusable values; 3 no\n"
      "device with that MAC (set: the device did not answer the search after the change).");
  // Shared pointers because CLI11 fills these and runs the callbacks after this function has
  // returned. chosen is captured by reference, so the caller's CommandRunner must outlive parsing.
  auto options = std::make_shared<NetParamsOptions>();
  // Kept beside the options: CLI11 fills them, the callbacks turn them into values.
  auto dns = std::make_shared<std::string>();
  auto dhcp = std::make_shared<std::string>();

  const auto add = [&](const char* name, NetParamsAction action, const char* description) {
    CLI::App* command = netparams->add_subcommand(name, description);
    command->fallthrough();
    command->add_option("--mac", options->mac, "the device, by the MAC address the search lists")
        ->required()
        ->type_name("MAC");
    // --yes exists only on the subcommands that send something.
    if (action != NetParamsAction::Show) {
      command->add_flag("--yes", options->yes, "go ahead without asking (required without a terminal)");
    }
    command->callback([&chosen, options, dns, dhcp, action] {
      options->action = action;
      // Strings become optional booleans only when given. The validator allows only on and off, so
      // anything other than "on" means off.
      if (!dns->empty()) options->edits.dns = *dns == "on";
      if (!dhcp->empty()) options->edits.dhcp = *dhcp == "on";
      chosen = [options](const GlobalOptions& g, CliEnvironment& e) {
        return RunNetParamsCommand(*options, g, e);
      };
    });
    return command;
  };

  add("show", NetParamsAction::Show,
      "Print the device's network parameters as the dialog shows them (csv and json: the fields type,\n"
      "version, ip, netmask, gateway, mac, mac_read_only, server_port, web_port, media_port, dhcp,\n"
      "dns, dns1, dns2).");
  CLI::App* set =
      add("set", NetParamsAction::Set,
          "Send new network parameters (the dialog's Modify); options left out keep the device's\n"
          "values. Then search again and print the device where it now is.");
  NetParamsEdits& e = options->edits;
  const CLI::Validator address(CheckAddress, "");
  set->add_option("--ip", e.ip, "the new IPv4 address")->check(address)->type_name("A.B.C.D");
  set->add_option("--mask", e.mask, "the new subnet mask")->check(address)->type_name("A.B.C.D");
  set->add_option("--gateway", e.gateway, "the new gateway")->check(address)->type_name("A.B.C.D");
  set->add_option("--dns1", e.dns1, "the new preferred DNS server")->check(address)->type_name("A.B.C.D");
  set->add_option("--dns2", e.dns2, "the new alternate DNS server")->check(address)->type_name("A.B.C.D");
  set->add_option("--dns", *dns, "DNS on or off")->check(CLI::Validator(CheckOnOff, ""))->type_name("on|off");
  set->add_option("--dhcp", *dhcp, "DHCP on or off")
      ->check(CLI::Validator(CheckOnOff, ""))
      ->type_name("on|off");
  // The ports are not checked here. A refused value comes back as the result's focus_control and
  // is reported under its option.
  set->add_option("--web-port", e.web_port, "the new web port (0 to 65535)")->type_name("N");
  set->add_option("--server-port", e.server_port, "the new server (data) port (0 to 65535)")->type_name("N");
  add("restore", NetParamsAction::Restore,
      "Ask the device to return to its default network settings (the dialog's Restore).");
  add("factory", NetParamsAction::Factory,
      "Ask the device to return to its factory settings (the dialog's factory reset).");
}

int RunNetParamsCommand(const NetParamsOptions& options, const GlobalOptions& global, CliEnvironment& env) {
  // Texts are loaded first so that the search's column titles and the dialog's messages are
  // translated.
  if (!LoadTexts(global, env)) return kExitUsage;
  DeviceSearch search(env.decoder, env.camera);
  search.SetColumns(i18n::Translate(u"SearchListHeader"));
  // Any result other than kExitOk ends the command, including an empty search.
  if (const int code = SearchForCommand(global, env, search); code != kExitOk) return code;
  const std::variant<const FoundDevice*, int> found = DeviceWithMac(search, options.mac, env.io);
  if (std::holds_alternative<int>(found)) return std::get<int>(found);
  const FoundDevice& device = *std::get<const FoundDevice*>(found);

  NetParamInputs inputs = netparams::InputsFromRow(device.cells, *device.entry);
  TerminalDialogs dialogs(env.io, options.yes);
  // A device found over ONVIF: the commands are calls of its device service with the --onvif login,
  // and its MAC cannot be changed.
  std::optional<onvif_app::OnvifNetParamSender> onvif_sender;
  // All three conditions are needed. Otherwise the device is handled through the decoder library,
  // even one found over ONVIF.
  if (device.family == discovery::DeviceFamily::Onvif && search.Onvif() != nullptr && env.onvif != nullptr) {
    const onvif_app::OnvifDevice* listed = search.Onvif()->Find(Utf8(device.cells[1]));
    // An ONVIF device missing from the directory under its listed address ends the command with
    // kExitNoDevice.
    if (listed == nullptr) return kExitNoDevice;
    inputs.mac_locked = 1;
    onvif_sender.emplace(
        *env.onvif, onvif::Target{listed->service_url, global.onvif_user, env.onvif_password.value_or("")},
        listed->interface_token);
  }
  // Both editors take the same inputs and dialogs; only where the commands are sent differs.
  NetParamEditor editor = onvif_sender ? NetParamEditor(inputs, *onvif_sender, dialogs)
                                       : NetParamEditor(inputs, env.decoder, dialogs);
  // Show asks nothing and sends nothing: it prints the controls the dialog opens with.
  if (options.action == NetParamsAction::Show) {
    env.io.Out(ShowText(inputs, editor.InitialControls(), global.format));
    return kExitOk;
  }

  netparams::CommandResult result;
  switch (options.action) {
    case NetParamsAction::Set:
      // Fields the user left out keep the values the dialog opens with.
      result = editor.Modify(ApplyEdits(editor.InitialControls(), options.edits, inputs, env.io));
      break;
    case NetParamsAction::Restore:
      result = editor.RestoreDefaults(editor.InitialControls());
      break;
    case NetParamsAction::Factory:
    // Show has already returned above; it shares this case only so that every enumerator is
    // handled.
    case NetParamsAction::Show:
      result = editor.RestoreFactory(editor.InitialControls());
      break;
  }
  // Flushed before any exit code is chosen, so the kept messages are printed on every path.
  dialogs.Flush(OptionOfControl(result.focus_control));
  // When nothing was sent, a refusal at the prompt is a failure. A missing terminal, or a port the
  // user gave that the dialog refused, is a usage error.
  if (!result.sent) {
    if (dialogs.declined()) {
      env.io.Err("vlassistant-cli: nothing was sent\n");
      return kExitFailed;
    }
    // No terminal to confirm on, or a port value given here that the dialog refuses: usage. A value
    // of the device's own that the records cannot take (a text longer than its field, a server
    // port as found above 65530, the listed address 0.0.0.0) is the device's state.
    const NetParamsEdits& e = options.edits;
    // A refused port counts as a usage error only when that port came from an option.
    const bool refused_option = (result.focus_control == netparams::kServerPortId && e.server_port) ||
                                (result.focus_control == netparams::kWebPortId && e.web_port);
    return dialogs.no_terminal() || refused_option ? kExitUsage : kExitFailed;
  }
  // Sent but not acknowledged, or refused by the device, is a failure.
  if (!result.succeeded()) return kExitFailed;
  // Only a Set that the editor reports as moved searches again. Restore and factory end here.
  if (options.action == NetParamsAction::Set && editor.moved()) {
    return ShowMovedDevice(*editor.moved(), global, env);
  }
  return kExitOk;
}

}  // namespace vla::cli
