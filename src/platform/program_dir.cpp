/*
 * Finds the program's executable through the /proc/self/exe link and keeps its directory. For
 * example, DirectoryOf("/opt/vla/bin") gives "/opt/vla/".
 */
#include "program_dir.h"

#include <unistd.h>

#include <array>

namespace vla::platform {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string ProgramDirectory() {
  std::array<char, 4096> buffer{};
  // readlink does not add a terminator, so the string length is taken from n.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return DirectoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace vla::platform
