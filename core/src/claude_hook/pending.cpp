// The table of hook requests waiting for the person ("hook lock").
#include <map>
#include <utility>

#include "claude_hook/wait.h"

namespace claude_hook::wait {
namespace {

// One waiting request: the table holds the sending end of its decision,
// so replacing the entry breaks the older wait.
struct Pending {
  question::Question question;
  std::promise<bool> decision;
  std::weak_ptr<void> listening;
  std::uint64_t serial = 0;
};

struct Table {
  std::map<std::string, Pending, std::less<>> waiting;
  std::uint64_t serials = 0;
};

locks::Named<Table>& pending() {
  static locks::Named<Table> table("hook lock");
  return table;
}

}  // namespace

std::optional<question::Question> question(std::string_view pane_id) {
  auto table = pending().lock();
  auto at = table->waiting.find(pane_id);
  if (at == table->waiting.end()) return std::nullopt;
  return at->second.question;
}

bool answer(std::string_view pane_id, bool deny) {
  auto table = pending().lock();
  auto at = table->waiting.find(pane_id);
  if (at == table->waiting.end()) return false;
  Pending taken = std::move(at->second);
  table->waiting.erase(at);
  if (taken.listening.expired()) return false;
  taken.decision.set_value(deny);
  return true;
}

Held hold(std::string pane_id, question::Question question) {
  auto listening = std::make_shared<int>(0);
  Pending request{std::move(question), {}, listening, 0};
  Held held{listening, request.decision.get_future(), 0};
  auto table = pending().lock();
  held.serial = request.serial = ++table->serials;
  table->waiting.insert_or_assign(std::move(pane_id), std::move(request));
  return held;
}

void drop(std::string_view pane_id, std::uint64_t serial) {
  auto table = pending().lock();
  if (auto at = table->waiting.find(pane_id); at != table->waiting.end() && at->second.serial == serial)
    table->waiting.erase(at);
}

}  // namespace claude_hook::wait
