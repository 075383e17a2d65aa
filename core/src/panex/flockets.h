// The two pane-server handles the service drives, copied into every thread
// that needs them: the person's own pane server (its default session) and
// the service's own instance.
#pragma once

#include "panex/flocket.h"
#include "panex/records.h"

namespace panex {

struct Flockets {
  Flocket yours;
  Flocket vorn;

  // The handle of an agent by where it runs; agents outside any pane
  // server get one that refuses every verb.
  const Flocket& of(Origin origin) const {
    static const Flocket outside{.outside = true};
    switch (origin) {
      case Origin::Yours:
        return yours;
      case Origin::Vorn:
        return vorn;
      case Origin::Elsewhere:
        break;
    }
    return outside;
  }
};

}  // namespace panex
