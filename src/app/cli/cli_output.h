// The device list as text: an aligned table, CSV (RFC 4180) or JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listview/device_list_model.h"

namespace vla::cli {

struct DeviceTable {
  std::vector<std::u16string> titles;             // one per column
  std::vector<std::vector<std::u16string>> rows;  // each as many cells as titles
};

// Every column of the list: the header's columns, at least the eleven fixed ones (a title the
// header does not give is empty), rows in the list's order.
DeviceTable TableFromModel(const listview::DeviceListModel& model);

// UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Terminal cells a text takes: wide East Asian characters 2, combining marks and controls 0.
int DisplayWidth(std::u16string_view text);

// Titles line and one line per row; columns padded to their widest cell, two spaces apart, no
// trailing blanks. Control characters show as a blank so a row stays on its line.
std::string FormatTable(const DeviceTable& table);
// Titles record, then one record per row; CRLF line ends; fields quoted when they hold a comma,
// a quote, CR or LF, quotes doubled.
std::string FormatCsv(const DeviceTable& table);
// An array with one object per row, keyed by column number ("0", "1", ...), values the cell texts.
std::string FormatJson(const DeviceTable& table);

}  // namespace vla::cli
