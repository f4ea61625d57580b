/*
 * Reads numbers from UTF-16 text without the process locale. Integers are parsed by hand. Doubles
 * are read by passing an ASCII copy to strtod_l with a "C" locale object created once. Dotted IPv4
 * addresses are checked by a four-part scan.
 */
#include "platform/parse.h"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

namespace vla::platform {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

locale_t CLocale() {
  // Built on first use. If newlocale fails, it stays null for the whole run, and LeadingDouble
  // then returns 0.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

}  // namespace

int LeadingInt(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Accumulate as a negative number so INT_MIN is reachable without overflow.
  constexpr long long kMin = std::numeric_limits<int>::min();
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (value > kMin) value = value * 10 - (text[i] - u'0');
    if (value < kMin) value = kMin;
  }
  // Example: "-2147483649" reaches -2147483649 and clamps to INT_MIN. An unsigned "2147483648"
  // gives -2147483648, which is below -INT_MAX, so INT_MAX is returned.
  if (negative) return static_cast<int>(value);
  return value < -static_cast<long long>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(-value);
}

double LeadingDouble(std::u16string_view text) {
  // Only ASCII can belong to a number: the text is cut at its first other character.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    // A NUL also ends the copy, since c_str() would stop there anyway.
    if (c == 0 || c >= 0x80) break;
    ascii += static_cast<char>(c);
  }
  const locale_t c_locale = CLocale();
  if (c_locale == nullptr) return 0.0;
  return strtod_l(ascii.c_str(), nullptr, c_locale);
}

bool IsDottedIPv4(std::u16string_view text) {
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != u'.') return false;
      ++pos;
    }
    int digits = 0;
    int value = 0;
    // The three-digit cap leaves a fourth digit unread, so "1234.1.1.1" fails at the dot test.
    // Leading zeros such as "01" pass.
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && digits < 3) {
      value = value * 10 + (text[pos] - u'0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
  }
  return pos == text.size();
}

}  // namespace vla::platform
