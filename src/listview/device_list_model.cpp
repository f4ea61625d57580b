#include "listview/device_list_model.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/parse.h"

namespace vla::listview {

// The item data of a row: the cells as shown, and the copies a sort compares (RowSortData). A copy is
// taken when the row is inserted and refreshed whenever the program sets that cell, so every column
// sorts by what it shows (the renumbered column 0, the progress in column 10).
struct DeviceListModel::Row {
  std::vector<std::u16string> cells;
  std::vector<std::u16string> sort_copies;  // RowSortData
};

namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Rule 1: empty, or only digits with at most one '.'.
bool IsNumberText(std::u16string_view text) {
  int dots = 0;
  for (char16_t c : text) {
    if (c == u'.') {
      if (++dots > 1) return false;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

// Rule 2: "dd-mm-yyyy".
bool IsDateText(std::u16string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash_position = i == 2 || i == 5;
    if (dash_position ? text[i] != u'-' : !IsDigit(text[i])) return false;
  }
  return true;
}

int DigitsValue(std::u16string_view digits) {
  int value = 0;
  for (char16_t c : digits) value = value * 10 + (c - u'0');
  return value;
}

int Sign(long long difference) {
  return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Rule 3: the text with a '.' appended, cut at its first four dots; each piece empty or all digits.
// (Pieces whose closing dot is missing are empty.) Whatever follows the fourth dot is not examined;
// inet_addr rejects such a text later.
bool IsAddressText(std::u16string_view text) {
  std::u16string dotted(text);
  dotted.push_back(u'.');
  std::size_t start = 0;
  for (int piece = 0; piece < 4; ++piece) {
    const std::size_t dot = dotted.find(u'.', start);
    if (dot == std::u16string::npos) break;
    for (std::size_t i = start; i < dot; ++i) {
      if (!IsDigit(dotted[i])) return false;
    }
    start = dot + 1;
  }
  return true;
}

// inet_addr in host order; a rejected text counts as 0xFFFFFFFF, so it sorts last.
std::uint32_t AddressValue(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    if (c == 0) break;  // the narrow copy ends at its terminator
    narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return ntohl(inet_addr(narrow.c_str()));
}

// Rule 4: a locale-aware, case-sensitive word comparison, made deterministic (no dependence on the
// user's locale or an ICU installation). Levels, the first difference decides:
//   1. letters without case and accent, digits and symbols: symbols < digits < letters < others;
//      '-' and '\'' are ignored at this level, as a word sort does;
//   2. accents (a plain letter before its accented forms);
//   3. case (lower before upper);
//   4. fewer ignored characters first, then the UTF-16 code units, so only identical texts are equal.
// Letters folded here: ASCII, Latin-1, Greek and Cyrillic; other characters keep their code order.
struct CollationElement {
  std::uint32_t primary;
  std::uint32_t accent;
  std::uint32_t upper;
  bool ignorable;
};

char16_t LatinOneBase(char16_t lower) {
  // Base letters of U+00E0..U+00FF (lower case); 0 where the character is no accented letter.
  static constexpr char16_t kBase[32] = {u'a', u'a', u'a', u'a', u'a', u'a', u'a', u'c', u'e', u'e', u'e',
                                         u'e', u'i', u'i', u'i', u'i', u'd', u'n', u'o', u'o', u'o', u'o',
                                         u'o', 0,    u'o', u'u', u'u', u'u', u'u', u'y', 0,    u'y'};
  return kBase[lower - 0xE0];
}

CollationElement ElementOf(char16_t c) {
  enum : std::uint32_t { kSymbol = 0, kDigit = 1, kLetter = 2, kOther = 3 };
  auto primary = [](std::uint32_t group, std::uint32_t weight) { return (group << 16) | weight; };
  if (c == u'-' || c == u'\'') return {primary(kSymbol, c), 0, 0, true};
  if (IsDigit(c)) return {primary(kDigit, c), 0, 0, false};
  if (c >= u'a' && c <= u'z') return {primary(kLetter, c), 0, 0, false};
  if (c >= u'A' && c <= u'Z') return {primary(kLetter, c + 0x20u), 0, 1, false};
  if (c < 0x80) return {primary(kSymbol, c), 0, 0, false};
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
    const bool upper = c <= 0xDE && c != 0xDF;
    const char16_t lower = upper ? static_cast<char16_t>(c + 0x20) : c;
    const char16_t base = lower >= 0xE0 ? LatinOneBase(lower) : 0;
    if (base != 0) return {primary(kLetter, base), lower, upper ? 1u : 0u, false};
    return {primary(kLetter, lower), 0, upper ? 1u : 0u, false};  // ß, þ and the like
  }
  if (c < 0xC0) return {primary(kSymbol, c), 0, 0, false};  // Latin-1 signs
  if (c >= 0x391 && c <= 0x3A9) return {primary(kLetter, c + 0x20u), 0, 1, false};
  if (c >= 0x3B1 && c <= 0x3C9) return {primary(kLetter, c), 0, 0, false};
  if (c >= 0x400 && c <= 0x40F) return {primary(kLetter, c + 0x50u), 0, 1, false};
  if (c >= 0x410 && c <= 0x42F) return {primary(kLetter, c + 0x20u), 0, 1, false};
  if (c >= 0x430 && c <= 0x45F) return {primary(kLetter, c), 0, 0, false};
  return {primary(kOther, c), 0, 0, false};
}

std::vector<CollationElement> CollationElementsOf(std::u16string_view text) {
  std::vector<CollationElement> elements;
  elements.reserve(text.size());
  for (char16_t c : text) elements.push_back(ElementOf(c));
  return elements;
}

int CompareWords(std::u16string_view a, const std::vector<CollationElement>& ea, std::u16string_view b,
                 const std::vector<CollationElement>& eb) {
  // Level 1, ignorable characters skipped.
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    while (i < ea.size() && ea[i].ignorable) ++i;
    while (j < eb.size() && eb[j].ignorable) ++j;
    if (i == ea.size() || j == eb.size()) {
      if (i != ea.size()) return 1;
      if (j != eb.size()) return -1;
      break;
    }
    if (ea[i].primary != eb[j].primary) return ea[i].primary < eb[j].primary ? -1 : 1;
    ++i;
    ++j;
  }
  // Levels 2 and 3 over the non-ignorable characters (equal in number after level 1).
  auto level = [&](std::uint32_t CollationElement::*field) {
    std::size_t x = 0;
    std::size_t y = 0;
    while (true) {
      while (x < ea.size() && ea[x].ignorable) ++x;
      while (y < eb.size() && eb[y].ignorable) ++y;
      if (x == ea.size() || y == eb.size()) return 0;
      if (ea[x].*field != eb[y].*field) return ea[x].*field < eb[y].*field ? -1 : 1;
      ++x;
      ++y;
    }
  };
  if (const int accents = level(&CollationElement::accent); accents != 0) return accents;
  if (const int cases = level(&CollationElement::upper); cases != 0) return cases;
  // Then the text with fewer ignorable characters ("coop" before "co-op"), then the code units.
  auto ignorables = [](const std::vector<CollationElement>& elements) {
    return std::count_if(elements.begin(), elements.end(),
                         [](const CollationElement& e) { return e.ignorable; });
  };
  if (const auto difference = ignorables(ea) - ignorables(eb); difference != 0)
    return difference < 0 ? -1 : 1;
  const int raw = a.compare(b);
  return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

// What the comparison needs to know of one text, worked out once per text and sort: its kind, and
// the value that orders it within its kind.
struct SortKey {
  enum class Kind { NumberOrAddress, Date, Text };  // in sort order
  std::u16string_view text;
  Kind kind = Kind::Text;
  double value = 0.0;  // numbers: the number; addresses: the inet_addr value (0xFFFFFFFF if rejected)
  int date = 0;        // yyyymmdd
  mutable std::vector<CollationElement> elements;  // filled on first use by the text rule
  mutable bool have_elements = false;

  explicit SortKey(std::u16string_view t) : text(t) {
    if (IsNumberText(t)) {
      kind = Kind::NumberOrAddress;
      value = platform::LeadingDouble(t);
    } else if (IsAddressText(t)) {
      kind = Kind::NumberOrAddress;
      value = AddressValue(t);
    } else if (IsDateText(t)) {
      kind = Kind::Date;
      date = DigitsValue(t.substr(6, 4)) * 10000 + DigitsValue(t.substr(3, 2)) * 100 +
             DigitsValue(t.substr(0, 2));
    }
  }
  const std::vector<CollationElement>& Elements() const {
    if (!have_elements) {
      elements = CollationElementsOf(text);
      have_elements = true;
    }
    return elements;
  }
};

int CompareKeys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  switch (a.kind) {
    case SortKey::Kind::NumberOrAddress:
      return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    case SortKey::Kind::Date:
      return Sign(static_cast<long long>(a.date) - b.date);
    case SortKey::Kind::Text:
      break;
  }
  return CompareWords(a.text, a.Elements(), b.text, b.Elements());
}

}  // namespace

int CompareSortTexts(std::u16string_view a, std::u16string_view b) {
  return CompareKeys(SortKey(a), SortKey(b));
}

DeviceListModel::DeviceListModel() = default;
DeviceListModel::~DeviceListModel() = default;

bool DeviceListModel::SetColumns(std::u16string_view header) {
  std::size_t position = 0;
  bool added = false;
  while (true) {
    const std::size_t comma = header.find(u',', position);
    if (comma == std::u16string_view::npos) break;
    const std::size_t semicolon = header.find(u';', comma + 1);
    const std::size_t width_end = semicolon == std::u16string_view::npos ? header.size() : semicolon;
    columns_.push_back(Column{std::u16string(header.substr(position, comma - position)),
                              platform::LeadingInt(header.substr(comma + 1, width_end - comma - 1))});
    added = true;
    if (semicolon == std::u16string_view::npos) break;
    position = semicolon + 1;
  }
  if (added && observer_ != nullptr) observer_->OnColumnsChanged();
  return true;
}

const std::vector<Column>& DeviceListModel::Columns() const {
  return columns_;
}

int DeviceListModel::ColumnCount() const {
  return static_cast<int>(columns_.size());
}

int DeviceListModel::CellCount() const {
  return std::max(kFixedColumns, ColumnCount());
}

int DeviceListModel::AppendRow(RowTexts texts) {
  auto row = std::make_unique<Row>();
  row->cells.reserve(static_cast<std::size_t>(CellCount()));
  for (std::u16string& text : texts) row->cells.push_back(std::move(text));
  row->cells.resize(static_cast<std::size_t>(CellCount()));
  row->sort_copies = row->cells;
  rows_.push_back(std::move(row));
  return RowCount() - 1;
}

int DeviceListModel::AddRow(const RowTexts& texts) {
  const int index = AppendRow(texts);
  if (observer_ != nullptr) observer_->OnRowsInserted(index, index);
  return index;
}

int DeviceListModel::AddRows(std::vector<RowTexts> rows) {
  const int first = RowCount();
  if (rows.empty()) return first;
  for (RowTexts& texts : rows) AppendRow(std::move(texts));
  if (observer_ != nullptr) observer_->OnRowsInserted(first, RowCount() - 1);
  return first;
}

bool DeviceListModel::SetCellText(int row, int column, std::u16string_view text) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= CellCount()) return false;
  Row& target = *rows_[static_cast<std::size_t>(row)];
  const auto index = static_cast<std::size_t>(column);
  for (auto* texts : {&target.cells, &target.sort_copies}) {
    if (index >= texts->size()) texts->resize(index + 1);
    (*texts)[index] = std::u16string(text);
  }
  if (observer_ != nullptr) observer_->OnCellChanged(row, column);
  return true;
}

std::u16string DeviceListModel::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0) return {};
  const auto& cells = rows_[static_cast<std::size_t>(row)]->cells;
  if (static_cast<std::size_t>(column) >= cells.size()) return {};
  return cells[static_cast<std::size_t>(column)];
}

int DeviceListModel::RowCount() const {
  return static_cast<int>(rows_.size());
}

void DeviceListModel::RemoveAllRows() {
  rows_.clear();
  if (observer_ != nullptr) observer_->OnRowsReset();
}

void DeviceListModel::SortByColumn(int column, bool ascending) {
  sort_column_ = column;
  ascending_ = ascending;
  static const std::u16string kEmpty;
  struct Entry {
    std::unique_ptr<Row> row;
    SortKey key;
    int old_row;
  };
  if (observer_ != nullptr) observer_->OnRowsAboutToBeReordered();
  std::vector<Entry> entries;
  entries.reserve(rows_.size());
  int old_row = 0;
  for (auto& row : rows_) {
    const bool has_copy = column >= 0 && static_cast<std::size_t>(column) < row->sort_copies.size();
    const std::u16string& copy = has_copy ? row->sort_copies[static_cast<std::size_t>(column)] : kEmpty;
    entries.push_back(Entry{std::move(row), SortKey(copy), old_row++});
  }
  // A stable sort over a strict weak ordering (CompareKeys): equal rows keep their order.
  // Descending swaps the two texts.
  std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
    return (ascending ? CompareKeys(a.key, b.key) : CompareKeys(b.key, a.key)) < 0;
  });
  std::vector<int> new_row_of(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    rows_[i] = std::move(entries[i].row);
    new_row_of[static_cast<std::size_t>(entries[i].old_row)] = static_cast<int>(i);
  }
  if (observer_ != nullptr) observer_->OnRowsReordered(new_row_of);
}

void DeviceListModel::OnHeaderClick(int column) {
  const bool ascending = column != sort_column_ || !ascending_;
  SortByColumn(column, ascending);
}

int DeviceListModel::SortColumn() const {
  return sort_column_;
}

bool DeviceListModel::Ascending() const {
  return ascending_;
}

void DeviceListModel::SetObserver(IDeviceListObserver* observer) {
  observer_ = observer;
}

}  // namespace vla::listview
