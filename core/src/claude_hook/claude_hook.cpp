/*
 * Holds the waiting permission questions, one per pane id: hold() puts one in and returns a
 * future, answer() or drop() takes it out.
 */
#include "claude_hook/claude_hook.h"

#include <map>
#include <utility>

namespace claude_hook::wait {
namespace {

struct Pending {
  question::Question question;
  // Weak, so the table doesn't keep a wait alive: once its holder has let go, answer() returns
  // false.
  std::weak_ptr<std::promise<bool>> decision;
};

using Table = std::map<std::string, Pending, std::less<>>;

locks::Named<Table>& pending() {
  static locks::Named<Table> table("hook lock");
  return table;
}

}  // namespace

void client(const std::string&) {}

void serve(locks::Shared<inbox::Inbox>) {}

std::optional<question::Question> question(std::string_view pane_id) {
  auto table = pending().lock();
  auto at = table->find(pane_id);
  if (at == table->end()) return std::nullopt;
  return at->second.question;
}

bool answer(std::string_view pane_id, bool deny) {
  auto table = pending().lock();
  auto at = table->find(pane_id);
  if (at == table->end()) return false;
  auto decision = at->second.decision.lock();
  // Taken out before the promise is set, so a second answer finds no entry; setting a promise
  // twice throws. The value sent is true for a denial.
  table->erase(at);
  if (!decision) return false;
  decision->set_value(deny);
  return true;
}

Held hold(std::string pane_id, question::Question question) {
  auto channel = std::make_shared<std::promise<bool>>();
  Held held{channel, channel->get_future()};
  pending().lock()->insert_or_assign(std::move(pane_id), Pending{std::move(question), channel});
  return held;
}

void drop(std::string_view pane_id) {
  auto table = pending().lock();
  if (auto at = table->find(pane_id); at != table->end()) table->erase(at);
}

}  // namespace claude_hook::wait
