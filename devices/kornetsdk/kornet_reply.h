// What a camera network reply gives the caller: the rules by which the library copies a reply into
// the caller's buffers. A reply comes from the device, so nothing in it may make the library write
// past a buffer or tell the caller of entries that are not there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "vla/wire/frame.h"

namespace vla::kornet {

// Bytes of one list entry of a list type (docs/protocol.md 3.10): type 7 entries are 32 bytes, the
// others 4.
inline std::uint32_t list_entry_size(std::uint32_t list_type) {
  return list_type == 7 ? 32u : 4u;
}

enum class ReplyCopy {
  Copied,
  BufferTooSmall,  // a list with more entries than the caller's buffer holds
  Inconsistent,    // a list reply that claims more entries than it carries
};

// Copies at most `size` bytes of a get reply into buffer (which holds `size` bytes) and reports how
// many in *returned. For a list (entry_size given) *count is the reply's entry count, and every
// counted entry must be in the caller's buffer: otherwise nothing is copied or reported, since a
// caller would read entries that are not there.
inline ReplyCopy copy_get_reply(const wire::KnReply& reply, void* buffer, std::uint32_t size,
                                std::uint32_t* returned, std::uint32_t* count,
                                std::optional<std::uint32_t> entry_size = std::nullopt) {
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(reply.data.size(), size));
  if (entry_size) {
    const std::uint64_t listed = static_cast<std::uint64_t>(reply.count) * *entry_size;
    if (listed > reply.data.size()) return ReplyCopy::Inconsistent;
    if (listed > size) return ReplyCopy::BufferTooSmall;
  }
  if (n > 0) std::memcpy(buffer, reply.data.data(), n);
  if (returned != nullptr) *returned = n;
  if (count != nullptr) *count = reply.count;
  return ReplyCopy::Copied;
}

// Copies the reply's parameter bytes back into a control's fixed-size parameter block (at most
// `size` bytes; param may be null when size is 0).
inline void copy_control_reply(const wire::KnReply& reply, void* param, std::uint32_t size) {
  const auto n = std::min<std::size_t>(reply.data.size(), size);
  if (param != nullptr && n > 0) std::memcpy(param, reply.data.data(), n);
}

}  // namespace vla::kornet
