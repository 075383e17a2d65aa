/*
 * Picks the banner by testing the service's state before the set-up, so a set-up problem shows
 * only once none of the four not-running states matched.
 */
#include "vornkit/app_model/banner.h"

#include "vornshared/words/localized.h"

namespace VornKit {

using VornShared::L;
using VornShared::Setup;
using State = CoreSupervisor::State;

std::optional<Banner> Banner::current(const State& core, const std::optional<Setup>& setup) {
  // The failure's own message is shown as it came, and this is the only service state that offers
  // a button.
  if (const auto* failed = std::get_if<State::failed>(&core.value))
    return Banner{failed->message, Action::startCore, true};
  if (std::holds_alternative<State::idle>(core.value) || std::holds_alternative<State::starting>(core.value))
    return Banner{L("Starting Vorn…"), std::nullopt, false};
  if (std::holds_alternative<State::restarting>(core.value))
    return Banner{L("Vorn's service stopped. Starting it again…"), std::nullopt, false};
  if (std::holds_alternative<State::stopped>(core.value))
    return Banner{L("Vorn's service is stopped."), std::nullopt, true};
  // Running.
  if (!setup || setup->state == Setup::State::ready) return std::nullopt;
  // Tested before the general case, so a missing panex gets the check button and counts as a
  // problem even when the set-up state isn't failed.
  if (setup->reason == Setup::Reason::panexMissing) return Banner{setup->message, Action::checkPanex, true};
  return Banner{setup->message, std::nullopt, setup->state == Setup::State::failed};
}

std::string title(Banner::Action action) {
  return action == Banner::Action::startCore ? L("Start it again") : L("Check again");
}

}  // namespace VornKit
