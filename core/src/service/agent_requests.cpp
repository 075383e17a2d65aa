/*
 * Handles the requests that act on one agent, named by its target. Most handlers look the target
 * up in the inbox, then use the entry's origin to reach the right pane server for keys or session
 * files. Suggestions are built from the chat handler's own JSON, so both read a conversation the
 * same way. A move is put on record before its work starts, and the reply says only whether it is
 * moving or waiting, not how it ended.
 */
#include "service/agent_requests.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "agent_kind/agent_kind.h"
#include "agent_view/agent_view.h"
#include "answering/answering.h"
#include "answering/screen.h"
#include "moving/moving.h"
#include "panex/records.h"
#include "panex/verbs.h"
#include "router_ask/router_ask.h"
#include "router_ask/routing.h"
#include "service/internal/gates.h"
#include "task/folders.h"
#include "service/service.h"
#include "text/text.h"
#include "vorn/launch.h"

namespace service {

using namespace answering;

using agent_view::state_word;

namespace {

// The inbox reports an unknown target by returning false, so looking the agent up and marking it
// happen in one step under the lock.
Outcome mark_read(Parts& service, const TargetParams& p) {
  if (!service.inbox().with([&](inbox::Inbox& in) { return in.mark_read(p.target); }))
    return std::unexpected(Failure::no_such_agent(fmt::format("{} is not in the inbox", p.target)));
  return done();
}

// An agent's conversation for the app's chat view, read from its session
// files.
Outcome chat(Parts& service, const TargetParams& p) {
  auto entry = entry_of(service, p.target);
  if (!entry) return std::unexpected(Failure::no_such_agent("That agent is no longer running."));
  auto messages = session::read_shared(
      service.sessions(), service.flockets().of(entry->origin), entry->pane_id, entry->kind, entry->cwd,
      [](session::Sessions&, const session::Read& read) { return session::Sessions::chat(read); });
  // A conversation that can't be read is still a successful reply, with the reason inside. It has
  // no "messages" key, which last_said takes as nothing said.
  if (!messages) return nlohmann::json{{"available", false}, {"reason", messages.error()}};
  return nlohmann::json{{"available", true}, {"messages", *messages}};
}

// The text of the agent's last message in the conversation; empty when
// there is none or the conversation can't be read.
std::string last_said(const nlohmann::json& chat) {
  const auto messages = chat.find("messages");
  if (messages == chat.end() || !messages->is_array()) return "";
  // Goes from the newest message back and stops at the first one by the agent. With an agent's "A"
  // followed by a user's "B" the result is "A". If that newest agent message has no text, the
  // result is empty; older ones are not tried.
  for (auto m = messages->rbegin(); m != messages->rend(); ++m)
    if (m->is_object() && m->value("role", "") == "agent") {
      auto said = m->find("text");
      return said != m->end() && said->is_string() ? said->get<std::string>() : "";
    }
  return "";
}

// Runs chat, takes the agent's last words from its JSON and asks the router for next steps. A
// missing agent fails as it does in chat, while an unreadable conversation gives an empty list of
// steps.
Outcome suggest(Parts& service, const TargetParams& p) {
  auto conversation = chat(service, p);
  if (!conversation) return std::unexpected(conversation.error());
  const std::string said = last_said(*conversation);
  // With nothing said there is nothing to ask about, so the router is not called.
  if (text::is_blank(said)) return nlohmann::json{{"steps", nlohmann::json::array()}};
  auto steps = router::suggest(said);
  if (!steps) return std::unexpected(Failure::no_suggestions(std::string(router::routing_note(steps.error()))));
  return nlohmann::json{{"steps", *steps}};
}

// Goes by the reported state alone. An open question does not count here, so move_in tests for one
// separately.
bool resting(const inbox::Entry& entry) {
  return entry.reported == panex::AgentState::Idle || entry.reported == panex::AgentState::Done;
}

// Moves an agent of the person's pane server into ours, on a thread of
// its own.
Outcome move_yours(Parts& service, const inbox::Entry& entry) {
  // The kind is checked before anything is recorded, so a refused move leaves no move state
  // behind.
  if (!task::known_kind(entry.kind))
    return std::unexpected(
        Failure::bad_params("Only Claude Code, Codex, Mistral Vibe, OpenCode and Grok agents can be moved so far."));
  const std::string_view word = state_word(entry);
  const bool now = word == "idle" || word == "done";
  service.moves().with([&](vorn::Moves& moves) {
    // The state is set before start_move, so the move is already on record when its work begins.
    vorn::set_move(moves, entry.target, now ? vorn::MoveState::moving : vorn::MoveState::waiting, std::nullopt);
  });
  moving::start_move(service, entry.target);
  return nlohmann::json{{"outcome", now ? "moving" : "waiting"}};
}

// Moves an agent into the service's own instance, on a thread of its own.
Outcome move_in(Parts& service, const TargetParams& p) {
  auto entry = entry_of(service, p.target);
  if (!entry) return std::unexpected(Failure::no_such_agent(fmt::format("{} is not in the inbox", p.target)));
  if (entry->origin == panex::Origin::Vorn)
    return std::unexpected(Failure::bad_params(fmt::format("{} is already in Vorn.", p.target)));
  // Agents of this origin branch off before the kind check below, because move_yours has its own,
  // wider list of kinds and its own test for being ready.
  if (entry->origin == panex::Origin::Yours) return move_yours(service, *entry);
  if (!agent_kind::is(entry->kind, {agent_kind::Kind::claude, agent_kind::Kind::codex}))
    return std::unexpected(
        Failure::bad_params("Only Claude Code and Codex running outside Vorn can be moved into it so far."));
  // An agent that reports Done but still has a question open is recorded as waiting, not moving.
  const bool now = resting(*entry) && !entry->question;
  const auto state = now ? vorn::MoveState::moving : vorn::MoveState::waiting;
  service.moves().with([&](vorn::Moves& moves) { vorn::set_move(moves, p.target, state, std::nullopt); });
  moving::start_elsewhere_move(service, p.target);
  return nlohmann::json{{"outcome", now ? "moving" : "waiting"}};
}

// The phone's stop sends the kind's own stop keys; the Mac's and the
// voice's interrupt send ctrl+c once.
Outcome interrupt(const Call& call) {
  // This handler decodes its own parameters because its row in the table takes the whole call, not
  // the decoded form.
  auto p = decode<TargetParams>(call.params);
  if (!p) return std::unexpected(p.error());
  // The phone's path leaves before the inbox lookup and hands over the bare target.
  if (p->source == Source::phone) return answering::stop_from_phone(call.service, p->target);
  auto entry = entry_of(call.service, p->target);
  if (!entry) return std::unexpected(Failure::no_such_agent(fmt::format("{} is not in the inbox", p->target)));
  if (auto sent = panex::send_key_sequence(call.service.flockets().of(entry->origin), entry->target, {"ctrl+c"}); !sent)
    return std::unexpected(from_panex(sent.error()));
  return nlohmann::json{{"sent", true}};
}

// An empty text only presses Enter.
Outcome type_line(Parts& service, const TypeParams& p) {
  auto entry = entry_of(service, p.target);
  if (!entry) return std::unexpected(Failure::no_such_agent(fmt::format("{} is not in the inbox", p.target)));
  const panex::Flocket& flocket = service.flockets().of(entry->origin);
  if (!p.text.empty()) {
    // The text is cleaned, and may be refused, before any of it reaches the pane.
    auto cleaned = typed_text(p.text);
    if (!cleaned) return std::unexpected(cleaned.error());
    if (auto typed = panex::send_text(flocket, entry->pane_id, *cleaned); !typed)
      return std::unexpected(from_panex(typed.error()));
  }
  // Enter goes last and only after the text was sent without error, so a failed send never submits
  // a line. If Enter itself fails, the text has already gone to the pane.
  if (auto entered = panex::send_key_sequence(flocket, entry->target, {"enter"}); !entered)
    return std::unexpected(from_panex(entered.error()));
  return nlohmann::json{{"sent", true}};
}

}  // namespace

// The rows are static because the returned span only points at them and is used after this call
// ends.
std::span<const Method> agent_methods() {
  static const Method rows[] = {
      {"agent.move", decoded<TargetParams, move_in>},        {"agent.chat", decoded<TargetParams, chat>},
      {"agent.suggest", decoded<TargetParams, suggest>},     {"agent.type", decoded<TypeParams, type_line>},
      {"agent.mark_read", decoded<TargetParams, mark_read>}, {"agent.interrupt", interrupt},
  };
  return rows;
}

}  // namespace service
