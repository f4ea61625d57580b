// korupsesdk against the simulator: camera search, background upgrade, reboot, error texts.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_e2e.h"
#include "korupsesdk.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {
namespace {

// Runs one search and copies the result into whole KorDeviceInfo records. The byte count starts at
// -1 so a call that never writes it is noticed. It must be a multiple of the record size, and the
// count divided by that size sets how many records are copied.
std::vector<KorDeviceInfo> kor_search(int buffer_size = 32800, int deadline = 4000) {
  std::vector<unsigned char> buffer(static_cast<std::size_t>(buffer_size));
  int bytes = -1;
  EXPECT_EQ(KorSearchDevice(buffer.data(), buffer_size, &bytes, deadline, 0), KOR_OK);
  EXPECT_EQ(bytes % static_cast<int>(sizeof(KorDeviceInfo)), 0) << "whole records only";
  std::vector<KorDeviceInfo> out(static_cast<std::size_t>(bytes) / sizeof(KorDeviceInfo));
  if (!out.empty()) std::memcpy(out.data(), buffer.data(), out.size() * sizeof(KorDeviceInfo));
  return out;
}

// The scenario holds two cameras and a decoder, and only the two cameras may be found. Both report
// the simulator's data port, and the first camera's web port, MAC and type must come through
// exactly as the scenario gives them.
TEST(KorUpSdkSearch, FindsOnlyCameraLibraryDevicesAsWholeRecords) {
  SimulatedLan lan(
      "set reply_delay_max=100\n"
      "camera ip=127.30.0.1 mac=00:11:22:33:66:01 type=AHD web_port=8080\n"
      "camera ip=127.30.0.2 mac=00:11:22:33:66:02 type=IPC-K\n"
      "decoder ip=127.30.0.3\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto found = kor_search();
  ASSERT_EQ(found.size(), 2u);
  for (const auto& info : found) {
    std::string ip = wire::field_text(info.ip);
    EXPECT_TRUE(ip == "127.30.0.1" || ip == "127.30.0.2") << ip;
    EXPECT_EQ(info.data_port, lan.data_port());
    if (ip == "127.30.0.1") {
      EXPECT_EQ(info.web_port, 8080);
      EXPECT_EQ(wire::field_text(info.mac), "00:11:22:33:66:01");
      EXPECT_EQ(wire::field_text(info.dev_type), "AHD");
    }
  }
}

// Four cameras answer, but a buffer of one record plus 100 bytes holds only one whole record. A
// 10-byte buffer succeeds with 0 bytes, and a null buffer is an invalid argument.
TEST(KorUpSdkSearch, ABufferForOneRecordGetsOneWholeRecord) {
  SimulatedLan lan("set reply_delay_max=50\ncamera count=4 ip=127.31.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  EXPECT_EQ(kor_search(static_cast<int>(sizeof(KorDeviceInfo)) + 100).size(), 1u);
  int bytes = -1;
  char small[10];
  EXPECT_EQ(KorSearchDevice(small, sizeof small, &bytes, 4000, 0), KOR_OK);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(KorSearchDevice(nullptr, 100, &bytes, 4000, 0), KOR_ERR_INVALID_ARGUMENT);
}

// Reports of one upgrade, as the library's thread delivers them.
struct Reports {
  // The library's thread writes these fields while the test thread reads them. That is why the
  // error and the count of zero totals are atomic.
  ProgressLog progress;  // current values (-1 on success)
  std::atomic<int> error{0};
  std::atomic<int> totals_zero{0};
  // Waits until either an error has been reported or the last progress value is the -1 that marks
  // success.
  bool final_seen(std::chrono::milliseconds timeout) {
    return progress.wait_until(
        [&](const std::vector<int>& v) { return error != 0 || (!v.empty() && v.back() == -1); }, timeout);
  }
};

// The status callback. Its context must be a Reports. It keeps the most recent non-zero error,
// counts reports whose total is 0, and logs every current value.
void on_status(int total, int current, int error, void* context) {
  auto* r = static_cast<Reports*>(context);
  if (total == 0) ++r->totals_zero;
  if (error != 0) r->error = error;
  r->progress.add(current);
}

TEST(KorUpSdkUpgrade, ReportsProgressThenFinishesAndTheDeviceRunsTheNewVersion) {
  SimulatedLan lan("set reply_delay_max=50 reboot_ms=200\ncamera ip=127.32.0.1 version=K1.0\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  // A 2 MiB camera image at version K2.0 goes to a device running K1.0.
  auto image = write_image(lan.dir, "cam.img", {wire::ImageFamily::CameraLibrary, "K2.0", 2 * 1024 * 1024});
  Reports r;
  ASSERT_EQ(KorUpdateBios("127.32.0.1", image.c_str(), on_status, &r), KOR_OK);
  ASSERT_TRUE(r.final_seen(30s));
  EXPECT_EQ(r.error.load(), 0);
  auto v = r.progress.values();
  ASSERT_GE(v.size(), 2u);
  // The trailing -1 is removed, and the remaining values must rise steadily within 0–100. The
  // simulator must then log a reboot and a result of 0 with version K2.0.
  v.pop_back();
  EXPECT_TRUE(non_decreasing(v));
  for (int p : v) EXPECT_TRUE(p >= 0 && p <= 100) << p;
  EXPECT_EQ(r.totals_zero.load(), 0);
  ASSERT_TRUE(lan.wait("reboot ip=127.32.0.1"));
  ASSERT_TRUE(lan.wait("upgrade-result ip=127.32.0.1 result=0 version=K2.0"));
}

// A second upgrade to a device that is already upgrading is still accepted by KorUpdateBios. Its
// refusal arrives as KOR_ERR_BUSY through its callback. The second device's upgrade, started
// meanwhile, must finish without error, as must the first.
TEST(KorUpSdkUpgrade, ADeviceTakesOneUpgradeAtATimeAndOthersRunAlongside) {
  SimulatedLan lan(
      "set reboot_ms=200\ncamera ip=127.36.0.1 slow=2000000\ncamera ip=127.36.0.2 slow=2000000\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "cam.img", {wire::ImageFamily::CameraLibrary, "K5.0", 1024 * 1024});
  Reports first, second, other;
  ASSERT_EQ(KorUpdateBios("127.36.0.1", image.c_str(), on_status, &first), KOR_OK);
  // The wait makes sure the first transfer has really begun before the second request goes to the
  // same device.
  ASSERT_TRUE(lan.wait("upgrade-begin ip=127.36.0.1", 10s));
  ASSERT_EQ(KorUpdateBios("127.36.0.1", image.c_str(), on_status, &second), KOR_OK);
  ASSERT_EQ(KorUpdateBios("127.36.0.2", image.c_str(), on_status, &other), KOR_OK);
  ASSERT_TRUE(second.final_seen(30s));
  EXPECT_EQ(second.error.load(), KOR_ERR_BUSY);
  ASSERT_TRUE(first.final_seen(30s));
  ASSERT_TRUE(other.final_seen(30s));
  EXPECT_EQ(first.error.load(), 0);
  EXPECT_EQ(other.error.load(), 0);
}

TEST(KorUpSdkUpgrade, RebootAsksTheDeviceAndAnAbsentDeviceIsReported) {
  SimulatedLan lan("camera ip=127.33.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  EXPECT_EQ(KorRebootDevice("127.33.0.1"), KOR_OK);
  EXPECT_TRUE(lan.wait("reboot ip=127.33.0.1"));
  // An address nobody plays fails, and text that cannot be parsed as an address is an invalid
  // argument.
  EXPECT_NE(KorRebootDevice("127.33.0.99"), KOR_OK);
  EXPECT_EQ(KorRebootDevice("not an address"), KOR_ERR_INVALID_ARGUMENT);
}

struct RefusalCase {
  const char* name;
  int expected;
};

// Lets gtest print a case by its name.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class KorUpSdkRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Refused at once, before any device is contacted, and the callback is never called.
TEST_P(KorUpSdkRefusals, RefusesTheFileAtOnce) {
  const auto& c = GetParam();
  ScratchDir dir;
  std::string path;
  std::string name = c.name;
  if (name == "missing") path = dir.file("nothing.img");
  if (name == "directory") {
    path = dir.file("folder");
    ::mkdir(path.c_str(), 0700);
  }
  if (name == "not_an_image") path = dir.write("readme.txt", std::string(4096, 'x'));
  if (name == "empty") path = dir.write("empty.img", "");
  if (name == "decoder_image")
    path = write_image(dir, "dec.img", {wire::ImageFamily::DecoderCamera, "V1", 4096});
  if (name == "truncated") {
    path = write_image(dir, "cut.img", {wire::ImageFamily::CameraLibrary, "V1", 4096});
    ::truncate(path.c_str(), 2000);
  }
  Reports r;
  const char* ip = name == "bad_ip" ? "127.0.0" : "127.34.0.1";
  if (name == "bad_ip") path = write_image(dir, "ok.img", {wire::ImageFamily::CameraLibrary, "V1", 4096});
  EXPECT_EQ(KorUpdateBios(ip, path.c_str(), on_status, &r), c.expected);
  EXPECT_TRUE(r.progress.values().empty());
}

// The test name suffix is the case name.
INSTANTIATE_TEST_SUITE_P(Files, KorUpSdkRefusals,
                         ::testing::Values(RefusalCase{"missing", KOR_ERR_FILE_NOT_FOUND},
                                           RefusalCase{"directory", KOR_ERR_FILE_UNREADABLE},
                                           RefusalCase{"not_an_image", KOR_ERR_INVALID_FILE_TYPE},
                                           RefusalCase{"empty", KOR_ERR_INVALID_FILE_TYPE},
                                           RefusalCase{"decoder_image", KOR_ERR_INVALID_FILE_TYPE},
                                           RefusalCase{"truncated", KOR_ERR_INVALID_FILE_TYPE},
                                           RefusalCase{"bad_ip", KOR_ERR_INVALID_ARGUMENT}),
                         [](const auto& p) { return std::string(p.param.name); });

struct DeviceFaultCase {
  const char* name;
  const char* device;  // scenario line for 127.35.0.1
  int expected_error;
};

void PrintTo(const DeviceFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class KorUpSdkDeviceFaults : public ::testing::TestWithParam<DeviceFaultCase> {};

TEST_P(KorUpSdkDeviceFaults, FinalReportCarriesTheError) {
  // VLA_UPGRADE_STALL_MS is set to 800 while the scenario stalls for 5000 ms. The stalled case
  // must still end with KOR_ERR_NETWORK within the 30 s wait.
  ScopedEnv stall("VLA_UPGRADE_STALL_MS", "800");
  SimulatedLan lan(std::string("set stall_ms=5000\n") + GetParam().device);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "cam.img", {wire::ImageFamily::CameraLibrary, "K3.0", 8 * 1024 * 1024});
  Reports r;
  ASSERT_EQ(KorUpdateBios("127.35.0.1", image.c_str(), on_status, &r), KOR_OK);
  ASSERT_TRUE(r.final_seen(30s));
  EXPECT_EQ(r.error.load(), GetParam().expected_error);
  auto v = r.progress.values();
  // After a failure the final report carries the error, and no success marker may follow it.
  EXPECT_EQ(std::count(v.begin(), v.end(), -1), 0) << "no success report after a failure";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KorUpSdkDeviceFaults,
    ::testing::Values(DeviceFaultCase{"refused", "camera ip=127.35.0.1 fault=refuse-upgrade\n",
                                      KOR_ERR_REFUSED},
                      DeviceFaultCase{"dropped", "camera ip=127.35.0.1 drop_at=40\n", KOR_ERR_NETWORK},
                      DeviceFaultCase{"stalled", "camera ip=127.35.0.1 stall_at=10\n", KOR_ERR_NETWORK},
                      // Nobody plays 127.35.0.1: the connection ends before the device says anything.
                      DeviceFaultCase{"absent", "camera ip=127.35.0.2\n", KOR_ERR_NETWORK}),
    [](const auto& p) { return std::string(p.param.name); });

struct ErrorTextCase {
  int code;
  const char* text;
};

TEST(KorUpSdkErrors, DescribesEveryCodeAndCutsToTheBuffer) {
  // Every known code has its own text, and any code outside the set, such as 12345 or -1, gets
  // "Unknown error".
  const ErrorTextCase cases[] = {
      {KOR_OK, "Success"},
      {KOR_ERR_INVALID_ARGUMENT, "Invalid argument"},
      {KOR_ERR_FILE_NOT_FOUND, "Upgrade file not found"},
      {KOR_ERR_FILE_UNREADABLE, "Upgrade file cannot be read"},
      {KOR_ERR_INVALID_FILE_TYPE, "Upgrade file is not a valid image for this device"},
      {KOR_ERR_NETWORK, "Network failure"},
      {KOR_ERR_TIMEOUT, "The device did not answer in time"},
      {KOR_ERR_REFUSED, "The device refused the request"},
      {KOR_ERR_DEVICE_NOT_FOUND, "Device not found"},
      {KOR_ERR_BUSY, "The device is busy"},
      {KOR_ERR_VERIFY_FAILED, "Firmware verification failed"},
      {KOR_ERR_INTERNAL, "Internal error"},
      {12345, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const auto& c : cases) {
    char buffer[1024];
    EXPECT_EQ(KorGetErrorInfo(c.code, buffer, sizeof buffer), KOR_OK);
    EXPECT_STREQ(buffer, c.text) << c.code;
  }
  // The buffer is filled with 'Z' first, so a missing terminator would show. "Network failure" is
  // cut to 7 characters plus the terminator, which gives "Network".
  char small[8];
  std::memset(small, 'Z', sizeof small);
  EXPECT_EQ(KorGetErrorInfo(KOR_ERR_NETWORK, small, sizeof small), KOR_OK);
  EXPECT_STREQ(small, "Network");
  // A null buffer or a size of 0 is refused as an invalid argument.
  EXPECT_EQ(KorGetErrorInfo(KOR_OK, nullptr, 10), KOR_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(KorGetErrorInfo(KOR_OK, small, 0), KOR_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace vla::e2e
