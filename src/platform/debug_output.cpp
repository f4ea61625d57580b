/*
 * Writes a debug line to standard error, only while VLA_DEBUG is set to something other than an
 * empty text or "0".
 */
#include "debug_output.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vla::platform {

bool DebugOutputEnabled() {
  const char* value = std::getenv("VLA_DEBUG");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

void DebugOutput(std::string_view line) {
  if (!DebugOutputEnabled()) return;
  std::string out(line);
  out += '\n';
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    // Partial writes continue from where they stopped; an error drops the rest silently.
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace vla::platform
