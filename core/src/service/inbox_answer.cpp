#include "service/inbox_answer.h"

#include <fmt/format.h>

#include "answer_check/answer_check.h"
#include "answering/answering.h"
#include "answering/screen.h"
#include "claude_hook/claude_hook.h"
#include "panex/verbs.h"
#include "question/parse.h"
#include "service/internal/gates.h"

namespace service {

using namespace answering;

namespace {

using question::Choice;
using question::ChoiceKind;
using question::Question;

Failure only_typed_takes_text() { return Failure::bad_params("Only the \"Type something\" choice takes typed text."); }

// Types into a typed choice of a several-answers form and ticks it.
Outcome type_ticked(Parts& service, const Asking& form, const std::string& target, std::uint8_t key,
                    const std::string& text);

}  // namespace

std::expected<std::string, Failure> TargetParams::question_id() const {
  if (!question || question->empty())
    return std::unexpected(Failure::bad_params("An answer must name the question it answers."));
  return *question;
}

Outcome answer(Parts& service, const std::string& target, const std::string& question, std::uint8_t key,
               const std::optional<std::string>& text, Source source) {
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(service, target, key)) return std::unexpected(*refused);
  if (text)
    if (auto form = several_answers(service, target)) return type_ticked(service, *form, target, key, *text);

  struct Chosen {
    Asking asking;
    Choice choice;
    std::optional<std::string> typed;  // the cleaned text for a typed choice
  };
  auto chosen = service.inbox().with([&](inbox::Inbox& in) -> std::expected<Chosen, Failure> {
    const inbox::Entry* entry = in.find(target);
    if (!entry) return std::unexpected(no_such_agent(target));
    if (!entry->question) return std::unexpected(nothing_to_answer(target));
    const Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    const Question& q = *entry->question;
    if (q.confidence == question::Confidence::unsure) return std::unexpected(unsure(target));
    if (q.ask && q.ask->several_answers) return std::unexpected(answering::several_answers());
    Chosen out{{q, entry->origin, entry->pane_id}, *choice, std::nullopt};
    if (choice->kind == ChoiceKind::typed) {
      if (!text)
        return std::unexpected(
            Failure::needs_typing(fmt::format("That answer has to be typed. Answer {} in its terminal.", target)));
      if (choice->has_draft()) return std::unexpected(has_draft());
      auto cleaned = typed_text(*text);
      if (!cleaned) return std::unexpected(cleaned.error());
      out.typed = std::move(*cleaned);
    } else if (text) {
      return std::unexpected(only_typed_takes_text());
    }
    return out;
  });
  if (!chosen) return std::unexpected(chosen.error());

  const panex::Flocket& flocket = service.flockets().of(chosen->asking.origin);
  auto sent = send_claimed(service, chosen->asking, target, [&](const Question& fresh) -> Outcome {
    if (chosen->typed)
      return answer_typed(flocket, target, chosen->asking.pane_id, chosen->asking.question, key, *chosen->typed,
                          service.clock());
    auto keys = keys_to_pick(fresh, target, key);
    if (!keys) return std::unexpected(keys.error());
    if (auto pressed = press(flocket, target, *keys); !pressed) return std::unexpected(pressed.error());
    return nlohmann::json{{"sent", key}, {"label", chosen->choice.label}};
  });
  if (!sent) return std::unexpected(sent.error());
  if (!sent->gone) return std::unexpected(not_taken(target));
  return std::move(sent->result);
}

namespace {

Outcome type_ticked(Parts& service, const Asking& form, const std::string& target, std::uint8_t key,
                    const std::string& text) {
  const Choice* choice = choice_with(form.question, key);
  if (!choice) return std::unexpected(no_such_option(target, key));
  if (choice->kind != ChoiceKind::typed) return std::unexpected(only_typed_takes_text());
  auto cleaned = typed_text(text);
  if (!cleaned) return std::unexpected(cleaned.error());

  const panex::Flocket& flocket = service.flockets().of(form.origin);
  const Question& asked = form.question;
  auto watch = [&](const Test& test, Failure timeout) {
    return watch_until(flocket, target, asked, test, std::move(timeout), service.clock());
  };
  auto selected = [&](const Question& q) { return is_selected(q, key); };

  auto screen = read_screen(flocket, target, asked);
  if (!screen) return std::unexpected(screen.error());
  auto now = current_question(*screen, asked);
  if (!now) return std::unexpected(question_changed(target));
  if (auto moved = move_to_choice(flocket, target, *now, key); !moved) return std::unexpected(moved.error());
  auto on = watch(selected, question_changed(target));
  if (!on) return std::unexpected(on.error());

  // Text left in the field from before is cleared first.
  if (const Choice* field = choice_with(*on, key); field && field->has_draft()) {
    if (auto cleared = press(flocket, target, {"ctrl+u"}); !cleared) return std::unexpected(cleared.error());
    auto empty = watch(
        [&](const Question& q) {
          const Choice* c = choice_with(q, key);
          return c && c->selected && (c->kind != ChoiceKind::typed || !c->has_draft());
        },
        question_changed(target));
    if (!empty) return std::unexpected(empty.error());
  }

  if (auto typed = panex::send_text(flocket, form.pane_id, *cleaned); !typed)
    return std::unexpected(from_panex(typed.error()));
  // OpenCode ticks a typed answer only once Enter confirms it.
  if (asked.agent == question::Agent::opencode) {
    auto shown = watch([&](const Question& q) { return shows_text(q, key, *cleaned); }, question_changed(target));
    if (!shown) return std::unexpected(shown.error());
    if (auto entered = press(flocket, target, {"enter"}); !entered) return std::unexpected(entered.error());
  }
  auto ticked = watch(
      [&](const Question& q) {
        const Choice* c = choice_with(q, key);
        return shows_text(q, key, *cleaned) && c->ticked == true;
      },
      Failure::typing_not_shown(fmt::format(
          "Vorn typed the answer but couldn't see it ticked in {}'s question. Check its terminal.", target)));
  if (!ticked) return std::unexpected(ticked.error());

  // The answer is in and ticked; leaving the field is only tidying up.
  if (auto left = press(flocket, target, off_the_field(*on)); !left) return std::unexpected(left.error());
  auto off = watch_field(
      flocket, target, asked, [&](const Question& q) { return !is_selected(q, key); }, service.clock());
  if (off && *off)
    service.inbox().with([&](inbox::Inbox& in) { in.set_question(form.origin, form.pane_id, std::move(**off)); });
  return nlohmann::json{{"sent", key}, {"label", *cleaned}, {"ticked", true}};
}

}  // namespace

// Answers to the permission questions of Claude Code agents outside the
// pane servers. Their question waits in the permission hook, so the answer
// goes back as the hook's decision instead of keys. The question is
// claimed before the decision goes, so it is answered at most once; when
// no request takes the decision the claim is given back, as nothing was
// sent.
std::optional<Outcome> answer_by_hook(Parts& service, const std::string& target,
                                      const std::optional<std::string>& question, std::uint8_t key, Source source) {
  auto pane = service.inbox().with([&](inbox::Inbox& in) -> std::optional<std::string> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || entry->origin != panex::Origin::Elsewhere) return std::nullopt;
    return entry->pane_id;
  });
  if (!pane || !claude_hook::wait::question(*pane)) return std::nullopt;
  if (!question || question->empty())
    return std::unexpected(Failure::bad_params("An answer must name the question it answers."));
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, *question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(service, target, key)) return std::unexpected(*refused);

  auto chosen = service.inbox().with([&](inbox::Inbox& in) -> std::expected<question::Choice, Failure> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || !entry->question) return std::unexpected(nothing_to_answer(target));
    const question::Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    return *choice;
  });
  if (!chosen) return std::unexpected(chosen.error());
  auto previous = claim(service, target, *question);
  if (!previous) return std::unexpected(previous.error());
  if (!claude_hook::wait::answer(*pane, chosen->declines)) {
    service.inbox().with([&](inbox::Inbox& in) { in.release(target, *question, *previous); });
    return std::unexpected(stale(target));
  }
  service.inbox().with([&](inbox::Inbox& in) { in.set_question(panex::Origin::Elsewhere, *pane, std::nullopt); });
  return nlohmann::json{{"sent", key}, {"label", chosen->label}};
}

namespace {

// Questions held by Claude Code's permission hook are answered through the
// hook; any other answer types.
Outcome answer(Parts& service, const TargetParams& p) {
  if (p.source == Source::voice)
    if (auto refused = voice_may_answer(service, p.target, p.key)) return std::unexpected(*refused);
  if (auto hooked = answer_by_hook(service, p.target, p.question, p.key, p.source)) return std::move(*hooked);
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  return answer(service, p.target, *question, p.key, p.text, p.source);
}

}  // namespace

std::span<const Method> inbox_answer_methods() {
  static const Method rows[] = {
      {"inbox.answer", decoded<TargetParams, answer>},
  };
  return rows;
}

}  // namespace service
