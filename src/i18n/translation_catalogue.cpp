#include "i18n/translation_catalogue.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/text.h"

namespace vla::i18n {
namespace {

constexpr std::size_t kPieceBuffer = 1024;  // fgets buffer: at most 1023 bytes a piece
constexpr std::size_t kLineCut = 256;       // a piece is cut to its first 256 bytes
constexpr std::u16string_view kMsgid = u"msgid \"";
constexpr std::u16string_view kMsgstr = u"msgstr \"";
constexpr std::u16string_view kLineBreakEscape = u"\\r\\n";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// fgets on a text-mode stream as the language files were written for: a CR directly before an LF
// is dropped, so a CR LF line end arrives as one LF. The piece ends after an LF or after
// size - 1 bytes. Returns false at the end of the file when nothing was read.
bool ReadTextPiece(std::FILE* file, char* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0;
}

// The quoted string of a msgid/msgstr line: from after the opening quote to the last quote, or to
// the end of the line when the opening quote is the only one.
std::u16string QuotedPart(const std::u16string& line, std::size_t prefixLength) {
  const std::size_t last = line.rfind(u'"');
  if (last == prefixLength - 1) return line.substr(prefixLength);
  return line.substr(prefixLength, last - prefixLength);
}

void ReplaceLineBreakEscapes(std::u16string& text) {
  for (std::size_t pos = text.find(kLineBreakEscape); pos != std::u16string::npos;
       pos = text.find(kLineBreakEscape)) {
    text.replace(pos, kLineBreakEscape.size(), u"\r\n");
  }
}

// Decodes the continuation byte at position p, or 0 past the end of the input.
unsigned Continuation(const unsigned char* s, std::size_t length, std::size_t p) {
  return p < length ? (s[p] & 0x3Fu) : 0u;
}

TranslationCatalogue& MutableProcessCatalogue() {
  static TranslationCatalogue catalogue;
  return catalogue;
}

}  // namespace

void TranslationCatalogue::Load(std::u16string_view path) {
  Load(platform::Utf16ToUtf8(path));
}

bool TranslationCatalogue::Load(const std::string& path) {
  entries_.clear();
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  char piece[kPieceBuffer];
  std::u16string current_key;
  while (ReadTextPiece(file.get(), piece, sizeof piece)) {
    piece[kLineCut] = '\0';
    const std::u16string line = DecodeUtf8(piece);
    if (line.starts_with(kMsgid)) {
      current_key = QuotedPart(line, kMsgid.size());
    } else if (line.starts_with(kMsgstr)) {
      std::u16string text = QuotedPart(line, kMsgstr.size());
      ReplaceLineBreakEscapes(text);
      entries_[current_key] = std::move(text);
    }
  }
  return true;
}

std::u16string TranslationCatalogue::Translate(std::u16string_view key) const {
  if (key.empty()) return {};
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.empty()) return std::u16string(key);
  return it->second;
}

std::u16string TranslationCatalogue::Translate(const char16_t* key) const {
  if (key == nullptr) return {};
  return Translate(std::u16string_view(key));
}

void LoadProcessCatalogue(std::u16string_view path) {
  MutableProcessCatalogue().Load(path);
}

void SetProcessCatalogue(TranslationCatalogue catalogue) {
  MutableProcessCatalogue() = std::move(catalogue);
}

const TranslationCatalogue& ProcessCatalogue() {
  return MutableProcessCatalogue();
}

std::u16string Translate(std::u16string_view key) {
  return ProcessCatalogue().Translate(key);
}

std::u16string Translate(const char16_t* key) {
  return ProcessCatalogue().Translate(key);
}

int DecodeUtf8(const char* bytes, std::u16string& out) {
  out.clear();
  if (bytes == nullptr) return -1;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  const std::size_t length = std::strlen(bytes);
  out.reserve(length);
  std::size_t pos = 0;
  while (pos < length) {
    const unsigned b0 = s[pos];
    unsigned unit = 0;
    std::size_t advance = 1;
    const auto c = [&](std::size_t k) { return Continuation(s, length, pos + k); };
    if (b0 < 0x80) {
      unit = b0;
    } else if ((b0 & 0xE0u) == 0xC0u) {
      unit = ((b0 & 0x1Fu) << 6) | c(1);
      advance = 2;
    } else if ((b0 & 0xF0u) == 0xE0u) {
      unit = ((b0 & 0x0Fu) << 12) | (c(1) << 6) | c(2);
      advance = 3;
    } else if ((b0 & 0xF8u) == 0xF0u) {
      unit = ((c(1) & 0x0Fu) << 12) | (c(2) << 6) | c(3);
      advance = 4;
    } else {
      unit = ((c(2) & 0x0Fu) << 12) | (c(3) << 6) | c(4);
      advance = 5;
    }
    if (pos + advance > length) {
      // Cut short by the end of the input: the missing bytes counted as zero; stop here.
      if (unit != 0) out += static_cast<char16_t>(unit);
      break;
    }
    out += static_cast<char16_t>(unit);
    pos += advance;
  }
  return 0;
}

std::u16string DecodeUtf8(const char* bytes) {
  std::u16string out;
  DecodeUtf8(bytes, out);
  return out;
}

}  // namespace vla::i18n
