/*
 * Turns the service's quit check into a plan (quit, stop the agents, or ask), words the question,
 * and decides whether this build gives way to a development build. The plan looks at the count of
 * running agents before the stored choice, so that choice only matters while something runs.
 * Nothing here acts: callers carry out the plan.
 */
#include "vornkit/settings/quitting.h"

#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::L;

namespace Quitting {

QuitPlan plan(const std::optional<VornShared::QuitCheck>& check) {
  if (!check || check->runningAgents <= 0) return {QuitPlan::quit{}};
  switch (check->onQuit) {
    case VornShared::OnQuit::keep:
      return {QuitPlan::quit{}};
    case VornShared::OnQuit::stop:
      return {QuitPlan::stopAgents{}};
    case VornShared::OnQuit::ask:
      // Leaves the switch for the question below; the other two choices have already returned.
      break;
  }
  return {QuitPlan::ask{question(check->runningAgents)}};
}

std::string question(long long running) {
  if (running == 1) return L("1 agent is still running. Keep it running?");
  return L("%lld agents are still running. Keep them running?", {running});
}

std::string explanation() {
  // Looked up on the first call and kept for the life of the process.
  static const std::string text =
      L("They keep working while Vorn is closed, and Vorn picks them up when you open it again.");
  return text;
}

std::string explanation(long long held) {
  if (held == 0) return explanation();
  // The space ending the sentence is what separates it from the explanation, so translations must
  // keep it.
  if (held == 1) return L("1 answer will be sent now. ") + explanation();
  return L("%lld answers will be sent now. ", {held}) + explanation();
}

std::string keep() {
  static const std::string text = L("Keep running");
  return text;
}

std::string stop() {
  static const std::string text = L("Stop them");
  return text;
}

std::string dontAsk() {
  static const std::string text = L("Don't ask again");
  return text;
}

}  // namespace Quitting

namespace StepAside {

bool shouldStepAside(const std::optional<std::string>& profile,
                     const std::vector<std::optional<std::string>>& running) {
  if (profile) return false;
  // Applications without a bundle identifier are skipped before the comparison.
  return std::any_of(running.begin(), running.end(), [](const auto& id) { return id && *id == devBundleID; });
}

}  // namespace StepAside
}  // namespace VornKit
