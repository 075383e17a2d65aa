/*
 * Works out an agent's standing from its question, allowances and pause. needs_you() and label()
 * both ask covered() afresh instead of storing a flag, so they follow any change to those fields.
 */
#include "inbox/entry.h"

#include "base/json/decode.h"

namespace inbox {

std::optional<allow::Cover> Entry::covered() const {
  if (!question) return std::nullopt;
  auto cover = allow::covering(allowances, *question, cwd, origin);
  // A pause blocks only its own key; a question with another key can still be covered.
  if (cover && paused == cover->allowance->same) return std::nullopt;
  return cover;
}

bool Entry::needs_you() const {
  if (!question) return reported == panex::AgentState::Blocked;
  return !covered();
}

std::string_view Entry::label() const {
  if (question) return covered() ? "Working" : "Needs you";
  return panex::label(reported);
}

void Entry::unpause_unless(const std::optional<question::Question>& on_screen) {
  // An empty screen ends the pause, so the same question asked again later may be answered
  // automatically.
  if (!on_screen || (paused && *paused != allow::Same::of(*on_screen, cwd))) paused.reset();
}

void to_json(nlohmann::json& out, const Entry& e) {
  out = {{"origin", json::word(e.origin)},
         {"pane_id", e.pane_id},
         {"target", e.target},
         {"kind", e.kind},
         {"cwd", e.cwd ? nlohmann::json(*e.cwd) : nlohmann::json(nullptr)},
         {"reported", json::word(e.reported)},
         {"question", e.question ? nlohmann::json(*e.question) : nlohmann::json(nullptr)},
         {"waited_ms", e.waited_ms},
         {"unread", e.unread}};
  if (!e.allowances.empty()) out["allowances"] = e.allowances;
  if (e.allowed) out["allowed"] = *e.allowed;
}

}  // namespace inbox
