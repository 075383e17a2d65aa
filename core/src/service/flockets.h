// The two pane-server handles the service drives, copied into every thread
// that needs them: the person's own pane server (its default session) and
// the service's own instance.
#pragma once

#include "panex/flocket.h"
#include "panex/records.h"

namespace service {

struct Flockets {
  panex::Flocket yours;
  panex::Flocket vorn;

  // The handle of an agent by where it runs; agents outside any pane
  // server get one that refuses every verb.
  const panex::Flocket& of(panex::Origin origin) const {
    static const panex::Flocket outside{.outside = true};
    switch (origin) {
      case panex::Origin::Yours:
        return yours;
      case panex::Origin::Vorn:
        return vorn;
      case panex::Origin::Elsewhere:
        break;
    }
    return outside;
  }
};

}  // namespace service
