// Texts made from the list's rows without any widget: which address cells lead to a web page, and
// the selected rows as tab-separated text for the clipboard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vla::listview {

class DeviceListModel;

// Whether an address cell is a link to the device's web page: only a dotted IPv4 address (the text
// comes from the network and must never become more than an address in a URL or a command), and
// not 0.0.0.0 (a device that has no address yet).
bool HasWebPage(std::u16string_view address);

// A header line with the titles of `columns`, then one line per row of `rows` (in the given order),
// cells separated by tabs and every line ended by '\n'. A tab or a line break inside a cell becomes
// a blank, so each device stays on one line when pasted into a report.
std::u16string RowsAsTabSeparatedText(const DeviceListModel& model, const std::vector<int>& rows,
                                      const std::vector<int>& columns);

}  // namespace vla::listview
