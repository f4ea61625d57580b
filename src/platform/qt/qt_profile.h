// The application profile in QSettings: one value per "section/entry".
#pragma once

#include <QSettings>
#include <memory>

#include "platform/profile.h"

namespace vla::platform::qt {

class QtProfile final : public IProfile {
 public:
  // The user's profile of this program.
  QtProfile();
  // A profile kept in the given INI file (tests pass a temporary file).
  explicit QtProfile(const QString& ini_file);

  std::optional<std::vector<unsigned char>> GetProfileBinary(std::u16string_view section,
                                                             std::u16string_view entry) override;
  bool WriteProfileBinary(std::u16string_view section, std::u16string_view entry,
                          const std::vector<unsigned char>& value) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vla::platform::qt
