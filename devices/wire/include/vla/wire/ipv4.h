// Dotted IPv4 text, strictly parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vla::wire {

// "a.b.c.d", four decimal numbers 0..255 of one to three digits, nothing else. Host byte order.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(std::uint32_t host_order);

inline bool is_dotted_ipv4(std::string_view text) {
  return parse_ipv4(text).has_value();
}

}  // namespace vla::wire
