// An upgrade's session against a device whose every byte is the fuzzer's: the acceptance, progress
// and result frames of any shape and order, heartbeat acknowledgements anywhere, the stream cut
// anywhere. The upgrade must end, report progress that only rises (0..99), and be a success only
// when the device said so.
#include <memory>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "session_pair.h"
#include "vla/netio/upgrade.h"
#include "vla/wire/image.h"

using namespace vla;

namespace {

// A small, valid image in memory (header and payload), opened as the libraries open a file.
std::unique_ptr<netio::ImageFile> g_image;
std::unique_ptr<fuzz::MemoryFile> g_file;

void MakeImage() {
  std::vector<std::uint8_t> payload(3000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  wire::ImageHeader h;
  h.version = "V1.2.3";
  h.payload_length = payload.size();
  h.sha256 = wire::sha256(payload);
  auto header = wire::encode_image_header(h);
  std::vector<std::uint8_t> bytes(header->begin(), header->end());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  g_file = std::make_unique<fuzz::MemoryFile>();
  g_file->write(bytes.data(), bytes.size());
  netio::ImageFileError error{};
  auto image = netio::open_image(g_file->path().c_str(), &error);
  if (!image) std::abort();
  g_image = std::make_unique<netio::ImageFile>(std::move(*image));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeImage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DeviceStream device(data, size);
  if (device.session() == nullptr) return 0;
  netio::Session& session = *device.session();
  const netio::UpgradeOutcome begun = netio::begin_upgrade(session, *g_image);
  if (begun.status != netio::UpgradeStatus::Ok) {
    VLA_FUZZ_REQUIRE(begun.status == netio::UpgradeStatus::Refused ||
                     begun.status == netio::UpgradeStatus::NetworkFailure);
    return 0;
  }
  int last = -1;
  const netio::UpgradeOutcome done = netio::stream_upgrade(
      session, *g_image,
      [&](int percent) {
        VLA_FUZZ_REQUIRE(percent > last && percent <= 99);
        last = percent;
      },
      nullptr);
  if (done.status == netio::UpgradeStatus::Ok) VLA_FUZZ_REQUIRE(done.code == 0);
  if (done.status == netio::UpgradeStatus::Failed) VLA_FUZZ_REQUIRE(done.code != 0);
  VLA_FUZZ_REQUIRE(done.status != netio::UpgradeStatus::Cancelled);
  return 0;
}
