// The command line's output formats with texts from devices: every cell of the CSV reads back, by
// the rules of RFC 4180, as exactly the text it was made from (in UTF-8); the JSON parses and holds
// the same texts; the table keeps one line per row.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_output.h"
#include "fuzz_support.h"

using namespace vla;

namespace {

// RFC 4180: records end with CRLF, fields are separated by commas, a quoted field holds anything
// with its quotes doubled. Nothing when the text breaks a rule.
std::optional<std::vector<std::vector<std::string>>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      while (true) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(text[i++]);
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        if (text[i] == '"' || text[i] == '\n') return std::nullopt;
        field.push_back(text[i++]);
      }
    }
    record.push_back(std::move(field));
    field.clear();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || text[i] != '\r' || text[i + 1] != '\n') return std::nullopt;
    i += 2;
    records.push_back(std::move(record));
    record.clear();
  }
  return records;
}

std::vector<std::u16string> Cells(const std::u16string& text) {
  std::vector<std::u16string> cells(1);
  for (char16_t c : text) {
    if (c == 1) {
      cells.emplace_back();
    } else {
      cells.back().push_back(c);
    }
  }
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::u16string> cells = Cells(fuzz::AsUtf16(data, size));

  // The list as a table of any texts: three columns, as many rows as the cells fill.
  cli::DeviceTable table;
  table.titles = {cells[0], u"b", u"c"};
  for (std::size_t i = 1; i + 2 < cells.size(); i += 3)
    table.rows.push_back({cells[i], cells[i + 1], cells[i + 2]});
  auto records = ParseCsv(cli::FormatCsv(table));
  VLA_FUZZ_REQUIRE(records.has_value() && records->size() == table.rows.size() + 1);
  for (std::size_t r = 0; r <= table.rows.size(); ++r) {
    const auto& expected = r == 0 ? table.titles : table.rows[r - 1];
    VLA_FUZZ_REQUIRE((*records)[r].size() == expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
      VLA_FUZZ_REQUIRE((*records)[r][c] == cli::ToUtf8(expected[c]));
  }
  const std::string lines = cli::FormatTable(table);
  VLA_FUZZ_REQUIRE(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) ==
                   table.rows.size() + 1);

  // The same texts as found devices, by field name.
  std::vector<DeviceEntry> entries(cells.size());
  std::vector<cli::FoundDevice> devices;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cli::FoundDevice d;
    d.row = static_cast<int>(i);
    for (std::size_t c = 0; c < d.cells.size(); ++c) d.cells[c] = cells[(i + c) % cells.size()];
    entries[i].msg.data_port = static_cast<std::uint32_t>(cells[i].size()) * 977u;
    entries[i].msg.web_port = static_cast<std::uint16_t>(i * 31u);
    entries[i].wireless = static_cast<std::uint8_t>(i % 2);
    d.entry = &entries[i];
    d.family = i % 3 == 0 ? discovery::DeviceFamily::CameraSearch : discovery::DeviceFamily::DecoderSearch;
    devices.push_back(d);
  }
  const std::vector<std::string>& names = cli::DeviceFieldNames();
  auto device_records = ParseCsv(cli::FormatDevicesCsv(devices));
  VLA_FUZZ_REQUIRE(device_records.has_value() && device_records->size() == devices.size() + 1);
  VLA_FUZZ_REQUIRE((*device_records)[0] == names);
  const nlohmann::json parsed = nlohmann::json::parse(cli::FormatDevicesJson(devices));
  VLA_FUZZ_REQUIRE(parsed.is_array() && parsed.size() == devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const nlohmann::ordered_json expected = cli::DeviceJson(devices[i]);
    for (std::size_t f = 0; f < names.size(); ++f) {
      const auto& value = expected.at(names[f]);
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      VLA_FUZZ_REQUIRE((*device_records)[i + 1][f] == text);
      VLA_FUZZ_REQUIRE(parsed[i].at(names[f]).dump() == value.dump());
    }
  }
  return 0;
}
