// The configuration control's C entry point: what its host loads by class id.
#include <QWidget>

#include "config_control.h"
#include "vla_control.h"

// The host holds only this wrapper as an opaque handle; it owns the widget it points to.
struct VlaControl {
  vla::configctl::ConfigControl* widget;
};

namespace {

constexpr char kClassId[] = "{5F52FB74-E5F4-4E51-BD02-65690BE2A6E0}";

// The host's parent arrives untyped and is taken to be a QWidget.
VlaControl* Create(void* parent, std::int32_t control_id) {
  return new VlaControl{new vla::configctl::ConfigControl(static_cast<QWidget*>(parent), control_id)};
}

void* Widget(VlaControl* control) {
  // A null handle yields a null widget.
  return control != nullptr ? static_cast<QWidget*>(control->widget) : nullptr;
}

std::int32_t Invoke(VlaControl* control, std::int32_t dispid, const VlaArg* args, std::uint32_t count,
                    VlaArg* result) {
  // A null handle is refused with an error code before any widget is reached.
  if (control == nullptr) return VLA_DISP_E_BAD_CONTROL;
  return control->widget->Invoke(dispid, args, count, result);
}

void Destroy(VlaControl* control) {
  if (control == nullptr) return;
  // The widget goes before the wrapper that points to it; a null handle is ignored.
  delete control->widget;  // stops the control's callback thread first
  delete control;
}

const VlaControlApi kApi = {VLA_CONTROL_ABI_VERSION, kClassId, &Create, &Widget, &Invoke, &Destroy};

}  // namespace

// Returns the address of a static table, valid as long as the library stays loaded.
extern "C" __attribute__((visibility("default"))) const VlaControlApi* VlaControlEntry(void) {
  return &kApi;
}
