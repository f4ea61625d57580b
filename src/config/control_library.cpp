/*
 * Searches a folder's control libraries for one whose entry point reports a given class id,
 * loading each with dlopen and keeping only the first match loaded. Matches are cached per folder
 * and upper-cased class id, and one mutex serialises every lookup, scan included, so the returned
 * interface stays valid for later calls.
 */
#include "config/control_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace vla::config {
namespace {

// Guards g_found and the whole scan, including dlopen and the entry calls.
std::mutex g_mutex;
// (folder, class id in upper case) -> the interface of the library that was kept.
std::map<std::pair<std::string, std::string>, const VlaControlApi*> g_found;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Keeps regular files that start with the prefix and end in ".so", with at least one character
// between the two. Sorting makes the first match in name order win. A directory read error ends
// the list early rather than failing.
std::vector<std::filesystem::path> ControlFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string_view prefix = VLA_CONTROL_FILE_PREFIX;
    if (name.size() > prefix.size() + 3 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 3, 3, ".so") == 0 && it->is_regular_file(ec)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool SameClassId(std::string_view a, std::string_view b) {
  return Upper(a) == Upper(b);
}

const VlaControlApi* FindControl(const std::string& folder, std::string_view class_id, std::string* error) {
  std::lock_guard lock(g_mutex);
  const auto key = std::make_pair(folder, Upper(class_id));
  // Only successes are cached, so a miss rescans the folder on every call.
  if (auto it = g_found.find(key); it != g_found.end()) return it->second;

  std::string reasons;
  for (const auto& file : ControlFiles(folder)) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      reasons += "; " + file.filename().string() + ": " + (why != nullptr ? why : "cannot be loaded");
      continue;
    }
    auto entry = reinterpret_cast<PFN_VlaControlEntry>(::dlsym(handle, VLA_CONTROL_ENTRY_NAME));
    const VlaControlApi* api = entry != nullptr ? entry() : nullptr;
    // A library is accepted only when all four function pointers are non-null along with the
    // matching version and class id.
    if (api != nullptr && api->abi_version == VLA_CONTROL_ABI_VERSION && api->class_id != nullptr &&
        SameClassId(api->class_id, class_id) && api->create != nullptr && api->widget != nullptr &&
        api->invoke != nullptr && api->destroy != nullptr) {
      g_found.emplace(key, api);
      return api;  // kept loaded
    }
    ::dlclose(handle);
  }
  if (error != nullptr)
    *error = "no control library with class id " + std::string(class_id) + " in " + folder + reasons;
  return nullptr;
}

}  // namespace vla::config
