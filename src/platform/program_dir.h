// The folder the program was started from, where it finds lang.ini and its language files.
#pragma once

#include <string>

namespace vla::platform {

// The directory of /proc/self/exe, ending with '/'. Empty when it cannot be read.
std::string ProgramDirectory();

// The directory part of a path: everything up to and including its last '/', or "" without one.
std::string DirectoryOf(const std::string& path);

}  // namespace vla::platform
