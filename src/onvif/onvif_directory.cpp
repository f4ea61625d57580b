/*
 * Looks up the devices the last search listed by their exact address text, and brings MAC texts to
 * one form so that entries from two searches can be compared.
 */
#include "onvif/onvif_directory.h"

#include <cctype>

namespace vla::onvif_app {

const OnvifDevice* OnvifDirectory::Find(std::string_view ip) const {
  for (const OnvifDevice& d : devices_)
    if (d.ip == ip) return &d;
  return nullptr;
}

std::string NormalMac(std::string_view mac) {
  std::string hex;
  for (char c : mac)
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  // Example: "aa-bb-cc-dd-ee-ff" gives twelve hex digits and becomes "AA:BB:CC:DD:EE:FF"; "abc"
  // has only three, so it comes back trimmed of blanks with its case unchanged.
  const bool separated_only = hex.size() == 12;
  if (!separated_only) {
    const auto begin = mac.find_first_not_of(" \t");
    const auto end = mac.find_last_not_of(" \t");
    return begin == std::string_view::npos ? std::string() : std::string(mac.substr(begin, end - begin + 1));
  }
  std::string out;
  for (std::size_t i = 0; i < 12; i += 2) {
    if (!out.empty()) out.push_back(':');
    out += hex.substr(i, 2);
  }
  return out;
}

}  // namespace vla::onvif_app
