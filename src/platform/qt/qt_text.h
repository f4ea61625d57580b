// UTF-16 text of the logic <-> QString of the widgets. Both are UTF-16, so these are plain copies.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vla::platform::qt {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

}  // namespace vla::platform::qt
