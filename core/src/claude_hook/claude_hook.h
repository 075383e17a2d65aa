// Claude Code's permission hook: the requests waiting on it ("hook lock").
// Not built yet: the client that Claude Code runs (`wendle hook --socket
// <path>` returns at once, as it does on any failure) and the service's
// hook socket, so no request comes to wait unless one is held by hand.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "question/question.h"
#include "sync/sync.h"

namespace claude_hook::wait {

// The question a waiting hook request holds for the outside agent whose
// inbox entry has this pane id.
std::optional<question::Question> question(std::string_view pane_id);

// Hands the person's decision (deny, else allow) to the request waiting
// for that agent and takes it out; false when none waits or its waiter
// stopped listening.
bool answer(std::string_view pane_id, bool deny);

// The waiting side of a request: the decision arrives on `decision`
// (true: deny) while `listening` is kept.
struct Held {
  std::shared_ptr<std::promise<bool>> listening;
  std::future<bool> decision;
};
// Puts a request for the agent in the table of waiting ones, in place of
// one already there.
Held hold(std::string pane_id, question::Question question);
// Takes the agent's request out when it stops waiting, without a decision.
void drop(std::string_view pane_id);

}  // namespace claude_hook::wait
