// The delivery thread: every second, the notice of each approved message
// typed into its receiver's pane once that pane is free, then the watch.
#include <fmt/format.h>

#include "agent_kind/agent_kind.h"
#include "base/clock/clock.h"
#include "panex/verbs.h"
#include "talk/deliver.h"

namespace talk {
namespace {

std::string_view label(const Message& m) {
  if (m.kind == Kind::reply) return "A reply";
  return m.answer_only ? "A question" : "A request";
}

// The receiver's kind when it may be typed into: in Vorn's own panes, not
// waiting on the person, and not working unless its kind takes a prompt
// while it works (a working Codex never does).
std::optional<std::string> ready_kind(const inbox::Inbox& inbox, const std::string& name) {
  const inbox::Entry* entry = inbox.find(name);
  if (!entry || entry->origin != panex::Origin::Vorn || entry->needs_you()) return std::nullopt;
  const bool types_while_working = agent_kind::is(entry->kind, {agent_kind::Kind::claude, agent_kind::Kind::opencode,
                                                                agent_kind::Kind::vibe, agent_kind::Kind::grok});
  if (entry->reported == panex::AgentState::Working && !types_while_working) return std::nullopt;
  return entry->kind;
}

}  // namespace

std::string thread_marker(std::string_view thread) { return fmt::format("via Vorn (thread {})", thread); }

std::string delivery_prompt(const Message& m) {
  return fmt::format(
      "{} from {} {}: another agent, not your user. Read it with the vorn check_messages tool, and answer with the "
      "vorn reply tool.",
      label(m), m.from.name, thread_marker(m.thread));
}

void deliver_once(locks::Named<Talk>& talk, locks::Named<inbox::Inbox>& inbox, const panex::Flocket& own,
                  std::uint64_t now) {
  const auto due = talk.with([](Talk& t) { return t.due(); });
  for (const Message& m : due) {
    const auto kind = inbox.with([&](inbox::Inbox& in) { return ready_kind(in, m.to.name); });
    if (!kind) continue;
    auto plain = panex::read(own, m.to.name, panex::Source::Visible, std::nullopt, false);
    auto ansi = panex::read(own, m.to.name, panex::Source::Visible, std::nullopt, true);
    if (!plain || !ansi || can_deliver_to(*kind, *plain, *ansi) != Gate::free) continue;
    if (!panex::prompt(own, m.to.name, delivery_prompt(m))) continue;
    talk.with([&](Talk& t) { t.delivered(m.id, now); });
  }
}

void deliver_forever(locks::Shared<Talk> talk, locks::Shared<inbox::Inbox> inbox, panex::Flocket own) {
  session::Sessions sessions;
  for (;;) {
    deliver_once(*talk, *inbox, own, talk::now());
    watch_once(*talk, *inbox, own, sessions, talk::now());
    clocks::real().sleep(std::chrono::seconds(1));
  }
}

}  // namespace talk
