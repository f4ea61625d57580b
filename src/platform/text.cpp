/*
 * Converts between the program's UTF-16 text and narrow bytes in the charset that CharsetOf picks
 * for each code page from an environment variable, or UTF-8 when none is set. UTF-8 goes through a
 * hand-written strict codec, and any other charset goes through iconv with UTF-16LE on the wide
 * side. Encoding refuses unpaired surrogates and characters the charset lacks, while decoding
 * replaces bad bytes with U+FFFD. The buffer functions truncate to whole characters and end with a
 * NUL.
 */
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace vla::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kUtf16Charset = "UTF-16LE";  // the host is little-endian (vl_records.h)

bool IsHighSurrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Accepts spellings such as "utf-8", "UTF8" and "Utf_8": dashes and underscores are dropped and
// ASCII letters are upper-cased before the comparison.
bool IsUtf8Charset(std::string_view name) {
  std::string upper;
  for (char c : name) {
    if (c != '-' && c != '_') upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return upper == "UTF8";
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  // Example: U+1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D (0xD800 + 0x3D) and
  // 0xDE00 (0xDC00 + 0x200).
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+00E9 gives 0xC3 0xA9, that is the top bits 0x03 under 0xC0 and the low six bits
    // 0x29 under 0x80.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads the code point at text[i], advancing i. An unpaired surrogate comes back as itself.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
  char32_t u = text[i++];
  if (IsHighSurrogate(u) && i < text.size() && IsLowSurrogate(text[i])) {
    char32_t low = text[i++];
    // Example: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  }
  return u;
}

// Strict UTF-8 decoding. Each byte that cannot start or continue a well-formed sequence (and each
// sequence cut short) gives one U+FFFD, the maximal-subpart practice of Unicode.
std::u16string DecodeUtf8Strict(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, fall to the else branch and
    // give U+FFFD at once.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0Fu;
      // The narrowed range of the second byte rejects overlong forms (E0, F0), UTF-16 surrogates
      // (ED) and values above U+10FFFF (F4). Later bytes use the full 80..BF range again.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07u;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= text.size() || byte(j) < lo || byte(j) > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (byte(j) & 0x3Fu);
      lo = 0x80;
      hi = 0xBF;
    }
    AppendUtf16(out, ok ? cp : kReplacement);
    // On failure, j points at the byte that broke the sequence, and that byte is read again as a
    // new start. For example, E2 82 'A' gives U+FFFD and then 'A'.
    i = j;
  }
  return out;
}

// Owns one iconv descriptor. ok() tests for (iconv_t)-1, which iconv_open returns for an
// unsupported charset, and only an open descriptor is closed.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Narrow bytes of a legacy charset -> UTF-16, with U+FFFD for bytes the charset rejects.
bool DecodeWithIconv(std::string_view bytes, const std::string& charset, std::u16string& out) {
  Iconv conv(kUtf16Charset, charset.c_str());
  if (!conv.ok()) return false;
  // A writable copy, since iconv advances a non-const input pointer.
  std::string input(bytes);
  char* in = input.data();
  std::size_t in_left = input.size();
  char buffer[256];
  while (in_left > 0) {
    char* outp = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t rc = iconv(conv.get(), &in, &in_left, &outp, &out_left);
    const int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
    const std::size_t produced = sizeof buffer - out_left;
    // Each pair of output bytes makes one UTF-16LE unit, low byte first.
    for (std::size_t k = 0; k + 1 < produced; k += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(buffer[k]) |
                                   (static_cast<unsigned char>(buffer[k + 1]) << 8));
    }
    // E2BIG only means the 256-byte buffer filled, so the loop goes on with the rest of the input.
    if (err == E2BIG || err == 0) continue;
    out += static_cast<char16_t>(kReplacement);
    if (err == EILSEQ) {
      // Skips the rejected byte and resets the converter's shift state before continuing.
      ++in;
      --in_left;
      iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // EINVAL: a sequence cut short by the end of the input
    }
  }
  return true;
}

// Converts text into the code page. Returns false when a character cannot be converted. `fit`
// receives the length of the longest prefix of whole characters that takes at most `limit` bytes.
bool EncodeNarrow(std::u16string_view text, CodePage cp, std::size_t limit, std::string& out,
                  std::size_t& fit) {
  out.clear();
  fit = 0;
  const std::string charset = CharsetOf(cp);
  const bool utf8 = IsUtf8Charset(charset);
  std::optional<Iconv> conv;
  if (!utf8) {
    conv.emplace(charset.c_str(), kUtf16Charset);
    if (!conv->ok()) return false;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = NextCodePoint(text, i);
    // Such a lone surrogate cannot be encoded, so the whole conversion fails.
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return false;
    if (utf8) {
      AppendUtf8(out, c);
    } else {
      char16_t units[2];
      // Converts one code point at a time, so each iconv call either converts a whole character or
      // fails on it. n is 1 or 2 units.
      const std::size_t n = i - start;
      std::copy(text.begin() + static_cast<std::ptrdiff_t>(start),
                text.begin() + static_cast<std::ptrdiff_t>(i), units);
      char* in = reinterpret_cast<char*>(units);
      std::size_t in_left = n * sizeof(char16_t);
      char buffer[32];
      char* outp = buffer;
      std::size_t out_left = sizeof buffer;
      if (iconv(conv->get(), &in, &in_left, &outp, &out_left) == static_cast<std::size_t>(-1)) {
        return false;
      }
      out.append(buffer, sizeof buffer - out_left);
    }
    // out only grows, so fit keeps the last length within the limit. With a limit of 4, "aé€" in
    // UTF-8 gives sizes 1, 3 and 6, and fit ends at 3.
    if (out.size() <= limit) fit = out.size();
  }
  return true;
}

bool DecodeNarrow(std::string_view bytes, CodePage cp, std::u16string& out) {
  out.clear();
  const std::string charset = CharsetOf(cp);
  if (IsUtf8Charset(charset)) {
    out = DecodeUtf8Strict(bytes);
    return true;
  }
  return DecodeWithIconv(bytes, charset, out);
}

}  // namespace

std::string CharsetOf(CodePage cp) {
  const char* name = nullptr;
  switch (cp) {
    case CodePage::Oem:
      name = "VLA_CODEPAGE_OEM";
      break;
    case CodePage::Ansi:
      name = "VLA_CODEPAGE_ANSI";
      break;
    case CodePage::System:
      name = "VLA_CODEPAGE_SYSTEM";
      break;
  }
  const char* value = name ? std::getenv(name) : nullptr;
  // An unset or empty variable, and a code page without a variable, give UTF-8.
  return value && *value ? std::string(value) : std::string("UTF-8");
}

int WideToNarrow(std::u16string_view text, char* buffer, std::size_t size, CodePage cp) {
  if (buffer == nullptr || size == 0) return -1;
  std::string narrow;
  std::size_t fit = 0;
  // One byte is kept for the NUL. With size 4 and "aé€" in UTF-8, this writes "aé" (3 bytes) and
  // the NUL and returns 3, because a truncated result still counts as success.
  if (!EncodeNarrow(text, cp, size - 1, narrow, fit)) {
    buffer[0] = '\0';
    return -1;
  }
  std::memcpy(buffer, narrow.data(), fit);
  buffer[fit] = '\0';
  return static_cast<int>(std::min<std::size_t>(fit, std::numeric_limits<int>::max()));
}

std::string WideToNarrowString(std::u16string_view text, CodePage cp) {
  std::string narrow;
  std::size_t fit = 0;
  // With no limit, fit is unused. Failure and empty input both give an empty string.
  if (!EncodeNarrow(text, cp, std::numeric_limits<std::size_t>::max(), narrow, fit)) return {};
  return narrow;
}

bool NarrowToWide(const char* buffer, char16_t* text, std::size_t capacity, CodePage cp) {
  if (text == nullptr || capacity == 0) return false;
  text[0] = u'\0';
  if (buffer == nullptr) return false;
  std::u16string wide;
  if (!DecodeNarrow(buffer, cp, wide)) return false;
  // capacity counts the terminator.
  std::size_t n = std::min(wide.size(), capacity - 1);
  // Backs off one unit rather than cut a surrogate pair. With capacity 3, "a" followed by U+1F600
  // (three units) keeps only "a".
  if (n > 0 && n < wide.size() && IsHighSurrogate(wide[n - 1]) && IsLowSurrogate(wide[n])) --n;
  std::copy_n(wide.data(), n, text);
  text[n] = u'\0';
  return true;
}

std::u16string NarrowToWideString(const char* text, CodePage cp) {
  if (text == nullptr) return {};
  return NarrowToWideString(std::string_view(text), cp);
}

std::u16string NarrowToWideString(std::string_view text, CodePage cp) {
  std::u16string wide;
  if (!DecodeNarrow(text, cp, wide)) return {};
  return wide;
}

std::u16string NarrowFieldToWide(const char* field, std::size_t width, CodePage cp) {
  if (field == nullptr) return {};
  // Reads a fixed-width field up to its first NUL or `width` bytes, so the field need not be
  // terminated.
  std::size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return NarrowToWideString(std::string_view(field, n), cp);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  return DecodeUtf8Strict(text);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = NextCodePoint(text, i);
    // Unpaired surrogates become U+FFFD (EF BF BD) rather than failing the conversion as they do
    // in EncodeNarrow.
    AppendUtf8(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c);
  }
  return out;
}

std::u16string U16(const char* text) {
  // Decodes a NUL-terminated UTF-8 string. A null pointer gives an empty string.
  return text ? DecodeUtf8Strict(text) : std::u16string();
}

}  // namespace vla::platform
