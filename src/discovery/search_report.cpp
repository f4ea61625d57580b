/*
 * Turns a finished search into the text the window shows. ReportOf counts the device list by the
 * family that found each record, and CurrentSearchPlace reads the scope and port base from the
 * environment. SearchReportText then picks one of four catalogue texts and fills its marks through
 * FillPlaceholders, with Number turning counts and ports into UTF-16 digits.
 */
#include "discovery/search_report.h"

#include <cstdlib>
#include <string>

#include "discovery/device_record.h"
#include "discovery/search_cycle.h"
#include "discovery/search_state.h"
#include "i18n/translation_catalogue.h"
#include "platform/parse.h"
#include "platform/text.h"
#include "vl_api.h"

namespace vla::discovery {
namespace {

// std::to_string gives only ASCII digits and a minus sign, so widening each char one to one yields
// the same text in UTF-16.
std::u16string Number(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

SearchReport ReportOf(const SearchOutcome& outcome, const SearchState& state) {
  SearchReport report;
  report.decoder_result = outcome.decoder_count;
  report.stopped = outcome.stopped;
  // Counting goes by FamilyOfRecord, so a record marked as found over ONVIF counts as ONVIF
  // whatever its own fields say; a family outside these three cases adds to no counter.
  for (const _msg_broadcast_t* record : state.DeviceList()) {
    switch (state.FamilyOfRecord(*record)) {
      case DeviceFamily::CameraSearch:
        ++report.camera_rows;
        break;
      case DeviceFamily::DecoderSearch:
        ++report.decoder_rows;
        break;
      case DeviceFamily::Onvif:
        ++report.onvif_rows;
        break;
    }
  }
  return report;
}

SearchPlace CurrentSearchPlace() {
  SearchPlace place;
  const char* scope = std::getenv(VL_SCOPE_ENV);
  place.scope = platform::Utf8ToUtf16(scope != nullptr && *scope != '\0' ? scope : "lan");
  place.port_base = VL_DEFAULT_PORT_BASE;
  if (const char* base = std::getenv(VL_PORT_BASE_ENV); base != nullptr && *base != '\0') {
    const int value = platform::LeadingInt(platform::Utf8ToUtf16(base));
    // Outside 1024..65500 the default base stays: a value of 80, for example, keeps
    // VL_DEFAULT_PORT_BASE.
    if (value >= 1024 && value <= 65500) place.port_base = static_cast<std::uint16_t>(value);
  }
  return place;
}

std::u16string FillPlaceholders(std::u16string text, std::initializer_list<std::u16string_view> values) {
  // One pass, so a value that itself holds "{1}" stays as it is.
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a single digit between braces is a mark. With two values, "{1} of {0}" becomes the
    // second value, " of ", then the first, while "{5}" and "{12}" are copied as they stand.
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
  // A failed decoder search wins over any rows the other sources listed. The camera port is always
  // the base plus one, so a base of 5000 shows 5000 and 5001.
  if (report.decoder_result < 0) {
    return FillPlaceholders(texts.Translate(u"SearchFailed"),
                            {place.scope, decoder_port, camera_port, Number(report.decoder_result)});
  }
  const int total = report.decoder_rows + report.camera_rows + report.onvif_rows;
  if (total == 0) {
    return FillPlaceholders(texts.Translate(u"SearchNoneFound"), {place.scope, decoder_port, camera_port});
  }
  if (report.onvif_rows > 0) {
    return FillPlaceholders(
        texts.Translate(u"SearchFoundOnvif"),
        {Number(total), Number(report.decoder_rows), Number(report.camera_rows), Number(report.onvif_rows)});
  }
  return FillPlaceholders(texts.Translate(u"SearchFound"),
                          {Number(total), Number(report.decoder_rows), Number(report.camera_rows)});
}

}  // namespace vla::discovery
