#include "discovery/search_report.h"

#include <string>

#include "discovery/device_record.h"
#include "discovery/search_cycle.h"
#include "discovery/search_state.h"
#include "i18n/translation_catalogue.h"

namespace vla::discovery {
namespace {

std::u16string Number(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

SearchReport ReportOf(const SearchOutcome& outcome, const SearchState& state) {
  SearchReport report;
  report.decoder_result = outcome.decoder_count;
  report.stopped = outcome.stopped;
  for (const _msg_broadcast_t* record : state.DeviceList()) {
    if (FamilyOf(*record) == DeviceFamily::CameraSearch) {
      ++report.camera_rows;
    } else {
      ++report.decoder_rows;
    }
  }
  return report;
}

std::u16string FillPlaceholders(std::u16string text, std::initializer_list<std::u16string_view> values) {
  // One pass, so a value that itself holds "{1}" stays as it is.
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool mark = text[i] == u'{' && i + 2 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9' &&
                      text[i + 2] == u'}';
    const auto index = mark ? static_cast<std::size_t>(text[i + 1] - u'0') : values.size();
    if (index < values.size()) {
      out += *(values.begin() + index);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::u16string SearchReportText(const SearchReport& report, const SearchPlace& place,
                                const i18n::TranslationCatalogue& texts) {
  if (report.stopped) return {};
  const std::u16string decoder_port = Number(place.port_base);
  const std::u16string camera_port = Number(place.port_base + 1);
  if (report.decoder_result < 0) {
    return FillPlaceholders(texts.Translate(u"SearchFailed"),
                            {place.scope, decoder_port, camera_port, Number(report.decoder_result)});
  }
  const int total = report.decoder_rows + report.camera_rows;
  if (total == 0) {
    return FillPlaceholders(texts.Translate(u"SearchNoneFound"), {place.scope, decoder_port, camera_port});
  }
  return FillPlaceholders(texts.Translate(u"SearchFound"),
                          {Number(total), Number(report.decoder_rows), Number(report.camera_rows)});
}

}  // namespace vla::discovery
