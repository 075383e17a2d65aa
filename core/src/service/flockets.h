// The two pane-server handles the service drives, copied into every thread
// that needs them: the person's own pane server (its default session) and
// the service's own instance.
#pragma once

#include "panex/flocket.h"

namespace service {

struct Flockets {
  panex::Flocket yours;
  panex::Flocket vorn;
};

}  // namespace service
