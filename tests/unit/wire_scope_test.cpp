// Search scope and port base settings, and strict dotted-address parsing.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vla/wire/ipv4.h"
#include "vla/wire/scope.h"

using namespace vla::wire;

TEST(WireScope, ParsesEveryScopeForm) {
  struct Case {
    const char* value;
    std::optional<SearchScope::Kind> kind;  // nullopt: invalid
    // Expected addresses are in first-seen order with duplicates dropped, each as a 32-bit value
    // whose high byte is the first octet.
    std::vector<std::uint32_t> addresses;
  };
  // An unset or empty value falls back to Lan. Matching is case- and whitespace-sensitive, and a
  // list must hold at least one dotted address with no empty or padded entries.
  const std::vector<Case> cases = {
      {nullptr, SearchScope::Kind::Lan, {}},
      {"", SearchScope::Kind::Lan, {}},
      {"lan", SearchScope::Kind::Lan, {}},
      {"loopback", SearchScope::Kind::Loopback, {}},
      {"list:127.0.0.5", SearchScope::Kind::List, {0x7F000005}},
      {"list:127.0.0.5,127.1.2.3,127.0.0.5", SearchScope::Kind::List, {0x7F000005, 0x7F010203}},
      {"LOOPBACK", std::nullopt, {}},
      {"loopback ", std::nullopt, {}},
      {"list:", std::nullopt, {}},
      {"list:127.0.0.1,", std::nullopt, {}},
      {"list:127.0.0.1, 127.0.0.2", std::nullopt, {}},
      {"list:localhost", std::nullopt, {}},
      {"wan", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto scope = parse_search_scope(c.value);
    const char* shown = c.value ? c.value : "(unset)";
    ASSERT_EQ(scope.has_value(), c.kind.has_value()) << shown;
    if (!scope) continue;
    EXPECT_EQ(scope->kind, *c.kind) << shown;
    EXPECT_EQ(scope->addresses, c.addresses) << shown;
  }
}

TEST(WireScope, ListHasAnUpperBound) {
  std::string list = "list:";
  for (int i = 0; i < 257; ++i)
    list += (i ? "," : "") + format_ipv4(0x7F000000u + static_cast<std::uint32_t>(i + 1));
  EXPECT_FALSE(parse_search_scope(list.c_str()));
  // Dropping the last entry leaves exactly 256 addresses, which is accepted, so 256 is the largest
  // allowed list.
  list = list.substr(0, list.rfind(','));
  ASSERT_TRUE(parse_search_scope(list.c_str()));
  EXPECT_EQ(parse_search_scope(list.c_str())->addresses.size(), 256u);
}

TEST(WireScope, PortBaseMovesEveryPort) {
  struct Case {
    const char* value;
    std::optional<std::uint16_t> base;
  };
  // Accepted bases run from 1024 to 65500, and unset or empty gives 24000. Signs, inner spaces,
  // values past 32 bits and non-digits all fail.
  const std::vector<Case> cases = {
      {nullptr, 24000},        {"", 24000},
      {"1024", 1024},          {"65500", 65500},
      {"1023", std::nullopt},  {"65501", std::nullopt},
      {"-5", std::nullopt},    {"+2000", std::nullopt},
      {"20 00", std::nullopt}, {"99999999999", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_port_base(c.value), c.base) << (c.value ? c.value : "(unset)");

  constexpr Ports p = ports_for_base(40000);
  EXPECT_EQ(p.decoder_discovery, 40000);
  EXPECT_EQ(p.camera_discovery, 40001);
  EXPECT_EQ(p.camera_upgrade, 40002);
  // The data port sits at base plus 10, so a base of 65500 yields 65510 and still fits in 16 bits.
  EXPECT_EQ(p.default_data_port, 40010);
  EXPECT_EQ(ports_for_base(kMaxPortBase).default_data_port, 65510);

  // Combined parsing fails if either the scope or the port base is invalid.
  EXPECT_TRUE(parse_net_settings("loopback", "41000"));
  EXPECT_FALSE(parse_net_settings("loopback", "x"));
  EXPECT_FALSE(parse_net_settings("x", "41000"));
}

TEST(WireIpv4, ParsesOnlyStrictDottedQuads) {
  EXPECT_EQ(parse_ipv4("127.0.0.1"), 0x7F000001u);
  EXPECT_EQ(parse_ipv4("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_ipv4("0.0.0.0"), 0u);
  // Rejected forms include missing or extra octets, octets over 255, empty octets, leading or
  // trailing spaces or dots, and four-digit zero-padded octets.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.4 ", " 1.2.3.4",
                          "0001.2.3.4", "a.b.c.d", "1.2.3.-4", "1.2.3.4."})
    EXPECT_FALSE(parse_ipv4(bad)) << bad;
  EXPECT_EQ(format_ipv4(0x7F010203u), "127.1.2.3");
}
