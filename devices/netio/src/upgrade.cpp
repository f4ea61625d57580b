#include "vla/netio/upgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

UpgradeOutcome begin_upgrade(Session& session, const ImageFile& image) {
  UpgradeOutcome out;
  auto frame = wire::encode_frame(wire::FrameType::UpgradeBegin, image.raw_header);
  const Deadline deadline(Millis(wire::kUpgradeAcceptTimeoutMs));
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

enum class FrameVerdict { Continue, Done, Broken };

// Handles one frame from the device during an upgrade.
FrameVerdict handle_upgrade_frame(const Frame& frame, int& last_percent, const UpgradeProgressFn& progress,
                                  UpgradeOutcome& out) {
  switch (frame.type) {
    case wire::FrameType::HeartbeatAck:
      return FrameVerdict::Continue;
    case wire::FrameType::UpgradeProgress: {
      auto p = wire::decode_upgrade_progress(frame.payload);
      if (!p || p->percent > 100) return FrameVerdict::Broken;
      int percent = p->percent > 99 ? 99 : p->percent;  // 100 is only said by a result of 0
      if (percent != last_percent) {
        last_percent = percent;
        if (progress) progress(percent);
      }
      return FrameVerdict::Continue;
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

}  // namespace

UpgradeOutcome stream_upgrade(Session& session, const ImageFile& image, const UpgradeProgressFn& progress,
                              const std::atomic<bool>* cancel) {
  UpgradeOutcome out;
  const Millis stall = upgrade_stall_limit();
  const std::uint64_t length = image.header.payload_length;
  std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(length, wire::kMaxChunk));
  int last_percent = -1;
  std::uint64_t sent = 0;

  auto drain_incoming = [&]() -> FrameVerdict {
    while (auto f = session.poll_frame()) {
      auto v = handle_upgrade_frame(*f, last_percent, progress, out);
      if (v != FrameVerdict::Continue) return v;
    }
    return session.broken() ? FrameVerdict::Broken : FrameVerdict::Continue;
  };

  while (sent < length) {
    if (cancel != nullptr && cancel->load()) {
      session.mark_broken();
      out.status = UpgradeStatus::Cancelled;
      return out;
    }
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - sent, chunk.size()));
    ssize_t n =
        ::pread(image.fd.get(), chunk.data(), want, static_cast<off_t>(wire::kImageHeaderSize + sent));
    if (n <= 0) {  // the file changed under us
      session.mark_broken();
      out.status = UpgradeStatus::Failed;
      return out;
    }
    auto size = static_cast<std::size_t>(n);
    auto header = wire::encode_frame_header(wire::FrameType::UpgradeData, static_cast<std::uint32_t>(size));
    wire::ByteView parts[2] = {wire::ByteView(header), wire::ByteView(chunk.data(), size)};
    if (!session.send_parts(parts, stall, cancel)) {
      // The device may have said why before it closed (e.g. too much data).
      auto v = drain_incoming();
      if (v == FrameVerdict::Done) return out;
      out = UpgradeOutcome{};
      if (cancel != nullptr && cancel->load()) out.status = UpgradeStatus::Cancelled;
      return out;
    }
    sent += size;
    auto v = drain_incoming();
    if (v == FrameVerdict::Done) {
      if (out.status != UpgradeStatus::Ok) session.mark_broken();
      return out;
    }
    if (v == FrameVerdict::Broken) {
      session.mark_broken();
      return UpgradeOutcome{};
    }
  }

  // Everything sent: wait for the result; each progress frame restarts the stall clock.
  Clock::time_point last_progress = Clock::now();
  while (true) {
    if (cancel != nullptr && cancel->load()) {
      session.mark_broken();
      out.status = UpgradeStatus::Cancelled;
      return out;
    }
    auto limit = last_progress + stall;
    if (Clock::now() >= limit) {
      session.mark_broken();
      return UpgradeOutcome{};
    }
    Deadline step(std::min<Clock::time_point>(limit, Clock::now() + Millis(100)));
    auto f = session.receive(step);
    if (!f) {
      if (session.broken()) return UpgradeOutcome{};
      continue;
    }
    last_progress = Clock::now();
    auto v = handle_upgrade_frame(*f, last_percent, progress, out);
    if (v == FrameVerdict::Done) {
      if (out.status != UpgradeStatus::Ok) session.mark_broken();
      return out;
    }
    if (v == FrameVerdict::Broken) {
      session.mark_broken();
      return UpgradeOutcome{};
    }
  }
}

}  // namespace vla::netio
