// The configuration control's texts: a ".lang" file of key=value lines (UTF-8) chosen by the host,
// over the built-in English texts.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace vla::configctl {

struct TextKey {
  const char* key;
  const char* english;
};

// Every key the control shows, with its English text.
std::span<const TextKey> TextKeys();

class ControlTexts {
 public:
  // Reads a ".lang" file: one "key=text" per line; blank lines and lines starting with '#' are
  // skipped; "\n" in a text is a line break; a UTF-8 byte-order mark is ignored. Replaces what was
  // loaded before. false when the file cannot be read (the texts are then the English ones).
  bool Load(const std::string& path);
  // The text of key: the loaded one, else the English one, else the key itself.
  std::string Get(std::string_view key) const;
  // The keys of the loaded file.
  const std::map<std::string, std::string, std::less<>>& Loaded() const { return loaded_; }

 private:
  std::map<std::string, std::string, std::less<>> loaded_;
};

}  // namespace vla::configctl
