// Finding a hosted control by its class id: the control libraries of a folder are loaded at run
// time, and the one whose entry point names the class id is kept.
#pragma once

#include <string>
#include <string_view>

#include "vla_control.h"

namespace vla::config {

// Looks through the control libraries of folder (files named "libvlactl-*.so", in name order) for
// the one whose class id equals class_id (ASCII case ignored) and whose interface version is ours.
// Returns its interface, or nullptr with a reason in *error. A library that is found stays loaded
// for the life of the process (its widgets' code must outlive them); asking again for the same class
// id in the same folder returns the same interface. Libraries of other class ids are unloaded.
const VlaControlApi* FindControl(const std::string& folder, std::string_view class_id, std::string* error);

// Class ids compare as text, ignoring ASCII case.
bool SameClassId(std::string_view a, std::string_view b);

}  // namespace vla::config
