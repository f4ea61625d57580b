// The shipped language files, read by the real catalogue: every key the program uses has its own
// text in every language, and the texts the program takes apart are well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "platform/parse.h"
#include "platform/text.h"

namespace {

using vla::i18n::TranslationCatalogue;
using vla::platform::U16;

// The keys every shipped language file must translate; EveryKeyHasItsOwnText walks them in this
// order.
const char* const kKeys[] = {"WindowTitle",
                             "About",
                             "AboutTitle",
                             "OK",
                             "AboutText",
                             "AboutCopyRight",
                             "SearchListHeader",
                             "UserName",
                             "Password",
                             "Upgrade",
                             "Message",
                             "Error",
                             "UpgradeOK",
                             "LoginFailed",
                             "UpgradeFailed",
                             "NetwordInvalid",
                             "UpgradeFileEmpty",
                             "InvalidFileType",
                             "FileIsTooMany",
                             "FileNameIsTooLong",
                             "InvalidAddress",
                             "RestoreConfirm",
                             "RestoreOK",
                             "RestoreFailed",
                             "RestoreFactoryConfirm",
                             "RestoreFactoryOK",
                             "RestoreFactoryFailed",
                             "UpdateNetParamsConfirm",
                             "UpdateNetParamsOK",
                             "UpdateNetParamsFailed",
                             "DeviceSetting",
                             "DeviceType",
                             "Version",
                             "NetMAC",
                             "NetMask",
                             "NetGateWay",
                             "EnableDHCP",
                             "EnableDNS",
                             "FirstDNS",
                             "SecondDNS",
                             "ServerPort",
                             "WebPort",
                             "MediaPort",
                             "UpdateNetParams",
                             "Restore",
                             "RestoreFactory",
                             "Close",
                             "Move",
                             "Minimize",
                             "wire",
                             "wireless",
                             "SearchRunning",
                             "SearchDone",
                             "SearchFound",
                             "SearchNoneFound",
                             "SearchFailed",
                             "LanguageFileMissing",
                             "BrowserFailed",
                             "SearchTip",
                             "UpgradeFileTip",
                             "EnterInteger",
                             "EnterIntegerRange",
                             "TextTooLong",
                             "TextNotSendable",
                             "DeviceNowAt",
                             "DeviceNotFoundAgain",
                             "ConfigControlMissing"};

// Keys whose text may be the key's own wording ("OK" in Portuguese, "Error" in Spanish...).
bool KeyIsItsOwnText(const std::string& key) {
  // Only these keys may have a translation equal to the key's own text; every other key must
  // differ from it.
  return key == "OK" || key == "Error" || key == "Message" || key == "Upgrade" || key == "Close" ||
         key == "Move" || key == "Minimize" || key == "wire" || key == "wireless";
}

// Each instance takes a language code and loads VLA_LANG_DIR/<code>.po, passing the path as
// UTF-16.
class ShippedLanguage : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    catalogue_.Load(U16((std::string(VLA_LANG_DIR) + "/" + GetParam() + ".po").c_str()));
    // An empty catalogue means the file was missing or gave no entries, and an ASSERT in SetUp
    // skips the test body.
    ASSERT_GT(catalogue_.size(), 0u) << "language file not found or empty";
  }
  TranslationCatalogue catalogue_;
};

TEST_P(ShippedLanguage, EveryKeyHasItsOwnText) {
  for (const char* key : kKeys) {
    // An entry that is missing or empty falls back to the key itself.
    const auto entry = catalogue_.Entries().find(U16(key));
    ASSERT_NE(entry, catalogue_.Entries().end()) << key << " has no entry";
    EXPECT_FALSE(entry->second.empty()) << key << " has an empty text";
    const std::u16string text = catalogue_.Translate(U16(key));
    if (!KeyIsItsOwnText(key)) {
      EXPECT_NE(text, U16(key)) << key << " is not translated";
    }
    // Any character below space, such as a tab or newline from an escape sequence, fails the
    // check.
    for (char16_t c : text) EXPECT_GE(c, u' ') << key << " holds a control character";
  }
}

// The header entry that translators' tools need is read as the empty key with an empty text, which
// Translate never returns; it adds nothing else.
TEST_P(ShippedLanguage, HeaderEntryIsOnlyTheEmptyKey) {
  // The header must be stored as the empty key with an empty text. The loop then checks that none
  // of the header's lines appear as a key holding "Content-Type" or a text holding "charset=".
  const auto header = catalogue_.Entries().find(std::u16string());
  ASSERT_NE(header, catalogue_.Entries().end()) << "no header entry (msgid \"\")";
  EXPECT_TRUE(header->second.empty());
  for (const auto& [key, text] : catalogue_.Entries()) {
    EXPECT_EQ(key.find(u"Content-Type"), std::u16string::npos);
    EXPECT_EQ(text.find(u"charset="), std::u16string::npos)
        << "under key " << vla::platform::Utf16ToUtf8(key);
  }
}

TEST_P(ShippedLanguage, VersionPlaceholdersAndElevenColumns) {
  // Both texts carry a "{0}" placeholder that must survive translation.
  EXPECT_NE(catalogue_.Translate(u"WindowTitle").find(u"{0}"), std::u16string::npos);
  EXPECT_NE(catalogue_.Translate(u"AboutText").find(u"{0}"), std::u16string::npos);
  // Texts the network parameter dialog fills in.
  for (const char16_t* key : {u"EnterIntegerRange", u"TextTooLong", u"DeviceNotFoundAgain"}) {
    // Each of these texts needs both "{0}" and "{1}".
    const std::u16string text = catalogue_.Translate(key);
    EXPECT_NE(text.find(u"{0}"), std::u16string::npos) << vla::platform::Utf16ToUtf8(key);
    EXPECT_NE(text.find(u"{1}"), std::u16string::npos) << vla::platform::Utf16ToUtf8(key);
  }
  for (const char16_t* key : {u"TextNotSendable", u"DeviceNowAt"}) {
    EXPECT_NE(catalogue_.Translate(key).find(u"{0}"), std::u16string::npos)
        << vla::platform::Utf16ToUtf8(key);
  }
  // "Title,width;..." with eleven entries; column 3 is the empty one of width 0.
  const std::u16string header = catalogue_.Translate(u"SearchListHeader");
  std::vector<std::pair<std::u16string, int>> columns;
  std::size_t start = 0;
  // The condition uses <= so the part after the last ';' is read too. For "A,50;B,60" this yields
  // ("A",50), then ("B",60), and start becomes size + 1, which ends the loop. A trailing ';' would
  // give an empty entry with no comma and fail the ASSERT.
  while (start <= header.size()) {
    // find returns npos once no ';' remains, and min clamps that to the size so the final entry
    // ends at the end of the text.
    const std::size_t end = std::min(header.find(u';', start), header.size());
    const std::u16string entry = header.substr(start, end - start);
    const std::size_t comma = entry.find(u',');
    ASSERT_NE(comma, std::u16string::npos) << "entry without width";
    // LeadingInt reads the number at the start of the text after the comma.
    columns.emplace_back(entry.substr(0, comma), vla::platform::LeadingInt(entry.substr(comma + 1)));
    start = end + 1;
  }
  // Column 3, the fourth, must have an empty title and width 0. Every other column needs a title
  // and a width from 30 to 200.
  ASSERT_EQ(columns.size(), 11u);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i == 3) {
      EXPECT_TRUE(columns[i].first.empty());
      EXPECT_EQ(columns[i].second, 0);
    } else {
      EXPECT_FALSE(columns[i].first.empty()) << "column " << i;
      EXPECT_GE(columns[i].second, 30) << "column " << i;
      EXPECT_LE(columns[i].second, 200) << "column " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage,
                         ::testing::Values("en", "zh-cn", "zh-tw", "ru", "portuguese", "spanish"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // gtest names may not hold '-', so "zh-cn" becomes "zh_cn".
                           std::string name = p.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The placeholders each text must fill, so no translation drops a number or the file name.
TEST_P(ShippedLanguage, MessagePlaceholdersArePresent) {
  // Each key is paired with every placeholder its translation must keep; for example, SearchFailed
  // needs "{0}" through "{3}".
  const std::pair<const char16_t*, std::vector<const char16_t*>> cases[] = {
      {u"SearchFound", {u"{0}", u"{1}", u"{2}"}},
      {u"SearchNoneFound", {u"{0}", u"{1}", u"{2}"}},
      {u"SearchFailed", {u"{0}", u"{1}", u"{2}", u"{3}"}},
      {u"LanguageFileMissing", {u"{0}"}},
      {u"BrowserFailed", {u"{0}"}},
  };
  for (const auto& [key, marks] : cases) {
    const std::u16string text = catalogue_.Translate(key);
    for (const char16_t* mark : marks) {
      EXPECT_NE(text.find(mark), std::u16string::npos)
          << vla::platform::Utf16ToUtf8(key) << " lacks " << vla::platform::Utf16ToUtf8(mark);
    }
  }
}

// kBuiltInListHeader must equal the SearchListHeader text in en.po character for character. This
// Load call takes a narrow path, unlike the UTF-16 path used in SetUp.
TEST(ShippedEnglish, TheBuiltInColumnsAreTheEnglishFilesColumns) {
  TranslationCatalogue catalogue;
  catalogue.Load(std::string(VLA_LANG_DIR) + "/en.po");
  EXPECT_EQ(catalogue.Translate(u"SearchListHeader"), vla::i18n::kBuiltInListHeader);
}

TEST(ShippedLangIni, SelectsEnglish) {
  // The shipped lang.ini must give exactly "en".
  EXPECT_EQ(vla::i18n::ReadLanguageCode(std::string(VLA_LANG_DIR) + "/lang.ini"), u"en");
}

}  // namespace
