// The application profile: small binary values by section and entry.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vla::platform {

class IProfile {
 public:
  virtual ~IProfile() = default;
  // The stored value, or nothing when the entry does not exist.
  virtual std::optional<std::vector<unsigned char>> GetProfileBinary(std::u16string_view section,
                                                                     std::u16string_view entry) = 0;
  virtual bool WriteProfileBinary(std::u16string_view section, std::u16string_view entry,
                                  const std::vector<unsigned char>& value) = 0;
};

}  // namespace vla::platform
