// The configuration window of one logged-in camera-library device: a modeless window over the main
// window, filled by the hosted configuration control, which reads and writes the device's settings
// through the window's two parameter callbacks. Closing it (OK/Enter, Cancel/Escape, the close box)
// destroys it: the control goes first, then the channel it left open is closed and the login ends,
// so no session of the device stays busy after its window is gone.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "config/device_config_ocx.h"
#include "config/parameter_callbacks.h"

class QLabel;

namespace vla::config {

// What a configuration window needs from the program.
struct DeviceConfigServices {
  devlibs::IKorNetSdk& sdk;
  std::string control_folder;          // where the control libraries are: beside the program
  std::u16string kornet_library_file;  // the loaded camera network library's file name, "" if unknown
  std::u16string fallback_folder;      // the control's language files when that name is unknown
};

class CDeviceConfig final : public QDialog, public DeviceConfigSession {
 public:
  static constexpr int IDD = 281;
  static constexpr int kControlId = 1044;
  // The template's size (529 x 333 dialog units of an 8-point font) in pixels.
  static constexpr int kWidth = 926;
  static constexpr int kHeight = 541;

  CDeviceConfig(DeviceConfigServices services, std::int32_t login_id);
  ~CDeviceConfig() override;

  // The ".lang" file handed to the control; set by the main window before Create.
  std::u16string lang_file = u"101.lang";

  // Creates the window (modeless, owned by parent) with its control and initialises it. Show it
  // afterwards.
  void Create(QWidget* parent);

  CDeviceConfigOcx& Control() { return *m_ctrlConfig; }
  // The language file path the control was given.
  const std::u16string& LanguageFilePath() const { return language_file_path_; }

 protected:
  bool OnInitDialog();
  void OnOK();
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  DeviceConfigServices services_;
  CDeviceConfigOcx* m_ctrlConfig;
  QLabel* missing_control_ = nullptr;  // shown instead of the control when it cannot be created
  std::u16string language_file_path_;
};

}  // namespace vla::config
