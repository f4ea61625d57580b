// The pages of the configuration control. Each reads its block(s) through the control, checks what
// the user typed against the rules of kornet_config.h before it writes, and says what happened in
// the control's status line.
#pragma once

#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "kornet_config.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace vla::configctl {

class ConfigControl;

class Page : public QWidget {
 public:
  // title_key: the text key of the page's name, shown as its heading.
  Page(ConfigControl& control, const char* title_key);
  // Texts of the chosen language: the labels and buttons made with Row/Button, then the rest.
  void Retranslate();
  // Reads the page's values from the device.
  virtual void Load() = 0;
  // Once a second while the page is shown: live values.
  virtual void Tick() {}
  // Enter in the page: its main action.
  virtual void DefaultAction() {}

 protected:
  virtual void RetranslateMore() {}
  // A row of the page's form: a label with the text of key, and the field.
  void Row(const char* key, QWidget* field);
  // A check box or button with the text of key.
  template <typename Button>
  Button* Make(const char* key, const char* object_name) {
    auto* b = new Button(this);
    b->setObjectName(QString::fromLatin1(object_name));
    Remember(b, key);
    return b;
  }
  void Remember(QAbstractButton* button, const char* key);
  // The buttons in a row at the bottom of the page.
  void ButtonRow(const std::vector<QPushButton*>& buttons);
  // The message for what a check found wrong.
  QString ErrorText(KnCfgError error) const;
  // Reports a read that failed in the status line.
  void ReadFailed() const;

  ConfigControl& control_;
  QFormLayout* form_;

 private:
  const char* title_key_;
  QLabel* title_;
  std::vector<std::pair<QLabel*, const char*>> labels_;
  std::vector<std::pair<QAbstractButton*, const char*>> buttons_;
};

class InformationPage final : public Page {
 public:
  explicit InformationPage(ConfigControl& control);
  void Load() override;
  void Tick() override;

 protected:
  void RetranslateMore() override;

 private:
  void ShowRuntime(const KnRuntimeState& state);
  QLabel* Value(const char* key, const char* object_name);

  KnRuntimeState runtime_{};
  bool have_runtime_ = false;

  QLabel *model_, *name_, *serial_, *firmware_, *hardware_, *mac_, *channels_, *alarm_in_, *alarm_out_;
  QLabel *uptime_, *sessions_, *cpu_, *memory_;
  bool runtime_in_flight_ = false;
};

class NetworkPage final : public Page {
 public:
  explicit NetworkPage(ConfigControl& control);
  void Load() override;
  void DefaultAction() override { Save(); }
  void Save();

 private:
  void Show(const KnNetworkConfig& c);
  QLineEdit* Edit(const char* key, const char* object_name);

  QLineEdit *ip_, *netmask_, *gateway_, *dns1_, *dns2_, *data_port_, *web_port_;
  QLabel* mac_;
  QCheckBox *dhcp_, *dns_enable_;
  KnNetworkConfig read_{};  // as last read: the MAC and the reserved bytes go back as they came
};

class VideoPage final : public Page {
 public:
  explicit VideoPage(ConfigControl& control);
  void Load() override;
  void DefaultAction() override { Save(); }
  void Save();
  void SetChannelCount(std::uint32_t count);

 protected:
  void RetranslateMore() override;

 private:
  void Show(const KnVideoEncoding& v);

  QComboBox *channel_, *codec_, *resolution_, *rate_control_;
  QSpinBox *frame_rate_, *bit_rate_;
  KnVideoEncoding read_{};
};

class TimePage final : public Page {
 public:
  explicit TimePage(ConfigControl& control);
  void Load() override;
  void Tick() override;
  void DefaultAction() override { Save(); }
  void Save();

 private:
  void ShowClock(const KnTimeConfig& t);
  void SelectOffset(std::int32_t minutes);

  QLabel* clock_;
  QComboBox* zone_;
  QCheckBox* ntp_;
  QLineEdit* ntp_server_;
  QDateTimeEdit* new_time_;
  KnTimeConfig read_{};
  bool clock_in_flight_ = false;
};

class UsersPage final : public Page {
 public:
  explicit UsersPage(ConfigControl& control);
  void Load() override;
  void DefaultAction() override { Add(); }
  void Add() { Change(KNCFG_USER_ADD); }
  void ChangePassword() { Change(KNCFG_USER_SET_PASSWORD); }
  void Remove() { Change(KNCFG_USER_REMOVE); }

 protected:
  void RetranslateMore() override;

 private:
  // Checks the name (and for add and set-password the two passwords), then writes the change.
  void Change(std::int32_t operation);
  void ClearPasswords();
  QString LevelText(std::uint32_t level) const;

  QTableWidget* table_;
  QLineEdit *name_, *password_, *confirm_;
  QComboBox* level_;
  std::vector<KnUserEntry> users_;
};

}  // namespace vla::configctl
