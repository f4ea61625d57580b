// Timeouts and limits of the wire protocols (docs/protocol.md, "Timeouts and limits at a glance").
#pragma once

#include <cstddef>
#include <cstdint>

namespace vla::wire {

inline constexpr int kProbeCount = 3;
inline constexpr int kProbeSpacingMs = 60;
// A device answers each probe within this time. The search listens for it after the last probe, plus
// the way there and back and the time the searching host takes to read the reply; after that it
// ends as soon as no new device has been heard for the quiet time (docs/protocol.md 2.6).
inline constexpr int kDeviceReplyDelayMaxMs = 500;
inline constexpr int kReplyTransitMarginMs = 50;
inline constexpr int kReplyWindowMs = kDeviceReplyDelayMaxMs + kReplyTransitMarginMs;
inline constexpr int kSearchQuietMs = 50;
inline constexpr int kDecoderSearchDeadlineMs = 3000;
inline constexpr int kCameraSearchMinMs = 700;
inline constexpr int kCameraSearchMaxMs = 60000;
// Devices one source address may bring into one search: a device answers from its own address, so
// more than a few from one address is a host that makes them up.
inline constexpr int kMaxDevicesPerSource = 8;

inline constexpr int kSettingSends = 3;
inline constexpr int kSettingSpacingMs = 200;
inline constexpr int kSettingWaitMs = 2000;
inline constexpr int kSettingRateLimitCount = 10;
inline constexpr int kSettingRateLimitWindowMs = 10000;
inline constexpr int kSettingDuplicateWindowMs = 10000;

inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kLoginReplyTimeoutMs = 5000;
inline constexpr int kFailedLoginStepMs = 100;
inline constexpr int kFailedLoginDelayMaxMs = 2000;
inline constexpr int kLockAfterFailures = 5;
inline constexpr int kLockDurationMs = 5000;
inline constexpr int kIdleSessionMs = 60000;
inline constexpr int kUpgradeAcceptTimeoutMs = 5000;
inline constexpr int kUpgradeStallMs = 10000;
// The slowest average rate an upgrade is waited for (with twice the stall bound on top).
inline constexpr std::uint64_t kUpgradeFloorBytesPerSecond = 64 * 1024;
inline constexpr int kLogoutAckMs = 1000;
inline constexpr int kKornetDefaultTimeoutMs = 5000;
inline constexpr int kKornetMinTimeoutMs = 100;

inline constexpr std::size_t kMaxUserName = 64;
inline constexpr std::size_t kMaxChunk = 262144;
inline constexpr std::size_t kMaxServiceInfo = 512;
inline constexpr std::size_t kMaxControlParam = 1024;
inline constexpr std::size_t kDatagramBufferSize = 2048;

// Result codes of sessions (Challenge, LoginResult, UpgradeAccept, UpgradeResult, RebootAck).
enum class Result : std::uint16_t {
  Ok = 0,
  BadCredentials = 1,
  Locked = 2,
  UnsupportedService = 3,
  NotLoggedIn = 4,
  BadRequest = 5,
  Busy = 9,
  WrongFamily = 10,
  BadHeader = 11,
  TooLarge = 12,
  Refused = 13,
  HashMismatch = 14,
  LengthMismatch = 15,
  UpgradeBusy = 16,
  WrongModel = 17,
  WriteFailed = 18,
};

// Results of a setting acknowledgement.
enum class SettingResult : std::uint16_t { Done = 0, BadRequest = 1, RateLimited = 2 };

// Last-error values of camera network replies.
inline constexpr std::uint32_t kKnErrBadRequest = 0x80000001u;
inline constexpr std::uint32_t kKnErrNotSupported = 0x80000002u;

}  // namespace vla::wire
