#include "app/cli/cli_search.h"

#include <unistd.h>

#include "app/cli/cli_output.h"
#include "devlibs/device_libraries.h"
#include "discovery/search_cycle.h"
#include "discovery/search_state.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "listview/device_list_model.h"
#include "platform/text.h"

namespace vla::cli {
namespace {

std::string Formatted(const listview::DeviceListModel& model, OutputFormat format) {
  const DeviceTable table = TableFromModel(model);
  switch (format) {
    case OutputFormat::Csv:
      return FormatCsv(table);
    case OutputFormat::Json:
      return FormatJson(table);
    case OutputFormat::Table:
      break;
  }
  return FormatTable(table);
}

}  // namespace

int RunSearchCommand(const SearchOptions& options, const std::string& programDir,
                     devlibs::IDecNetLib& decoder, devlibs::IKorUpSdk& camera, CommandOutput& output,
                     const std::atomic<bool>* stop) {
  // The columns, as the window makes them from the language file.
  const std::u16string code = options.language ? platform::Utf8ToUtf16(*options.language)
                                               : i18n::ReadLanguageCode(i18n::LangIniPath(programDir));
  const std::u16string language_file = i18n::LanguageFilePath(programDir, code);
  const std::string language_file_utf8 = platform::Utf16ToUtf8(language_file);
  listview::DeviceListModel model;
  if (::access(language_file_utf8.c_str(), R_OK) != 0) {
    if (options.language) {
      output.err += "vlassistant-cli: no language file " + language_file_utf8 + " for --lang " +
                    *options.language + "\n";
      return kExitUsage;
    }
    output.err += "vlassistant-cli: warning: cannot read the language file " + language_file_utf8 +
                  "; the columns have no titles\n";
  } else {
    i18n::TranslationCatalogue catalogue;
    catalogue.Load(language_file);
    model.SetColumns(catalogue.Translate(u"SearchListHeader"));
    if (model.ColumnCount() == 0) {
      output.err += "vlassistant-cli: warning: " + language_file_utf8 +
                    " defines no columns (SearchListHeader); the columns have no titles\n";
    }
  }

  discovery::SearchState state;
  discovery::ModelSearchSink sink(model);
  discovery::SearchCycle cycle(decoder, camera, state, sink);
  cycle.Run(stop);

  output.out = Formatted(model, options.format);
  const discovery::SearchOutcome& outcome = cycle.Outcome();
  if (outcome.stopped) {
    output.err += "vlassistant-cli: interrupted; the list above is incomplete\n";
    return kExitInterrupted;
  }
  if (outcome.decoder_count < 0) {
    output.err += "vlassistant-cli: the decoder library's search failed (" +
                  std::to_string(outcome.decoder_count) + "); as in the window, no device is listed\n";
    return kExitSearchFailed;
  }
  if (outcome.camera_converted < outcome.camera_records) {
    output.err +=
        "vlassistant-cli: warning: " + std::to_string(outcome.camera_records - outcome.camera_converted) +
        " camera-library devices did not fit into the 5120 result records\n";
  }
  return kExitOk;
}

}  // namespace vla::cli
