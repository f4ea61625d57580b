// The settings texts a library reads from its environment (search scope, port base) and the
// address texts it is handed: strict parsers whose results format back to what they read.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "vla/netio/socket.h"
#include "vla/wire/ipv4.h"
#include "vla/wire/scope.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw = fuzz::AsText(data, size);
  const std::string text(raw);  // a C text: what getenv gives, cut at the first NUL
  if (auto scope = wire::parse_search_scope(text.c_str())) {
    VLA_FUZZ_REQUIRE(scope->addresses.size() <= wire::kMaxScopeAddresses);
    if (scope->kind == wire::SearchScope::Kind::List) VLA_FUZZ_REQUIRE(!scope->addresses.empty());
  }
  if (auto base = wire::parse_port_base(text.c_str())) {
    VLA_FUZZ_REQUIRE(*base >= wire::kMinPortBase && *base <= wire::kMaxPortBase);
  }
  wire::parse_net_settings(text.c_str(), text.c_str());
  if (auto address = wire::parse_ipv4(raw)) {
    VLA_FUZZ_REQUIRE(wire::parse_ipv4(wire::format_ipv4(*address)) == address);
  }
  // A caller's address buffer: read at most 16 bytes, and only a C text within them.
  if (auto address =
          netio::parse_ip_text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16))) {
    VLA_FUZZ_REQUIRE(wire::is_dotted_ipv4(wire::format_ipv4(*address)));
  }
  return 0;
}
