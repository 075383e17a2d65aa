// Forms that take several answers, ticked one choice at a time and
// submitted, once the door's checks passed (the steps on the screen are
// answering's); and the agent's terminal text for the app to show.
#include "service/inbox_form.h"

#include <fmt/format.h>

#include "answering/answering.h"
#include "answering/screen.h"
#include "panex/verbs.h"
#include "service/internal/gates.h"

namespace service {

using namespace answering;

namespace {

// How far back a read goes for an agent that is neither working nor waiting for the person.
constexpr std::uint32_t kHistoryLines = 400;

}  // namespace

Outcome toggle(Parts& service, const std::string& target, const std::string& question, std::uint8_t key,
               Source source) {
  // Tested before the phone's gate, so a question that is no longer open is refused as such
  // whatever the source. The inbox is held for this test alone, not while the choice is ticked.
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(service, target, key)) return std::unexpected(*refused);
  return tick(service, target, key);
}

// Takes no key, as the choices were ticked by earlier toggles; the question is tested again
// because it may have changed since the last of them.
Outcome submit(Parts& service, const std::string& target, const std::string& question) {
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  return submit_form(service, target);
}

Outcome screen(Parts& service, const std::string& target) {
  auto entry = entry_of(service, target);
  if (!entry) return std::unexpected(Failure::no_such_agent(fmt::format("{} is no longer running.", target)));
  // A working or waiting agent is shown by what is on its screen now. For any other, the recent
  // lines tell more, such as the end of its last reply.
  const bool visible = entry->needs_you() || entry->reported == panex::AgentState::Working;

  const panex::Flocket& flocket = service.flockets().of(entry->origin);
  auto text = visible ? panex::read(flocket, target, panex::Source::Visible, std::nullopt, true)
                      : panex::read(flocket, target, panex::Source::Recent, kHistoryLines, true);
  // Only a refused read of the recent lines is tried again with the visible screen. Other errors
  // go straight to the caller, and a visible read that failed isn't repeated.
  if (!visible && !text && std::holds_alternative<panex::Error::Refused>(text.error().kind))
    text = panex::read(flocket, target, panex::Source::Visible, std::nullopt, true);
  if (!text) return std::unexpected(from_panex(text.error()));

  // The size is an extra: when it can't be read or there is none, both stay null and the text is
  // still sent.
  nlohmann::json cols = nullptr, rows = nullptr;
  if (auto size = panex::pane_size(flocket, entry->pane_id); size && *size) {
    cols = (*size)->width;
    rows = (*size)->height;
  }
  return nlohmann::json{
      {"text", std::move(*text)}, {"origin", json::word(entry->origin)}, {"cols", cols}, {"rows", rows}};
}

namespace {

Outcome toggle(Parts& service, const TargetParams& p) {
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  // The qualified name reaches the function above, which has the checks, rather than this
  // overload.
  return service::toggle(service, p.target, *question, p.key, p.source);
}

Outcome submit(Parts& service, const TargetParams& p) {
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  return service::submit(service, p.target, *question);
}

// Reading needs no question, so one that is absent or out of date doesn't matter here; only the
// target is used.
Outcome screen(Parts& service, const TargetParams& p) { return service::screen(service, p.target); }

}  // namespace

// The three methods share one params record, and each handler takes from it what it needs.
std::span<const Method> inbox_form_methods() {
  static const Method rows[] = {
      {"inbox.toggle", decoded<TargetParams, toggle>},
      {"inbox.submit", decoded<TargetParams, submit>},
      {"inbox.screen", decoded<TargetParams, screen>},
  };
  return rows;
}

}  // namespace service
