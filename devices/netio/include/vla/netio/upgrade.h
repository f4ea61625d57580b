// Firmware image files and the upgrade exchange (UpgradeBegin, data, progress, result).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vla/netio/session.h"
#include "vla/wire/image.h"

namespace vla::netio {

enum class ImageFileError { None, NotFound, Unreadable, BadImage };

// An opened image file whose header decoded and whose size is 128 + payload length.
struct ImageFile {
  Fd fd;
  wire::ImageHeader header;
  std::array<std::uint8_t, wire::kImageHeaderSize> raw_header{};
};

std::optional<ImageFile> open_image(const char* path, ImageFileError* error);

enum class UpgradeStatus {
  Ok,              // UpgradeResult 0
  Refused,         // UpgradeAccept with a refusal code
  Failed,          // UpgradeResult other than 0, or the file could not be read
  NetworkFailure,  // connection lost, malformed frame, timeout
  Cancelled,       // the caller asked to stop
};

struct UpgradeOutcome {
  UpgradeStatus status = UpgradeStatus::NetworkFailure;
  std::uint16_t code = 0;  // the device's refusal or result code
  std::string version;     // the version the device runs after the result
};

// How long an upgrade may go without progress: the protocol's 10 s, or VLA_UPGRADE_STALL_MS
// (100..60000) where a test or demo sets it. Progress is a byte written while data flows, and after
// the last byte a new, higher percentage from the device; nothing else restarts this clock.
Millis upgrade_stall_limit();

// The longest a whole upgrade may stream, from acceptance to result, whatever the device sends:
// twice the stall limit, plus the image at the slowest rate we wait for (kUpgradeFloorBytesPerSecond).
Millis upgrade_overall_limit(std::uint64_t payload_length, Millis stall);

// Sends UpgradeBegin with the image header and waits for UpgradeAccept. Ok means accepted.
UpgradeOutcome begin_upgrade(Session& session, const ImageFile& image);

// Streams the payload, reports each new percent (0..99) and waits for the result. The session
// is broken afterwards unless the outcome is Ok (the device closes it after the result anyway).
using UpgradeProgressFn = std::function<void(int percent)>;
UpgradeOutcome stream_upgrade(Session& session, const ImageFile& image, const UpgradeProgressFn& progress,
                              const std::atomic<bool>* cancel);

}  // namespace vla::netio
