// A control library for tests: it answers to the configuration control's class id, records every
// dispatch call it gets (id and arguments) and gives a plain widget. The test reads the record
// through FakeControlCalls().
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "vla_control.h"

struct VlaControl {
  QWidget* widget;
};

struct FakeCall {
  std::int32_t dispid;
  std::vector<VlaArg> args;
  std::u16string text;  // a text argument, copied (it lives only for the call)
};

namespace {

std::vector<FakeCall> g_calls;

VlaControl* Create(void* parent, std::int32_t id) {
  auto* w = new QWidget(static_cast<QWidget*>(parent));
  w->setObjectName(QString::number(id));
  return new VlaControl{w};
}

void* Widget(VlaControl* c) {
  return c->widget;
}

std::int32_t Invoke(VlaControl*, std::int32_t dispid, const VlaArg* args, std::uint32_t count,
                    VlaArg* result) {
  FakeCall call{dispid, std::vector<VlaArg>(args, args + count), {}};
  for (const VlaArg& a : call.args)
    if (a.type == VLA_ARG_BSTR && a.bstr != nullptr) call.text = a.bstr;
  g_calls.push_back(call);
  if (result != nullptr) *result = dispid == 12 ? VlaArg{VLA_ARG_I4, 7, 0, nullptr} : VlaArg{};
  return VLA_DISP_OK;
}

void Destroy(VlaControl* c) {
  delete c->widget;
  delete c;
}

const VlaControlApi kApi = {
    VLA_CONTROL_ABI_VERSION, "{5F52FB74-E5F4-4E51-BD02-65690BE2A6E0}", &Create, &Widget, &Invoke, &Destroy};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VlaControlApi* VlaControlEntry(void) {
  return &kApi;
}

extern "C" __attribute__((visibility("default"))) std::vector<FakeCall>* FakeControlCalls(void) {
  return &g_calls;
}
