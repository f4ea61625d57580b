// The simulator's scenario format: what a file line becomes, and which lines are refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scenario.h"
#include "vla/wire/ipv4.h"

using namespace vla::sim;

TEST(SimScenario, LinesBecomeDevicesWithTheirFaults) {
  SimConfig cfg;
  // The text covers a comment line, a set line, a trailing comment, a quoted name with escaped
  // quotes and non-ASCII text, a comma-separated fault list, a count= line and a bare family word.
  const std::string text =
      "# comment line\n"
      "set reply_delay_max=120 reboot_ms=50 quiet_search=1\n"
      "decoder ip=127.10.0.1 mac=00:11:22:33:44:01 name=IPkamepa kind=camera wireless=1  # trailing comment\n"
      "recorder ip=127.10.0.2 kind=nvr name=\"東京 NVR \\\"2\\\"\" password=\"p w\" channels=16\n"
      "camera ip=127.10.0.3 fault=wrong-password,no-ack,no-return drop_at=40 stall_at=60 reboot_at=70 "
      "slow=1000 loss=0.25 malformed=1\n"
      "decoder count=3 ip=127.11.0.250 mac=00:AA:00:00:00:FF\n"
      "nvr\n";
  // An empty string from parse_scenario means the whole text was accepted.
  ASSERT_EQ(parse_scenario(text, cfg), "");
  // Fills what the lines left out. The bare nvr line's kind, address and MAC below come from this
  // step.
  complete_devices(cfg);
  EXPECT_EQ(cfg.reply_delay_max_ms, 120);
  EXPECT_EQ(cfg.reboot_ms, 50);
  EXPECT_TRUE(cfg.quiet_search);
  // Seven devices: four single lines plus three from count=3.
  ASSERT_EQ(cfg.devices.size(), 7u);

  const DeviceSpec& cam = cfg.devices[0];
  EXPECT_EQ(cam.family, Family::Decoder);
  EXPECT_EQ(vla::wire::format_ipv4(cam.address), "127.10.0.1");
  EXPECT_EQ(cam.name, "IPkamepa");
  // kind=camera on a decoder line sets the kind value and does not change the family.
  EXPECT_EQ(cam.kind, 0x4A4B0001u);
  EXPECT_TRUE(cam.wireless);

  const DeviceSpec& nvr = cfg.devices[1];
  EXPECT_EQ(nvr.family, Family::Recorder);
  EXPECT_EQ(nvr.kind, 0x4A4B0003u);
  // The escaped quotes inside the quoted name come out as plain quote characters.
  EXPECT_EQ(nvr.name, "東京 NVR \"2\"");
  EXPECT_EQ(nvr.password, "p w");
  EXPECT_EQ(nvr.dev_type, "NVR");

  // Each fault named in the list sets its flag. refuse_upgrade was not named, so it stays false.
  const Faults& f = cfg.devices[2].faults;
  EXPECT_TRUE(f.wrong_password);
  EXPECT_TRUE(f.no_ack);
  EXPECT_FALSE(f.refuse_upgrade);
  EXPECT_EQ(f.drop_at, 40);
  EXPECT_EQ(f.stall_at, 60);
  EXPECT_EQ(f.reboot_at, 70);
  EXPECT_TRUE(f.no_return);
  // slow=1000 is stored as slow_bps.
  EXPECT_EQ(f.slow_bps, 1000u);
  EXPECT_DOUBLE_EQ(f.loss, 0.25);
  EXPECT_DOUBLE_EQ(f.malformed, 1.0);

  // count= repeats a line with addresses and MACs counting up (the MAC carries into the next byte).
  EXPECT_EQ(vla::wire::format_ipv4(cfg.devices[3].address), "127.11.0.250");
  // count=3 starting at .250 yields .250, .251 and .252 as devices 3 to 5.
  EXPECT_EQ(vla::wire::format_ipv4(cfg.devices[5].address), "127.11.0.252");
  // ...:00:FF plus one carries into the next byte: 00:AA:00:00:01:00.
  EXPECT_EQ(cfg.devices[4].mac, "00:AA:00:00:01:00");

  // A device without address or MAC gets generated ones that collide with nothing.
  const DeviceSpec& plain = cfg.devices[6];
  // The bare nvr word yields the same kind as kind=nvr on the recorder line.
  EXPECT_EQ(plain.kind, 0x4A4B0003u);
  EXPECT_EQ(plain.address >> 24, 127u);
  // The generated address must differ from each of the six addresses before it.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NE(cfg.devices[i].address, plain.address);
  EXPECT_FALSE(plain.mac.empty());
}

TEST(SimScenario, RefusesBadLinesWithTheirLineNumber) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"printer ip=127.0.0.9", "unknown family"},
      {"decoder ip=10.0.0.1", "127.x.y.z"},
      {"decoder ip=127.0.0", "127.x.y.z"},
      {"decoder colour=red", "unknown key"},
      {"decoder novalue", "key=value"},
      {"decoder name=\"open", "unclosed quote"},
      {"decoder fault=explode", "unknown fault"},
      {"decoder drop_at=101", "drop_at"},
      {"decoder reboot_at=-1", "reboot_at"},
      {"decoder loss=1.5", "loss"},
      {"decoder data_port=0", "data_port"},
      {"decoder web_port=70000", "web_port"},
      {"decoder count=0", "count"},
      {"set reboot_ms=-1", "reboot_ms"},
      {"set colour=1", "unknown setting"},
  };
  for (const auto& [line, expected] : cases) {
    SimConfig cfg;
    std::string error = parse_scenario(std::string("# first\n") + line + "\n", cfg);
    EXPECT_NE(error.find("line 2"), std::string::npos) << line << " -> " << error;
    EXPECT_NE(error.find(expected), std::string::npos) << line << " -> " << error;
  }
}

// A short file of repeated lines must not make the simulator build an unbounded number of devices:
// the line that would pass the limit is refused before its devices are made.
TEST(SimScenario, TheDeviceCountIsCheckedBeforeTheDevicesAreMade) {
  // Six lines of 5120 devices each, 30720 in all.
  std::string text;
  for (int i = 0; i < 6; ++i) text += "decoder count=5120\n";
  SimConfig cfg;
  const std::string error = parse_scenario(text, cfg);
  EXPECT_NE(error.find("line 5: too many devices"), std::string::npos) << error;
  // The devices of the four accepted lines stay in cfg. The refused line added none.
  EXPECT_EQ(cfg.devices.size(), 4u * 5120u);

  SimConfig fits;
  EXPECT_EQ(parse_scenario("decoder count=5120\ncamera count=5120\nrecorder count=5120\ndecoder count=5120\n",
                           fits),
            "");
  // Exactly 4 × 5120 devices are accepted, so kMaxDevices itself is allowed.
  EXPECT_EQ(fits.devices.size(), kMaxDevices);
}

TEST(SimScenario, DemoHasEveryFamilyAndGeneratedAddressesAvoidNetworkAndBroadcast) {
  SimConfig cfg;
  add_demo_devices(cfg);
  complete_devices(cfg);
  std::map<Family, int> per_family;
  for (const auto& d : cfg.devices) ++per_family[d.family];
  // The demo set must hold at least 20 devices of each of the three families and at least one
  // ONVIF device.
  for (Family f : {Family::Decoder, Family::Recorder, Family::Camera}) EXPECT_GE(per_family[f], 20);
  EXPECT_GE(per_family[Family::Onvif], 1);

  // Each index, including the neighbouring pairs 249/250 and 62499/62500, must give a 127.x
  // address whose last byte is neither 0 nor 255.
  for (int n : {0, 249, 250, 62499, 62500, 5119}) {
    std::uint32_t a = generated_address(n);
    EXPECT_EQ(a >> 24, 127u) << n;
    EXPECT_NE(a & 0xFF, 0u) << n;
    EXPECT_NE(a & 0xFF, 255u) << n;
  }
  EXPECT_NE(generated_address(249), generated_address(250));
}
