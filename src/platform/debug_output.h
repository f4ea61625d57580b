// The platform's debug output: one line on stderr, only when VLA_DEBUG is set (to anything but "0").
#pragma once

#include <string_view>

namespace vla::platform {

bool DebugOutputEnabled();
// Writes `line` and a line end as one write, so lines from several threads do not interleave.
void DebugOutput(std::string_view line);

}  // namespace vla::platform
