/*
 * Stores profile values as byte arrays in a QSettings INI store. The store is either the
 * user-scope file named after the program or a given file. Each value sits under the key
 * "section/entry", so each section becomes an INI group.
 */
#include "platform/qt/qt_profile.h"

#include <QByteArray>

#include "platform/qt/qt_text.h"

namespace vla::platform::qt {
namespace {

QString Key(std::u16string_view section, std::u16string_view entry) {
  return ToQString(section) + QLatin1Char('/') + ToQString(entry);
}

}  // namespace

QtProfile::QtProfile()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("VLAssistant"), QStringLiteral("VLAssistant"))) {}

QtProfile::QtProfile(const QString& ini_file)
    : settings_(std::make_unique<QSettings>(ini_file, QSettings::IniFormat)) {}

std::optional<std::vector<unsigned char>> QtProfile::GetProfileBinary(std::u16string_view section,
                                                                      std::u16string_view entry) {
  const QString key = Key(section, entry);
  // contains() separates a missing entry, which gives nullopt, from an entry stored with no bytes,
  // which gives an empty vector.
  if (!settings_->contains(key)) return std::nullopt;
  const QByteArray bytes = settings_->value(key).toByteArray();
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

bool QtProfile::WriteProfileBinary(std::u16string_view section, std::u16string_view entry,
                                   const std::vector<unsigned char>& value) {
  settings_->setValue(Key(section, entry), QByteArray(reinterpret_cast<const char*>(value.data()),
                                                      static_cast<qsizetype>(value.size())));
  // The store is flushed on every write, so a failed disk write shows in status() and the call
  // returns false.
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace vla::platform::qt
