// Until the keeper is in, the setup record stays at its first state and
// the keeper's thread ends at once.
#include "vorn.h"

namespace vorn {

nlohmann::json wire(const Setup& s) {
  return {{"message", s.message},
          {"note", s.note ? nlohmann::json(*s.note) : nlohmann::json()},
          {"reason", s.reason ? nlohmann::json(json::word(*s.reason)) : nlohmann::json()},
          {"state", json::word(s.state)}};
}

nlohmann::json status(locks::Named<Setup>& setup) { return wire(*setup.lock()); }

void supervise(panex::Flocket, locks::Shared<Setup>, locks::Shared<panex::Size>, locks::Shared<inbox::Inbox>) {}

}  // namespace vorn
