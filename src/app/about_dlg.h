// The About box: program name and version, copyright.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vla::app {

class CAboutDlg final : public QDialog {
 public:
  static constexpr int kTextId = 1033;
  static constexpr int kCopyrightId = 1043;
  static constexpr int kOkId = 1;

  explicit CAboutDlg(QWidget* parent = nullptr);

 private:
  void OnInitDialog();

  QLabel* text_;
  QLabel* copyright_;
  QPushButton* ok_;
};

}  // namespace vla::app
