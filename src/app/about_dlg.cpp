#include "app/about_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "listview/art.h"

namespace vla::app {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), text_(new QLabel(this)), copyright_(new QLabel(this)), ok_(new QPushButton(this)) {
  text_->setObjectName(QString::number(kTextId));
  copyright_->setObjectName(QString::number(kCopyrightId));
  ok_->setObjectName(QString::number(kOkId));
  // Plain text, so translated strings are never interpreted as rich text.
  text_->setTextFormat(Qt::PlainText);
  copyright_->setTextFormat(Qt::PlainText);

  auto* icon = new QLabel(this);
  icon->setPixmap(
      listview::LoadArt(listview::kWindowIcon).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  auto* texts = new QVBoxLayout;
  texts->addWidget(text_);
  texts->addWidget(copyright_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);

  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Called last, once every widget it sets text on exists.
  OnInitDialog();
}

void CAboutDlg::OnInitDialog() {
  setWindowTitle(TranslatedQ(u"AboutTitle"));
  ok_->setText(TranslatedQ(u"OK"));
  text_->setText(WithVersion(TranslatedQ(u"AboutText")));
  copyright_->setText(TranslatedQ(u"AboutCopyRight"));
  ok_->setFocus();
}

}  // namespace vla::app
