// The translation catalogue: English keys to the texts of the chosen language, filled once at
// start-up from a ".po" language file, and the program's own UTF-8 decoder.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vla::i18n {

class TranslationCatalogue {
 public:
  // Replaces the whole content with the entries of the language file at path (UTF-16, used as a
  // UTF-8 file name). The catalogue is emptied first, also when the file cannot be opened.
  //
  // File format (a reduced gettext syntax, read line by line):
  //  - the file is read in text mode: a CR directly before an LF is dropped;
  //  - lines arrive in pieces of at most 1023 bytes (a longer line gives several pieces), and each
  //    piece is cut to its first 256 bytes before it is decoded with DecodeUtf8;
  //  - `msgid "KEY"` sets the current key, `msgstr "TEXT"` stores TEXT under it (a later text
  //    replaces an earlier one); the string runs to the last double quote on the line, or to the
  //    end of the piece when the opening quote is the only one; the prefixes must start the line
  //    exactly (lower case, one blank, a double quote);
  //  - in texts (not keys) every backslash-r-backslash-n becomes CR LF; no other escape exists;
  //  - every other line is ignored (comments, blank lines, continuation lines, other keywords).
  void Load(std::u16string_view path);
  // The same for a path given as the file system's bytes (a folder name need not be valid UTF-8).
  // Returns whether the file could be opened.
  bool Load(const std::string& path);

  // "" for an empty key; the text of a key present with a non-empty text; otherwise the key.
  std::u16string Translate(std::u16string_view key) const;
  // The same; a null key gives "".
  std::u16string Translate(const char16_t* key) const;

  // What Load stored (including entries under the empty key or with empty texts).
  const std::map<std::u16string, std::u16string, std::less<>>& Entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::u16string, std::u16string, std::less<>> entries_;
};

// The one process-wide catalogue. It is empty until LoadProcessCatalogue runs once on the UI thread
// during start-up, before any worker thread exists; from then on it is only read, without a lock,
// from every thread. Nothing may load it again while workers run.
void LoadProcessCatalogue(std::u16string_view path);
// Makes catalogue the process-wide one (start-up only, as above).
void SetProcessCatalogue(TranslationCatalogue catalogue);
const TranslationCatalogue& ProcessCatalogue();

// Translate(key) on the process-wide catalogue.
std::u16string Translate(std::u16string_view key);
std::u16string Translate(const char16_t* key);

// Decodes the NUL-terminated bytes as UTF-8 into out (which is cleared first), the program's way:
// one UTF-16 unit per sequence, continuation bytes not validated (their top two bits are masked
// off), overlong forms accepted, four-byte forms give the low 16 bits of the code point, any other
// byte with the top bit set leads a five-byte form. A sequence cut short by the end of the input
// takes the missing bytes as zero and ends the decoding; nothing past the terminating NUL is read
// (a unit that comes out as zero there is not stored). Returns 0, or -1 for null bytes.
int DecodeUtf8(const char* bytes, std::u16string& out);
// The same, returning the decoded text ("" for null).
std::u16string DecodeUtf8(const char* bytes);

}  // namespace vla::i18n
