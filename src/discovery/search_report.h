// What the window says after a search: how many devices answered and through which library, or that
// none did, with what to check.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vla::i18n {
class TranslationCatalogue;
}

namespace vla::discovery {

class SearchState;
struct SearchOutcome;

struct SearchReport {
  int decoder_rows = 0;    // listed devices the decoder library found
  int camera_rows = 0;     // listed devices the camera library found
  int onvif_rows = 0;      // listed devices only the ONVIF search found (the switch is on)
  int decoder_result = 0;  // the decoder library's answer; negative: its search failed
  bool stopped = false;    // the search was stopped before it ended
};

// The rows the search listed, by the library that found them, and how it ended.
SearchReport ReportOf(const SearchOutcome& outcome, const SearchState& state);

// Where the search went, for the hints: the scope text ("lan" when unset) and the port base.
struct SearchPlace {
  std::u16string scope;
  std::uint16_t port_base = 0;
};

// Where the libraries search now: VLA_SEARCH_SCOPE ("lan" when unset or empty) and VLA_PORT_BASE
// (the default base when unset or not a base the libraries accept), read as the libraries read them.
SearchPlace CurrentSearchPlace();

// The report in the catalogue's language. Keys: "SearchFound" ({0} devices, {1} of the decoder
// library, {2} of the camera library; "SearchFoundOnvif" adds {3} found over ONVIF when there are any),
// "SearchNoneFound" and "SearchFailed" (the hints: {0} scope, {1} and {2} the two discovery ports; {3} the
// decoder library's result). A stopped search has no report ("").
std::u16string SearchReportText(const SearchReport& report, const SearchPlace& place,
                                const i18n::TranslationCatalogue& texts);

// {0}, {1}, ... in text replaced by the arguments in order.
std::u16string FillPlaceholders(std::u16string text, std::initializer_list<std::u16string_view> values);

}  // namespace vla::discovery
