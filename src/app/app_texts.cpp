/*
 * Turns catalogue translations into QString and fills the version text into every "{0}"
 * placeholder of a given text.
 */
#include "app/app_texts.h"

#include "i18n/translation_catalogue.h"
#include "platform/qt/qt_text.h"

namespace vla::app {

QString TranslatedQ(std::u16string_view key) {
  return platform::qt::ToQString(i18n::Translate(std::u16string(key)));
}

QString WithVersion(QString text) {
  return text.replace(QStringLiteral("{0}"), platform::qt::ToQString(kVersionText));
}

}  // namespace vla::app
