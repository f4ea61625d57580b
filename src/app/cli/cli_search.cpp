/*
 * Runs the "search" command: registers it with CLI11, loads translated column titles when the
 * output is a table, runs the device search (with ONVIF when asked) and prints the list.
 * RunSearchCommand sets the titles on the DeviceSearch before the search runs. SearchForCommand
 * then runs it and chooses the exit code, and afterwards the list is printed in the chosen format
 * whatever that code is. Warnings, the summary and errors go to the error stream, so the output
 * stream carries only the list.
 */
#include "app/cli/cli_search.h"

#include "app/cli/cli_devices.h"
#include "app/cli/cli_io.h"
#include "app/cli/cli_output.h"
#include "discovery/search_report.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "onvif/onvif_directory.h"
#include "platform/text.h"

namespace vla::cli {

void AddSearchCommand(CLI::App& app, CommandRunner& chosen) {
  CLI::App* command = app.add_subcommand(
      "search",
      "Search the network and print the device list.\n"
      "--format table: the window's columns, titles and order. csv (a header of field names) and\n"
      "json (an array of objects) give the fields ip, data_port, type, link, netmask, gateway, mac,\n"
      "version, web_port and family; numbers are numbers. With --onvif, devices found over ONVIF\n"
      "follow (family onvif; data_port is their device service's port).");
  // The callback only records which runner to call; chosen is captured by reference and must
  // outlive the parse.
  command->callback([&chosen] {
    chosen = [](const GlobalOptions& g, CliEnvironment& e) { return RunSearchCommand(g, e); };
  });
}

bool LoadColumnTitles(const GlobalOptions& global, CliEnvironment& env, DeviceSearch& search) {
  // --lang, when given, takes precedence over the code in lang.ini.
  const std::u16string code = global.language ? platform::Utf8ToUtf16(*global.language)
                                              : i18n::ReadLanguageCode(i18n::LangIniPath(env.program_dir));
  // As in the window: the exact file, then the same name in another letter case, then English.
  i18n::TranslationCatalogue catalogue;
  const i18n::LanguageLoad load = i18n::LoadLanguage(catalogue, env.program_dir, code);
  // A missing file is an error only with --lang, and makes the caller exit with kExitUsage.
  // Otherwise it is a warning. If nothing at all was loaded, no columns and no process catalogue
  // are set.
  if (!load.missing.empty()) {
    if (global.language) {
      env.io.Err("vlassistant-cli: no language file " + load.missing + " for --lang " + *global.language +
                 "\n");
      return false;
    }
    env.io.Err("vlassistant-cli: warning: cannot load the language file " + load.missing +
               (load.loaded.empty() ? "; the columns have no titles\n" : "; the titles are English\n"));
    if (load.loaded.empty()) return true;
  }
  search.SetColumns(catalogue.Translate(u"SearchListHeader"));
  // The table shows the rows' texts as the window does ("wire" and "wireless" among them), so the
  // language becomes the process's before the search runs, on this one thread.
  i18n::SetProcessCatalogue(catalogue);
  // A loaded file whose SearchListHeader defines nothing still leaves the model without columns.
  if (search.Model().ColumnCount() == 0) {
    env.io.Err("vlassistant-cli: warning: " + load.loaded +
               " defines no columns (SearchListHeader); the columns have no titles\n");
  }
  return true;
}

namespace {

// --onvif: the search asks ONVIF devices too, with the login read once per run.
bool PrepareOnvif(const GlobalOptions& global, CliEnvironment& env, DeviceSearch& search) {
  if (env.onvif == nullptr) {
    env.io.Err("vlassistant-cli: this program was built without the ONVIF client\n");
    return false;
  }
  // The password is read at most once per environment and kept in env.onvif_password, so a second
  // search in the same run does not ask again.
  if (!env.onvif_password) {
    std::string error;
    std::optional<std::string> password = ReadPassword(env.io, global.onvif_password_stdin, error);
    if (!password) {
      // Without a login the devices still answer discovery; only their details stay unread.
      env.io.Err("vlassistant-cli: warning: no ONVIF password (" + error +
                 "); ONVIF devices show only what discovery tells\n");
      // A failed read becomes an empty password, and the search goes on with discovery only.
      password = std::string();
    }
    env.onvif_password = std::move(password);
  }
  search.UseOnvif(*env.onvif, global.onvif_user, *env.onvif_password);
  return true;
}

}  // namespace

int SearchForCommand(const GlobalOptions& global, CliEnvironment& env, DeviceSearch& search) {
  // A failed ONVIF setup counts as a usage error and returns before any search is sent.
  if (global.onvif && !PrepareOnvif(global, env, search)) return kExitUsage;
  const discovery::SearchOutcome& outcome = search.Run(env.stop);
  if (outcome.stopped) {
    env.io.Err("vlassistant-cli: interrupted; the search did not finish\n");
    return kExitInterrupted;
  }
  // A negative count means the decoder library's search failed. The caller still prints whatever
  // Devices holds.
  if (outcome.decoder_count < 0) {
    env.io.Err("vlassistant-cli: the decoder library's search failed (" +
               std::to_string(outcome.decoder_count) + "); as in the window, no device is listed\n");
    return kExitFailed;
  }
  // Fewer camera records converted than received means some devices were dropped from the list.
  if (outcome.camera_converted < outcome.camera_records) {
    env.io.Err(
        "vlassistant-cli: warning: " + std::to_string(outcome.camera_records - outcome.camera_converted) +
        " camera-library devices did not fit into the 5120 result records\n");
  }
  for (const discovery::MacConflict& c : outcome.conflicts) {
    env.io.Err("vlassistant-cli: warning: MAC " + platform::Utf16ToUtf8(c.mac) + " is claimed by " +
               platform::Utf16ToUtf8(c.listed_ip) + " (listed) and by " + platform::Utf16ToUtf8(c.other_ip) +
               "; one of them may be a host posing as the other\n");
  }
  // No device at all gets its own exit code, with a hint based on the scope and the search port in
  // use.
  if (search.Devices().empty()) {
    env.io.Err("vlassistant-cli: " +
               NoDeviceHint(EffectiveScope(global, env.io), discovery::CurrentSearchPlace().port_base));
    return kExitNoDevice;
  }
  env.io.Err(SearchSummary(search.Devices()) + "\n");
  if (const onvif_app::OnvifDirectory* onvif = search.Onvif()) {
    for (const onvif_app::OnvifDevice& d : onvif->Devices())
      if (!d.problem.empty())
        env.io.Err("vlassistant-cli: warning: ONVIF device " + d.ip + ": " + d.problem + "\n");
  }
  return kExitOk;
}

int RunSearchCommand(const GlobalOptions& global, CliEnvironment& env) {
  DeviceSearch search(env.decoder, env.camera);
  // Only the table shows titles. CSV and JSON use fixed field names, so a missing language file
  // cannot make them fail.
  if (global.format == OutputFormat::Table && !LoadColumnTitles(global, env, search)) return kExitUsage;

  // The list is printed whatever the outcome: what arrived before an interruption is still worth
  // showing, and scripts get an empty list rather than nothing when no device answered.
  const int code = SearchForCommand(global, env, search);
  switch (global.format) {
    case OutputFormat::Csv:
      env.io.Out(FormatDevicesCsv(search.Devices()));
      break;
    case OutputFormat::Json:
      env.io.Out(FormatDevicesJson(search.Devices()));
      break;
    case OutputFormat::Table:
      env.io.Out(FormatTable(TableFromModel(search.Model())));
      break;
  }
  return code;
}

}  // namespace vla::cli
