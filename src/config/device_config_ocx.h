// The wrapper through which the configuration window drives its hosted control: it creates the
// control by its class id inside itself, keeps the control's widget over its whole area, and
// offers the control's dispatch methods as calls with typed arguments.
#pragma once

#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "vla_control.h"

namespace vla::config {

class CDeviceConfigOcx final : public QWidget {
 public:
  // The configuration control's class id.
  static constexpr char kClassId[] = "{5F52FB74-E5F4-4E51-BD02-65690BE2A6E0}";

  explicit CDeviceConfigOcx(QWidget* parent = nullptr);
  ~CDeviceConfigOcx() override;

  // Creates the control of class_id from the control libraries of control_folder, as a child of
  // this window, which takes the given name, geometry and id and is shown. false (with the reason)
  // when no such control exists.
  bool Create(std::string_view class_id, const QString& window_name, const QRect& geometry, QWidget* parent,
              int id, const std::string& control_folder, std::string* error);
  bool HasControl() const { return control_ != nullptr; }
  QWidget* ControlWidget() const;
  // Destroys the control; it makes no callback afterwards. Also done by the destructor.
  void DestroyControl();

  // Dispatch calls: VLA_DISP_OK or the control's error (VLA_DISP_E_BAD_CONTROL without a control).
  std::int32_t SetLanguageFile(const std::u16string& path);                                 // 5
  std::int32_t SetGetParmCallback(VlaParmCallback callback, void* user);                    // 6
  std::int32_t SetSetParmCallback(VlaParmCallback callback, void* user);                    // 7
  std::int32_t Start();                                                                     // 3
  std::int32_t ShowPage(std::int32_t page, std::int32_t reserved, std::int32_t* previous);  // 12

  // One dispatch call with its arguments and, where it has one, its result.
  std::int32_t InvokeHelper(std::int32_t dispid, std::initializer_list<VlaArg> args,
                            VlaArg* result = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  const VlaControlApi* api_ = nullptr;
  VlaControl* control_ = nullptr;
};

}  // namespace vla::config
