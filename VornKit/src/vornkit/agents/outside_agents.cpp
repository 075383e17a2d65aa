// The words for agents outside the pane servers, their moves into the
// service's own terminals, and the permission hook switch.
#include "vornkit/agents/outside_agents.h"

#include "vornkit/surroundings/surroundings.h"
#include "vornshared/models/agent_kinds.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

namespace VornKit {

using VornShared::Entry;
using VornShared::L;

namespace Elsewhere {

bool runsElsewhere(const Entry& entry) { return entry.origin == VornShared::Origin::elsewhere; }

bool canMoveIn(const Entry& entry) {
  auto kind = VornShared::fromRawValue<VornShared::KnownKind>(entry.kind);
  // Both tests must hold: an agent of a movable kind whose origin isn't elsewhere is refused too.
  return runsElsewhere(entry) && (kind == VornShared::KnownKind::claude || kind == VornShared::KnownKind::codex);
}

// The app is named when the entry has one, so app "Terminal" gives "in Terminal"; otherwise the
// words stay general. The three functions below choose the same way.
std::string tag(const Entry& entry) { return entry.app ? L("in %@", {*entry.app}) : L("outside Vorn"); }

std::string waiting(const Entry& entry) {
  return entry.app ? L("Waiting for you in %@", {*entry.app}) : L("Waiting for you where you started it");
}

std::string answerThere(const Entry& entry) {
  return entry.app ? L("Vorn can see it but can't answer it: answer it in %@.", {*entry.app})
                   : L("Vorn can see it but can't answer it: answer it where you started it.");
}

std::string note(const Entry& entry) {
  return entry.app ? L("Vorn shows this agent but doesn't type into it: it runs in %@. Answer it there.", {*entry.app})
                   : L("Vorn shows this agent but doesn't type into it: it runs outside Vorn. Answer it where you "
                       "started it.");
}

}  // namespace Elsewhere

std::optional<VornShared::AgentMove> AgentsModel::moveOf(const Entry& entry) const {
  // The list may be unset or carry no moves; both are ruled out here because the next line
  // dereferences them.
  if (!surroundings().inbox.get() || !surroundings().inbox.get()->moves) return std::nullopt;
  const auto& moves = *surroundings().inbox.get()->moves;
  // Walked from the back, so when an agent has several moves the one listed last wins.
  for (auto move = moves.rbegin(); move != moves.rend(); ++move)
    if (move->name == entry.target) return *move;
  return std::nullopt;
}

std::string AgentsModel::moveLine(const VornShared::AgentMove& move) {
  using State = VornShared::AgentMove::State;
  // A message carried by the move outranks its state, so a failed move with a message shows that
  // instead of the general last line.
  if (move.message) return VornShared::CoreWords::say(*move.message);
  switch (move.state) {
    case State::waiting:
      return L("It moves into Vorn once it's idle.");
    case State::moving:
      return L("Moving it into Vorn\u2026");
    case State::moved:
      return L("It's running in Vorn now.");
    case State::failed:
      break;
  }
  return L("It didn't move.");
}

void AgentsModel::moveIn(const Entry& entry) {
  std::weak_ptr<AgentsModel> weak = weak_from_this();
  // The request is queued, with only a weak pointer: if the model is gone by the time it runs,
  // nothing is sent. The outcome is dropped here; moveOf reads how the move stands from the inbox
  // list.
  surroundings().mainQueue().post([weak, target = entry.target] {
    if (auto model = weak.lock()) model->move(target, [](Outcome<Ignored>) {});
  });
  surroundings().announce.get()(L("Moving %@ into Vorn", {entry.title.value_or(entry.target)}));
}

void AgentsModel::hookStatus(std::function<void(Outcome<HookStatus>)> done) {
  request<HookStatus>("hooks.status", {}, std::move(done));
}

void AgentsModel::setHook(bool on, std::function<void(Outcome<HookStatus>)> done) {
  // Either call replies with the same record as "hooks.status", so the caller needs no second
  // request to learn the state.
  request<HookStatus>(on ? "hooks.install" : "hooks.remove", {}, std::move(done));
}

}  // namespace VornKit
