/*
 * Hosts a control found by class id as a child widget and forwards typed calls to it by dispatch
 * number through the library's invoke entry. Create finds the interface, makes the control and
 * sizes its widget to this window, and resizeEvent keeps that widget filling the area.
 * DestroyControl clears control_, so every later invoke returns VLA_DISP_E_BAD_CONTROL and a
 * second destroy does nothing.
 */
#include "config/device_config_ocx.h"

#include <QResizeEvent>
#include <vector>

#include "config/control_library.h"

namespace vla::config {
namespace {

VlaArg PointerArg(const void* p) {
  return VlaArg{VLA_ARG_INT_PTR, 0, reinterpret_cast<std::intptr_t>(p), nullptr};
}

VlaArg I4Arg(std::int32_t v) {
  return VlaArg{VLA_ARG_I4, v, 0, nullptr};
}

}  // namespace

CDeviceConfigOcx::CDeviceConfigOcx(QWidget* parent) : QWidget(parent) {}

CDeviceConfigOcx::~CDeviceConfigOcx() {
  DestroyControl();
}

bool CDeviceConfigOcx::Create(std::string_view class_id, const QString& window_name, const QRect& geometry,
                              QWidget* parent, int id, const std::string& control_folder,
                              std::string* error) {
  // Destroying any previous control first lets Create be called again on the same wrapper.
  DestroyControl();
  setParent(parent);
  setObjectName(QString::number(id));
  setWindowTitle(window_name);
  setGeometry(geometry);
  api_ = FindControl(control_folder, class_id, error);
  if (api_ == nullptr) return false;
  control_ = api_->create(this, id);
  if (control_ == nullptr) {
    if (error != nullptr) *error = "the control could not be created";
    return false;
  }
  if (QWidget* w = ControlWidget()) {
    w->setGeometry(rect());
    w->show();
  }
  show();
  return true;
}

QWidget* CDeviceConfigOcx::ControlWidget() const {
  return control_ != nullptr ? static_cast<QWidget*>(api_->widget(control_)) : nullptr;
}

void CDeviceConfigOcx::DestroyControl() {
  if (control_ == nullptr) return;
  api_->destroy(control_);
  control_ = nullptr;
}

std::int32_t CDeviceConfigOcx::InvokeHelper(std::int32_t dispid, std::initializer_list<VlaArg> args,
                                            VlaArg* result) {
  if (control_ == nullptr) return VLA_DISP_E_BAD_CONTROL;
  // Copied into a vector so the library receives a contiguous array together with its length.
  const std::vector<VlaArg> list(args);
  return api_->invoke(control_, dispid, list.data(), static_cast<std::uint32_t>(list.size()), result);
}

std::int32_t CDeviceConfigOcx::SetLanguageFile(const std::u16string& path) {
  return InvokeHelper(5, {VlaArg{VLA_ARG_BSTR, 0, 0, path.c_str()}});
}

std::int32_t CDeviceConfigOcx::SetGetParmCallback(VlaParmCallback callback, void* user) {
  // The callback and its user data both travel as pointer-sized integers in VLA_ARG_INT_PTR
  // arguments.
  return InvokeHelper(6, {PointerArg(reinterpret_cast<const void*>(callback)), PointerArg(user)});
}

std::int32_t CDeviceConfigOcx::SetSetParmCallback(VlaParmCallback callback, void* user) {
  return InvokeHelper(7, {PointerArg(reinterpret_cast<const void*>(callback)), PointerArg(user)});
}

std::int32_t CDeviceConfigOcx::Start() {
  return InvokeHelper(3, {});
}

std::int32_t CDeviceConfigOcx::ShowPage(std::int32_t page, std::int32_t reserved, std::int32_t* previous) {
  VlaArg result{};
  const std::int32_t status = InvokeHelper(12, {I4Arg(page), I4Arg(reserved)}, &result);
  // A result of any type other than VLA_ARG_I4 gives 0 in *previous.
  if (previous != nullptr) *previous = result.type == VLA_ARG_I4 ? result.i4 : 0;
  return status;
}

void CDeviceConfigOcx::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The widget is resized after the base handling so it follows every size change of this window.
  if (QWidget* w = ControlWidget()) w->setGeometry(rect());
}

}  // namespace vla::config
