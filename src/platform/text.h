// Text conversion between the UTF-16 strings of the program and the narrow texts of the device
// libraries, files and records.
//
// Narrow text comes in named code pages. Each maps to a charset: UTF-8 unless the environment names
// an iconv charset for it (VLA_CODEPAGE_OEM, VLA_CODEPAGE_ANSI, VLA_CODEPAGE_SYSTEM, e.g. "CP866",
// "CP1252", "GBK"). The variable is read at every conversion. Configured charsets must be stateless
// (every single-byte code page and the usual double-byte ones are).
//
// Bounded copies never run past their buffer and never cut a multi-byte character in half: when the
// next whole character does not fit, the copy stops before it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vla::platform {

enum class CodePage { Oem, Ansi, System };

// The iconv charset name a code page maps to right now ("UTF-8" unless configured).
std::string CharsetOf(CodePage cp);

// --- UTF-16 -> narrow -------------------------------------------------------------------------

// Converts text into the code page and copies it with its terminator into buffer[0..size).
// Returns the number of bytes written without the terminator, or -1 when the text cannot be
// converted (an unpaired surrogate, a character the charset lacks, an unknown charset): the buffer
// then holds "". A null buffer or a size of 0 gives -1 and nothing is written.
int WideToNarrow(std::u16string_view text, char* buffer, std::size_t size, CodePage cp = CodePage::Oem);

template <std::size_t N>
int WideToNarrow(std::u16string_view text, char (&buffer)[N], CodePage cp = CodePage::Oem) {
  return WideToNarrow(text, buffer, N, cp);
}

// Unbounded conversion; "" when the text cannot be converted (see WideToNarrow).
std::string WideToNarrowString(std::u16string_view text, CodePage cp = CodePage::Oem);

// --- narrow -> UTF-16 -------------------------------------------------------------------------
// Bytes that are not valid in the charset each become U+FFFD (REPLACEMENT CHARACTER); the rest of
// the text is kept. A sequence cut short by the end of the input becomes one U+FFFD.

// Converts the NUL-terminated buffer into text[0..capacity) (UTF-16 units, terminator included).
// The copy is bounded by capacity and never splits a surrogate pair. Returns false for a null
// argument, a capacity of 0 or an unknown charset; text then holds "" where it can.
bool NarrowToWide(const char* buffer, char16_t* text, std::size_t capacity, CodePage cp);

template <std::size_t N>
bool NarrowToWide(const char* buffer, char16_t (&text)[N], CodePage cp) {
  return NarrowToWide(buffer, text, N, cp);
}

// A NUL-terminated narrow text as UTF-16; "" for null or an unknown charset.
std::u16string NarrowToWideString(const char* text, CodePage cp = CodePage::System);
std::u16string NarrowToWideString(std::string_view text, CodePage cp = CodePage::System);

// A fixed-width record field (NUL-padded, not necessarily NUL-terminated): reads up to its first
// NUL or its width, never past.
std::u16string NarrowFieldToWide(const char* field, std::size_t width, CodePage cp = CodePage::System);

template <std::size_t N>
std::u16string NarrowFieldToWide(const char (&field)[N], CodePage cp = CodePage::System) {
  return NarrowFieldToWide(field, N, cp);
}

// --- UTF-8 / ASCII helpers for the code and the tests ---------------------------------------------

// Strict UTF-8 -> UTF-16; each invalid byte (or cut-short sequence) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// A NUL-terminated UTF-8 (usually ASCII) literal as UTF-16; "" for null.
std::u16string U16(const char* text);

}  // namespace vla::platform
