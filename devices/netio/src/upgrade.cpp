#include "vla/netio/upgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vla/wire/protocol.h"

namespace vla::netio {

std::optional<ImageFile> open_image(const char* path, ImageFileError* error) {
  auto fail = [&](ImageFileError e) -> std::optional<ImageFile> {
    if (error != nullptr) *error = e;
    return std::nullopt;
  };
  if (path == nullptr || *path == '\0') return fail(ImageFileError::NotFound);
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return fail(errno == ENOENT || errno == ENOTDIR ? ImageFileError::NotFound : ImageFileError::Unreadable);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(ImageFileError::Unreadable);
  if (!S_ISREG(st.st_mode))
    return fail(S_ISDIR(st.st_mode) ? ImageFileError::Unreadable : ImageFileError::BadImage);
  ImageFile image;
  ssize_t n = ::pread(fd.get(), image.raw_header.data(), image.raw_header.size(), 0);
  if (n < 0) return fail(ImageFileError::Unreadable);
  if (static_cast<std::size_t>(n) < image.raw_header.size()) return fail(ImageFileError::BadImage);
  auto header = wire::decode_image_header(image.raw_header);
  if (!header) return fail(ImageFileError::BadImage);
  if (static_cast<std::uint64_t>(st.st_size) != wire::kImageHeaderSize + header->payload_length)
    return fail(ImageFileError::BadImage);
  image.header = std::move(*header);
  image.fd = std::move(fd);
  if (error != nullptr) *error = ImageFileError::None;
  return image;
}

Millis upgrade_stall_limit() {
  return env_millis("VLA_UPGRADE_STALL_MS", Millis(wire::kUpgradeStallMs), Millis(100), Millis(60000));
}

Millis upgrade_overall_limit(std::uint64_t payload_length, Millis stall) {
  // At most 256 MiB at 64 KiB/s: 4096 s, far from any overflow.
  const auto transfer_ms =
      (payload_length * 1000 + wire::kUpgradeFloorBytesPerSecond - 1) / wire::kUpgradeFloorBytesPerSecond;
  return 2 * stall + Millis(static_cast<Millis::rep>(transfer_ms));
}

UpgradeOutcome begin_upgrade(Session& session, const ImageFile& image) {
  UpgradeOutcome out;
  auto frame = wire::encode_frame(wire::FrameType::UpgradeBegin, image.raw_header);
  const Deadline deadline{Millis(wire::kUpgradeAcceptTimeoutMs)};
  if (!session.send(frame, deadline)) return out;
  while (true) {
    auto reply = session.receive(deadline);
    if (!reply) {
      session.mark_broken();
      return out;
    }
    if (reply->type == wire::FrameType::HeartbeatAck) continue;
    if (reply->type != wire::FrameType::UpgradeAccept) {
      session.mark_broken();
      return out;
    }
    auto result = wire::decode_result_frame(reply->payload);
    if (!result) {
      session.mark_broken();
      return out;
    }
    if (*result != 0) {
      out.status = UpgradeStatus::Refused;
      out.code = *result;
      session.mark_broken();
      return out;
    }
    out.status = UpgradeStatus::Ok;
    return out;
  }
}

namespace {

enum class FrameVerdict { Continue, Advanced, Done, Broken };

// Handles one frame from the device during an upgrade. Advanced: a new, higher percentage.
FrameVerdict handle_upgrade_frame(const Frame& frame, int& last_percent, const UpgradeProgressFn& progress,
                                  UpgradeOutcome& out) {
  switch (frame.type) {
    case wire::FrameType::HeartbeatAck:
      return FrameVerdict::Continue;
    case wire::FrameType::UpgradeProgress: {
      auto p = wire::decode_upgrade_progress(frame.payload);
      if (!p || p->percent > 100) return FrameVerdict::Broken;
      int percent = p->percent > 99 ? 99 : p->percent;  // 100 is only said by a result of 0
      // Only real progress counts: a repeated or lower percentage neither reaches the caller nor
      // keeps the upgrade alive.
      if (percent <= last_percent) return FrameVerdict::Continue;
      last_percent = percent;
      if (progress) progress(percent);
      return FrameVerdict::Advanced;
    }
    case wire::FrameType::UpgradeResult: {
      auto r = wire::decode_upgrade_result(frame.payload);
      if (!r) return FrameVerdict::Broken;
      out.code = r->result;
      out.version = r->version;
      out.status = r->result == 0 ? UpgradeStatus::Ok : UpgradeStatus::Failed;
      return FrameVerdict::Done;
    }
    default:
      return FrameVerdict::Broken;
  }
}

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

}  // namespace

UpgradeOutcome stream_upgrade(Session& session, const ImageFile& image, const UpgradeProgressFn& progress,
                              const std::atomic<bool>* cancel) {
  UpgradeOutcome out;
  const Millis stall = upgrade_stall_limit();
  const std::uint64_t length = image.header.payload_length;
  // Whatever the device sends (or how slowly it reads), the upgrade ends by then.
  const Clock::time_point give_up = Clock::now() + upgrade_overall_limit(length, stall);
  int last_percent = -1;
  std::uint64_t sent = 0;

  auto network_failure = [&] {
    session.mark_broken();
    return UpgradeOutcome{};
  };
  auto cancelled_outcome = [&] {
    session.mark_broken();
    out.status = UpgradeStatus::Cancelled;
    return out;
  };
  // Frames the device sent while we write; a device that floods us is stopped by give_up.
  auto drain_incoming = [&]() -> FrameVerdict {
    while (auto f = session.poll_frame()) {
      auto v = handle_upgrade_frame(*f, last_percent, progress, out);
      if (v == FrameVerdict::Done || v == FrameVerdict::Broken) return v;
      if (Clock::now() >= give_up) return FrameVerdict::Broken;
    }
    return session.broken() ? FrameVerdict::Broken : FrameVerdict::Continue;
  };

  while (sent < length) {
    if (cancelled(cancel)) return cancelled_outcome();
    if (Clock::now() >= give_up) return network_failure();
    // Each frame's bytes go from the file to the socket without passing through this process.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length - sent, wire::kMaxChunk));
    const auto sent_frame =
        session.send_file_frame(wire::FrameType::UpgradeData, image.fd.get(), wire::kImageHeaderSize + sent,
                                size, stall, cancel, give_up);
    if (sent_frame == TcpConnection::FileSend::FileShort) {  // the file changed under us
      out.status = UpgradeStatus::Failed;
      return out;
    }
    if (sent_frame != TcpConnection::FileSend::Ok) {
      // The device may have said why before it closed (e.g. too much data).
      auto v = drain_incoming();
      if (v == FrameVerdict::Done) return out;
      out = UpgradeOutcome{};
      if (cancelled(cancel)) out.status = UpgradeStatus::Cancelled;
      return out;
    }
    sent += size;
    auto v = drain_incoming();
    if (v == FrameVerdict::Done) {
      if (out.status != UpgradeStatus::Ok) session.mark_broken();
      return out;
    }
    if (v == FrameVerdict::Broken) return network_failure();
  }

  // Everything sent: wait for the result. Only a new, higher percentage restarts the stall clock;
  // heartbeat acknowledgements and repeated progress do not, and give_up bounds it all.
  Clock::time_point last_progress = Clock::now();
  while (true) {
    if (cancelled(cancel)) return cancelled_outcome();
    const auto limit = std::min(last_progress + stall, give_up);
    if (Clock::now() >= limit) return network_failure();
    Deadline step(std::min<Clock::time_point>(limit, Clock::now() + Millis(100)));
    auto f = session.receive(step);
    if (!f) {
      if (session.broken()) return UpgradeOutcome{};
      continue;
    }
    auto v = handle_upgrade_frame(*f, last_percent, progress, out);
    if (v == FrameVerdict::Advanced) last_progress = Clock::now();
    if (v == FrameVerdict::Done) {
      if (out.status != UpgradeStatus::Ok) session.mark_broken();
      return out;
    }
    if (v == FrameVerdict::Broken) return network_failure();
  }
}

}  // namespace vla::netio
