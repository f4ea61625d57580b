// Texts of the window: translations as QString and the version filled into "{0}".
#pragma once

#include <QString>
#include <string_view>

namespace vla::app {

// The program's version as shown in the caption and the About box.
inline constexpr char16_t kVersionText[] = u"1.0.0.9";

// The translation of `key` from the program's catalogue.
QString TranslatedQ(std::u16string_view key);
// `text` with every "{0}" replaced by the version.
QString WithVersion(QString text);

}  // namespace vla::app
