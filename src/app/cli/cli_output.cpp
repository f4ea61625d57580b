/*
 * Turns the device list into text for a terminal or a script. UTF-16 cells are decoded code point
 * by code point and written out as UTF-8. For the aligned table, each cell is measured in terminal
 * columns by fixed Unicode ranges and padded to its column's widest cell; CSV fields are quoted by
 * RFC 4180 rules; JSON goes through nlohmann's ordered_json, so keys keep the order they were set
 * in. TableFromModel copies the list model into a plain DeviceTable, which FormatTable and
 * FormatCsv read. FormatDevicesCsv and FormatDevicesJson instead build each device with DeviceJson
 * from fixed cell positions.
 */
#include "app/cli/cli_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vla::cli {
namespace {

// Decodes UTF-16 into code points, an unpaired surrogate as U+FFFD.
template <typename Visit>
void ForEachCodePoint(std::u16string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one is a pair. For example, D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    visit(c);
  }
}

// Writes standard UTF-8 of one to four bytes; U+00E9, for example, gives 0xC3 (0xC0 | 3) and 0xA9
// (0x80 | 0x29). The four-byte branch takes everything from 0x10000, and the decoder never yields
// more than 0x10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
  auto byte = [&](std::uint32_t value) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(value)));
  };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

bool IsControl(char32_t c) {
  // C0 controls, DEL and the C1 controls U+0080..U+009F.
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool IsZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         c == 0xFEFF;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

int CodePointWidth(char32_t c) {
  // An approximation of terminal width by fixed ranges; a character outside every listed range
  // counts as 1.
  if (IsControl(c) || IsZeroWidth(c)) return 0;
  return IsWide(c) ? 2 : 1;
}

std::string TableCell(std::u16string_view text) {
  std::string out;
  // A control character is printed as a space so the row stays on one line.
  ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, IsControl(c) ? U' ' : c); });
  return out;
}

int TableCellWidth(std::u16string_view text) {
  int width = 0;
  // A control counts as 1 here, unlike in DisplayWidth, because TableCell prints it as a space.
  // The padding stays correct only while these two agree.
  ForEachCodePoint(text, [&](char32_t c) { width += IsControl(c) ? 1 : CodePointWidth(c); });
  return width;
}

// A comma, a quote, or any character that a reader might take for a control or a line end: C0,
// DEL, the C1 controls U+0080..U+009F (NEL among them) and the line and paragraph separators
// U+2028 and U+2029.
bool NeedsCsvQuotes(std::string_view utf8) {
  // Works on UTF-8 bytes: 0xC2 followed by 0x80..0x9F encodes a C1 control, and E2 80 A8 or A9
  // encodes U+2028 or U+2029. Past the end, next gives 0, so a cut-off sequence never matches.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto u = static_cast<unsigned char>(utf8[i]);
    const auto next = [&](std::size_t k) {
      return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0u;
    };
    if (u == ',' || u == '"' || u < 0x20 || u == 0x7F) return true;
    if (u == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
    if (u == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return true;
  }
  return false;
}

std::string CsvField(std::string_view utf8) {
  if (!NeedsCsvQuotes(utf8)) return std::string(utf8);
  std::string quoted = "\"";
  // Each quote is doubled inside the quoted field: a"b is written as "a""b".
  for (char c : utf8) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string CsvField(std::u16string_view text) {
  // Going through ToUtf8 means an unpaired surrogate reaches the CSV as U+FFFD.
  return CsvField(std::string_view(ToUtf8(text)));
}

}  // namespace

DeviceTable TableFromModel(const listview::DeviceListModel& model) {
  DeviceTable table;
  // The table always has at least kFixedColumns columns, even if the header defines fewer; those
  // extra columns get empty titles.
  const int columns = std::max(listview::kFixedColumns, model.ColumnCount());
  for (int column = 0; column < columns; ++column) {
    table.titles.push_back(column < model.ColumnCount()
                               ? model.Columns()[static_cast<std::size_t>(column)].title
                               : std::u16string());
  }
  for (int row = 0; row < model.RowCount(); ++row) {
    std::vector<std::u16string> cells;
    cells.reserve(static_cast<std::size_t>(columns));
    // CellText is asked for every column up to that count, including those past the header's
    // ColumnCount.
    for (int column = 0; column < columns; ++column) cells.push_back(model.CellText(row, column));
    table.rows.push_back(std::move(cells));
  }
  return table;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  // Each UTF-16 unit gives at least one UTF-8 byte, so the size is a lower bound.
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

int DisplayWidth(std::u16string_view text) {
  int width = 0;
  ForEachCodePoint(text, [&](char32_t c) { width += CodePointWidth(c); });
  return width;
}

std::string FormatTable(const DeviceTable& table) {
  // Column count comes from the titles. Cells past it in a row are neither measured nor printed,
  // and a short row prints empty cells.
  std::vector<int> widths(table.titles.size(), 0);
  auto measure = [&](const std::vector<std::u16string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], TableCellWidth(cells[i]));
  };
  measure(table.titles);
  for (const auto& row : table.rows) measure(row);

  std::string out;
  auto line = [&](const std::vector<std::u16string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::u16string_view cell =
          i < cells.size() ? std::u16string_view(cells[i]) : std::u16string_view();
      if (i > 0) text += "  ";
      text += TableCell(cell);
      // widths[i] was measured over these same cells, so it is never less than the cell's width. A
      // column 5 wide holding "ab" gets 3 spaces.
      text.append(static_cast<std::size_t>(widths[i] - TableCellWidth(cell)), ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text;
    out.push_back('\n');
  };
  line(table.titles);
  for (const auto& row : table.rows) line(row);
  return out;
}

std::string FormatCsv(const DeviceTable& table) {
  std::string out;
  auto record = [&](const std::vector<std::u16string>& cells) {
    // A record has as many fields as that row has cells, and every record ends in CRLF.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += CsvField(cells[i]);
    }
    out += "\r\n";
  };
  record(table.titles);
  for (const auto& row : table.rows) record(row);
  return out;
}

const std::vector<std::string>& DeviceFieldNames() {
  static const std::vector<std::string> kNames = {"ip",      "data_port", "type",    "link",     "netmask",
                                                  "gateway", "mac",       "version", "web_port", "family"};
  return kNames;
}

nlohmann::ordered_json DeviceJson(const FoundDevice& device) {
  // device.entry must point to a record, and device.cells must hold at least ten cells. Positions
  // 1, 4 and 6 to 9 are read as the list's columns, while the two ports come from the broadcast
  // message as numbers.
  const _msg_broadcast_t& msg = device.entry->msg;
  nlohmann::ordered_json object;
  object["ip"] = ToUtf8(device.cells[1]);
  object["data_port"] = static_cast<std::int32_t>(msg.data_port);
  object["type"] = ToUtf8(device.cells[4]);
  // Any nonzero wireless value counts as wireless.
  object["link"] = device.entry->wireless != 0 ? "wireless" : "wire";
  object["netmask"] = ToUtf8(device.cells[6]);
  object["gateway"] = ToUtf8(device.cells[7]);
  object["mac"] = ToUtf8(device.cells[8]);
  object["version"] = ToUtf8(device.cells[9]);
  object["web_port"] = static_cast<int>(msg.web_port);
  object["family"] = FamilyName(device.family);
  return object;
}

std::string FormatDevicesCsv(const std::vector<FoundDevice>& devices) {
  std::string out;
  const std::vector<std::string>& names = DeviceFieldNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += names[i];
  }
  out += "\r\n";
  for (const FoundDevice& device : devices) {
    const nlohmann::ordered_json object = DeviceJson(device);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.push_back(',');
      // at would throw for a missing key. DeviceJson sets the same ten names that DeviceFieldNames
      // lists, so every lookup finds its key.
      const nlohmann::ordered_json& value = object.at(names[i]);
      out +=
          value.is_string() ? CsvField(std::string_view(value.get_ref<const std::string&>())) : value.dump();
    }
    out += "\r\n";
  }
  return out;
}

std::string FormatDevicesJson(const std::vector<FoundDevice>& devices) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const FoundDevice& device : devices) array.push_back(DeviceJson(device));
  return JsonText(array);
}

std::string JsonText(const nlohmann::ordered_json& document) {
  // Indents by two without escaping non-ASCII, so UTF-8 text stays as it is. Invalid UTF-8 in a
  // string is replaced by U+FFFD instead of making dump throw.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vla::cli
