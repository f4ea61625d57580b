/*
 * Turns the '|'-separated filter text into description and pattern entries, and formats each entry
 * as a name filter. ParseFileFilter splits on '|' and then each pattern part on ';', and trims
 * blanks and tabs with Trimmed. NameFilterOf rebuilds the text of one entry. Both helpers work on
 * views into the caller's text, so the entries copy out what they keep.
 */
#include "platform/file_filter.h"

namespace vla::platform {
namespace {

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  // Uses <= so that a trailing separator gives a final empty part. For example, "a|b|" gives "a",
  // "b" and "".
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(std::u16string_view filter) {
  std::vector<FileFilterEntry> entries;
  const std::vector<std::u16string_view> parts = Split(filter, u'|');
  // Stops before an unpaired last part. "Text|*.txt|All" keeps one entry, and the empty part after
  // a closing '|' is ignored the same way.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilterEntry entry;
    entry.description = std::u16string(Trimmed(parts[i]));
    for (const std::u16string_view pattern : Split(parts[i + 1], u';')) {
      const std::u16string_view trimmed = Trimmed(pattern);
      if (!trimmed.empty()) entry.patterns.emplace_back(trimmed);
    }
    if (entry.description.empty() && entry.patterns.empty()) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::u16string NameFilterOf(const FileFilterEntry& entry) {
  std::u16string_view description = entry.description;
  // Example: "Data Files (*.ram;*.img)" with the patterns *.ram and *.img becomes "Data Files
  // (*.ram *.img)". rfind takes the last '(' so that only the trailing group is cut.
  if (!description.empty() && description.back() == u')') {
    const std::size_t open = description.rfind(u'(');
    if (open != std::u16string_view::npos) description = Trimmed(description.substr(0, open));
  }
  std::u16string text(description);
  text += u" (";
  for (std::size_t i = 0; i < entry.patterns.size(); ++i) {
    if (i > 0) text += u' ';
    text += entry.patterns[i] == u"*.*" ? std::u16string(u"*") : entry.patterns[i];
  }
  text += u')';
  return text;
}

}  // namespace vla::platform
