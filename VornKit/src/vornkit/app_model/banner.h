// The one line about the service itself above the inbox: starting, stopped,
// failed, or a set-up problem of its terminals, with at most one action.
#pragma once

#include "vornkit/core_link/core_supervisor.h"
#include "vornshared/models/setup.h"

#include <optional>
#include <string>

namespace VornKit {

struct Banner {
  enum class Action { startCore, checkPanex };

  std::string message;
  std::optional<Action> action;
  bool isProblem = false;

  // None when there is nothing to say.
  static std::optional<Banner> current(const CoreSupervisor::State& core,
                                       const std::optional<VornShared::Setup>& setup);
  bool operator==(const Banner&) const = default;
};

// The action's button text.
std::string title(Banner::Action action);

}  // namespace VornKit
