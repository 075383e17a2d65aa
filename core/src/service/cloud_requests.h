// "cloud.": the app's cloud methods, every one answered by the cloud part
// (cloud/api/methods.h) over the process's cloud client. A door with a
// cloud link hears them from the link first; these rows answer them on a
// door without one.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> cloud_methods();

}  // namespace service
