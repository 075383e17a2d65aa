// Forms that take several answers: ticking one choice at a time and
// submitting the form; and the agent's terminal text for the app to show.
// Ticking watches each press take effect and claims nothing; submitting
// claims the question like an answer.
#include "service/inbox_form.h"

#include <fmt/format.h>

#include "answering/answering.h"
#include "answering/screen.h"
#include "panex/verbs.h"
#include "service/internal/gates.h"

namespace service {

using namespace answering;

namespace {

using question::Choice;
using question::ChoiceKind;
using question::Question;

constexpr std::uint32_t kHistoryLines = 400;

bool in_a_field(const Question& q) {
  for (const Choice& c : q.choices)
    if (c.selected && c.kind == ChoiceKind::typed) return true;
  return false;
}

}  // namespace

Outcome toggle(Parts& service, const std::string& target, const std::string& question, std::uint8_t key,
               Source source) {
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(service, target, key)) return std::unexpected(*refused);
  auto form = several_answers(service, target);
  if (!form) return std::unexpected(form.error());
  const Choice* choice = choice_with(form->question, key);
  if (!choice) return std::unexpected(no_such_option(target, key));
  if (choice->kind != ChoiceKind::answer)
    return std::unexpected(Failure::needs_typing("That answer has to be typed. Answer it in its terminal."));

  const panex::Flocket& flocket = service.flockets().of(form->origin);
  const Question& asked = form->question;
  auto screen = read_screen(flocket, target, asked);
  if (!screen) return std::unexpected(screen.error());
  auto now = current_question(*screen, asked);
  if (!now) return std::unexpected(question_changed(target));
  // A number typed in a text field would be text, not a tick.
  if (in_a_field(*now)) {
    if (auto left = press(flocket, target, off_the_field(*now)); !left) return std::unexpected(left.error());
    auto off = watch_until(
        flocket, target, asked, [](const Question& q) { return !in_a_field(q); }, question_changed(target),
        service.clock());
    if (!off) return std::unexpected(off.error());
    now = std::move(*off);
  }
  const Choice* box = choice_with(*now, key);
  if (!box || !box->ticked) return std::unexpected(question_changed(target));
  const bool before = *box->ticked;

  if (auto pressed = press(flocket, target, {std::to_string(key)}); !pressed) return std::unexpected(pressed.error());
  auto flipped = watch_until(
      flocket, target, asked,
      [&](const Question& q) {
        const Choice* c = choice_with(q, key);
        return c && c->ticked && *c->ticked != before;
      },
      Failure::tick_not_shown("Vorn pressed the option but couldn't see its tick change. Check the agent's terminal."),
      service.clock());
  if (!flipped) return std::unexpected(flipped.error());
  service.inbox().with([&](inbox::Inbox& in) { in.set_question(form->origin, form->pane_id, std::move(*flipped)); });
  return nlohmann::json{{"key", key}, {"ticked", !before}};
}

Outcome submit(Parts& service, const std::string& target, const std::string& question) {
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  auto form = several_answers(service, target);
  if (!form) return std::unexpected(form.error());
  auto sent = send_claimed(service, *form, target, [&](const Question& fresh) -> Outcome {
    question::Keys keys = {"tab"};  // OpenCode submits its form with Tab
    if (fresh.agent != question::Agent::opencode) {
      auto moves = fresh.moves_to_submit();
      if (!moves) return std::unexpected(question_changed(target));
      keys = std::move(*moves);
      keys.push_back("enter");
    }
    if (auto pressed = press(service.flockets().of(form->origin), target, keys); !pressed)
      return std::unexpected(pressed.error());
    return nlohmann::json{{"submitted", true}};
  });
  if (!sent) return std::unexpected(sent.error());
  if (!sent->gone)
    return std::unexpected(
        Failure::submit_not_shown("Vorn pressed Submit but the question didn't move on. Check the agent's terminal."));
  return std::move(sent->result);
}

Outcome screen(Parts& service, const std::string& target) {
  auto entry = entry_of(service, target);
  if (!entry) return std::unexpected(Failure::no_such_agent(fmt::format("{} is no longer running.", target)));
  const bool visible = entry->needs_you() || entry->reported == panex::AgentState::Working;

  const panex::Flocket& flocket = service.flockets().of(entry->origin);
  auto text = visible ? panex::read(flocket, target, panex::Source::Visible, std::nullopt, true)
                      : panex::read(flocket, target, panex::Source::Recent, kHistoryLines, true);
  if (!visible && !text && std::holds_alternative<panex::Error::Refused>(text.error().kind))
    text = panex::read(flocket, target, panex::Source::Visible, std::nullopt, true);
  if (!text) return std::unexpected(from_panex(text.error()));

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
  return service::toggle(service, p.target, *question, p.key, p.source);
}

Outcome submit(Parts& service, const TargetParams& p) {
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  return service::submit(service, p.target, *question);
}

Outcome screen(Parts& service, const TargetParams& p) { return service::screen(service, p.target); }

}  // namespace

std::span<const Method> inbox_form_methods() {
  static const Method rows[] = {
      {"inbox.toggle", decoded<TargetParams, toggle>},
      {"inbox.submit", decoded<TargetParams, submit>},
      {"inbox.screen", decoded<TargetParams, screen>},
  };
  return rows;
}

}  // namespace service
