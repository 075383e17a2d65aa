// Claude Code's permission hook: the client that Claude Code runs
// (`wendle hook --socket <path>`), the service's hook socket and the
// requests waiting on it. The client and the socket do nothing yet: the
// client returns at once, as it does on any failure, so no request comes
// to wait unless one is held by hand.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "inbox/inbox.h"
#include "question/question.h"
#include "sync/sync.h"

namespace claude_hook::wait {

// Forwards the hook input to the socket and prints the decision.
void client(const std::string& socket_path);

// Starts the thread of the hook socket and returns at once.
void serve(locks::Shared<inbox::Inbox> inbox);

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
