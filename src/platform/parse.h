// Number parsing of UTF-16 texts as the dialogs and the list read them: the leading number of a
// text, ignoring what follows it, and 0 where there is none. Independent of the C locale.
#pragma once

#include <string_view>

namespace vla::platform {

// Skips leading white space, takes an optional sign and the decimal digits up to the first other
// character. No digits gives 0; a value beyond the int range clamps to INT_MIN / INT_MAX.
int LeadingInt(std::u16string_view text);

// Skips leading white space and reads the longest prefix that is a floating-point number (decimal
// with optional fraction and exponent, hexadecimal "0x...", "inf", "infinity", "nan"), as strtod
// does in the "C" locale. No number gives 0; a value beyond the double range gives +-HUGE_VAL.
double LeadingDouble(std::u16string_view text);

// True for a dotted IPv4 address and nothing else: four decimal numbers 0..255 of one to three
// digits, separated by single dots, no blanks, signs or other characters.
bool IsDottedIPv4(std::u16string_view text);

}  // namespace vla::platform
