/*
 * Parses text settings, passed as C strings, into a search scope and a port base, and combines
 * them into NetSettings. A null or empty value means the default in each case.
 */
#include "vla/wire/scope.h"

#include <algorithm>
#include <string_view>

#include "vla/wire/ipv4.h"

namespace vla::wire {

std::optional<std::uint16_t> parse_port_base(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultPortBase;
  std::string_view text(value);
  // Anything longer than five characters is rejected before any arithmetic, so base cannot
  // overflow before the range check.
  if (text.size() > 5) return std::nullopt;
  std::uint32_t base = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    base = base * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (base < kMinPortBase || base > kMaxPortBase) return std::nullopt;
  return static_cast<std::uint16_t>(base);
}

// Null, empty or "lan" gives the default scope, and "loopback" selects loopback. "list:a,b,..."
// gives the distinct addresses in order, and any other text gives nullopt. An empty item, such as
// from a trailing comma, fails parse_ipv4.
std::optional<SearchScope> parse_search_scope(const char* value) {
  SearchScope scope;
  if (value == nullptr || *value == '\0') return scope;
  std::string_view text(value);
  if (text == "lan") return scope;
  if (text == "loopback") {
    scope.kind = SearchScope::Kind::Loopback;
    return scope;
  }
  constexpr std::string_view kListPrefix = "list:";
  if (!text.starts_with(kListPrefix)) return std::nullopt;
  text.remove_prefix(kListPrefix.size());
  scope.kind = SearchScope::Kind::List;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    auto address = parse_ipv4(item);
    // The cap is checked before duplicates are dropped, so once kMaxScopeAddresses distinct
    // addresses are stored, any further item, even a duplicate, fails the whole list.
    if (!address || scope.addresses.size() == kMaxScopeAddresses) return std::nullopt;
    if (std::find(scope.addresses.begin(), scope.addresses.end(), *address) == scope.addresses.end())
      scope.addresses.push_back(*address);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return scope;
}

std::optional<NetSettings> parse_net_settings(const char* scope_value, const char* port_base_value) {
  auto scope = parse_search_scope(scope_value);
  auto base = parse_port_base(port_base_value);
  if (!scope || !base) return std::nullopt;
  return NetSettings{std::move(*scope), ports_for_base(*base)};
}

}  // namespace vla::wire
