// Every shipped language at the window's default size: no column title, label, caption, bar caption,
// status line, link text or About text is cut. Each text's width, in the font it is drawn with, is
// measured against the room its cell or label gives it. With VLA_SCREENSHOT_DIR set, the window of
// each language is also saved there as <code>.png, for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "discovery/search_report.h"
#include "i18n/translation_catalogue.h"
#include "listview/my_header_ctrl_ex.h"
#include "listview/my_list_ctrl.h"
#include "listview/progress_ctrl_ex.h"
#include "platform/qt/qt_text.h"
#include "window_fixture.h"

namespace vla::test {
namespace {

using app::CVLAssistantDlg;
using listview::CMyHeaderCtrlEx;
using platform::qt::ToQString;

std::string ReadShipped(const std::string& name) {
  QFile file(QString::fromStdString(std::string(VLA_LANG_DIR) + "/" + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// What does not fit, one line per text.
class Misfits {
 public:
  void Check(const QString& what, const QString& text, const QFont& font, int room) {
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed > room) {
      lines_ += what.toStdString() + " \"" + text.toStdString() + "\" needs " + std::to_string(needed) +
                " px, has " + std::to_string(room) + "\n";
    }
  }
  const std::string& lines() const { return lines_; }

 private:
  std::string lines_;
};

class LanguageFit : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageFit, EveryTextFitsItsPlace) {
  const std::string code = GetParam();
  WindowUnderTest t((code + "\n").c_str());
  for (const char* name : {"en.po", "zh-cn.po", "zh-tw.po", "ru.po", "spanish.po", "portuguese.po"})
    t.program_dir.WriteFile(name, ReadShipped(name));
  // Two devices: one on a wire, one wireless, so both link texts are shown.
  t.decoder.devices = {MakeDevice("192.168.100.200", "00:11:22:33:44:01", 80),
                       MakeDevice("192.168.100.201", "00:11:22:33:44:02", 80)};
  t.decoder.devices[1].wireless = 1;
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  ASSERT_EQ(w.StatusText().contains(QStringLiteral(".po")), false) << "the language file did not load";

  // The fonts the window asks for resolve to a face with Arial's metrics (install-deps.sh).
  const QString family = QFontInfo(CMyHeaderCtrlEx::TitleFont()).family();
  RecordProperty("title_font", family.toStdString());

  Misfits misfits;
  const auto& list = *w.DeviceList();
  const auto* header = list.Header();
  // Any column may carry the sort mark, so each title must fit beside it.
  int total = 0;
  for (int column = 0; column < header->count(); ++column) {
    total += header->sectionSize(column);
    if (header->sectionSize(column) == 0) continue;  // the empty column 3
    const QString title = list.model()->headerData(column, Qt::Horizontal).toString();
    misfits.Check(QStringLiteral("column %1 title").arg(column), title, CMyHeaderCtrlEx::TitleFont(),
                  header->sectionSize(column) - CMyHeaderCtrlEx::kSortMarkSpace - 2);
  }
  // Every column shows without scrolling sideways.
  const int viewport = list.width() - list.verticalScrollBar()->sizeHint().width();
  EXPECT_LE(total, viewport) << "the columns are wider than the list";
  for (int row = 0; row < list.RowCount(); ++row) {
    EXPECT_FALSE(list.CellTextIsCut(row, 5)) << ToQString(list.CellText(row, 5)).toStdString();
  }

  for (const char* id : {"1030", "1031"}) {
    const auto* label = w.findChild<QLabel*>(QLatin1String(id));
    misfits.Check(QStringLiteral("label %1").arg(id), label->text(), label->font(), label->width());
  }
  misfits.Check(QStringLiteral("caption"), w.Caption(), CVLAssistantDlg::CaptionFont(),
                w.CaptionRect().width());

  const auto* bar = w.findChild<listview::CProgressCtrlEx*>(QStringLiteral("1020"));
  for (const char16_t* key : {u"SearchRunning", u"SearchDone"}) {
    misfits.Check(QStringLiteral("progress caption"), ToQString(i18n::Translate(key)), bar->CaptionFont(),
                  bar->CaptionRoom());
  }

  // The status line's longest texts, with numbers and a scope as they come.
  const auto* status = w.findChild<QLabel*>(QStringLiteral("statusLine"));
  const auto& texts = i18n::ProcessCatalogue();
  const discovery::SearchPlace place{u"list:192.168.100.255", 24000};
  for (const discovery::SearchReport& report :
       {discovery::SearchReport{4000, 1120, 5120, false}, discovery::SearchReport{0, 0, 0, false},
        discovery::SearchReport{0, 0, -1, false}}) {
    misfits.Check(QStringLiteral("status"), ToQString(discovery::SearchReportText(report, place, texts)),
                  status->font(), status->width());
  }

  app::CAboutDlg about(&w);
  about.show();
  for (const char* id : {"1033", "1043"}) {
    const auto* label = about.findChild<QLabel*>(QLatin1String(id));
    misfits.Check(QStringLiteral("about %1").arg(id), label->text(), label->font(), label->width());
  }
  const auto* ok = about.findChild<QPushButton*>(QStringLiteral("1"));
  EXPECT_GE(ok->width(), ok->sizeHint().width());

  if (const QByteArray dir = qgetenv("VLA_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromStdString(code) + ".png");
  }
  EXPECT_TRUE(misfits.lines().empty()) << "with the title font " << family.toStdString() << ":\n"
                                       << misfits.lines();
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFit,
                         ::testing::Values("en", "zh-cn", "zh-tw", "ru", "spanish", "portuguese"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vla::test
