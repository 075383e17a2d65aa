// The person's answers once the door's checks passed: a choice picked or
// typed, a choice typed into a several-answers form, a question held by
// Claude Code's permission hook, a form's ticks and submit, a question
// allowed for the session, and the phone's stop.
#include <fmt/format.h>

#include <variant>

#include "agent_kind/agent_kind.h"
#include "answering/answering.h"
#include "answering/screen.h"
#include "claude_hook/claude_hook.h"
#include "panex/verbs.h"

namespace answering {
namespace {

using question::Choice;
using question::ChoiceKind;
using question::Question;

Failure only_typed_takes_text() { return Failure::bad_params("Only the \"Type something\" choice takes typed text."); }

// Tells whether the cursor stands in a text field, taken as a selected choice of the typed kind.
// `tick` asks this of a fresh reading before it presses a digit.
bool in_a_field(const Question& q) {
  for (const Choice& c : q.choices)
    if (c.selected && c.kind == ChoiceKind::typed) return true;
  return false;
}

// Types into a typed choice of a several-answers form and ticks it.
Outcome type_ticked(Parts& service, const Asking& form, const std::string& target, std::uint8_t key,
                    const std::string& text) {
  const Choice* choice = choice_with(form.question, key);
  if (!choice) return std::unexpected(no_such_option(target, key));
  if (choice->kind != ChoiceKind::typed) return std::unexpected(only_typed_takes_text());
  // The text is checked before the first key, so text that is refused leaves the cursor and the
  // field as they were.
  auto cleaned = typed_text(text);
  if (!cleaned) return std::unexpected(cleaned.error());

  const panex::Flocket& flocket = service.flockets().of(form.origin);
  const Question& asked = form.question;
  // Each wait names its own failure for the timeout: up to the typing a miss means the question
  // changed, while after it the person must be told that text may already stand in the field.
  auto watch = [&](const Test& test, Failure timeout) {
    return watch_until(flocket, target, asked, test, std::move(timeout), service.clock());
  };
  auto selected = [&](const Question& q) { return is_selected(q, key); };

  auto screen = read_screen(flocket, target, asked);
  if (!screen) return std::unexpected(screen.error());
  // The moves are worked out from this reading and not from the inbox's, since the cursor may have
  // moved since the question was stored.
  auto now = current_question(*screen, asked);
  if (!now) return std::unexpected(question_changed(target));
  if (auto moved = move_to_choice(flocket, target, *now, key); !moved) return std::unexpected(moved.error());
  // `on` is the reading with the field selected. It tells below whether a draft must be cleared,
  // and at the end which keys lead off the field.
  auto on = watch(selected, question_changed(target));
  if (!on) return std::unexpected(on.error());

  // Text left in the field from before is cleared first.
  if (const Choice* field = choice_with(*on, key); field && field->has_draft()) {
    if (auto cleared = press(flocket, target, {"ctrl+u"}); !cleared) return std::unexpected(cleared.error());
    // The new text waits until the field is seen empty, so it can't be joined to the old draft. A
    // choice that no longer reads as typed counts as empty too, but it must still be the selected
    // one.
    auto empty = watch(
        [&](const Question& q) {
          const Choice* c = choice_with(q, key);
          return c && c->selected && (c->kind != ChoiceKind::typed || !c->has_draft());
        },
        question_changed(target));
    if (!empty) return std::unexpected(empty.error());
  }

  if (auto typed = panex::send_text(flocket, form.pane_id, *cleaned); !typed)
    return std::unexpected(service::from_panex(typed.error()));
  // OpenCode ticks a typed answer only once Enter confirms it.
  if (asked.agent == question::Agent::opencode) {
    // Enter waits for the whole text to show, so that it confirms the finished answer and not a
    // part of it.
    auto shown = watch([&](const Question& q) { return shows_text(q, key, *cleaned); }, question_changed(target));
    if (!shown) return std::unexpected(shown.error());
    if (auto entered = press(flocket, target, {"enter"}); !entered) return std::unexpected(entered.error());
  }
  // Both must show in the same reading, the text in the field and its tick: a tick alone could be
  // left from the earlier draft.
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
  // The result of this wait can't fail the answer, because the tick was already seen. With a
  // reading off the field the inbox gets the form's new state; without one its stored question is
  // left as it is.
  auto off = watch_field(
      flocket, target, asked, [&](const Question& q) { return !is_selected(q, key); }, service.clock());
  if (off && *off) {
    // The rating is done before the inbox lock is taken, as it may look at folders; the lock is
    // then held just to store the result.
    auto reading = inbox::rated_outside(service.inbox(), {form.origin, form.pane_id}, std::move(**off));
    service.inbox().with([&](inbox::Inbox& in) { in.set_question(form.origin, form.pane_id, std::move(reading)); });
  }
  // The label is the cleaned text that was typed, not the label the choice had on the form.
  return nlohmann::json{{"sent", key}, {"label", *cleaned}, {"ticked", true}};
}

// The views point at string literals, so they stay valid after the return. The empty sentence at
// the end is reached just for a value that is none of the named refusals.
std::string_view sentence(allow::Refusal refusal) {
  switch (refusal) {
    case allow::Refusal::not_a_request:
      return "There's nothing to allow in this question. Answer it as usual.";
    case allow::Refusal::unsure:
      return "Vorn can't read this question well enough to allow it. Answer it in its terminal.";
    case allow::Refusal::risky:
      return "Risky requests can't be allowed for a session. Answer this one yourself.";
    case allow::Refusal::no_plain_yes:
      return "This question has no plain Yes for Vorn to press. Answer it as usual.";
    case allow::Refusal::elsewhere:
      return "This agent runs outside Vorn, so Vorn can't answer it by itself.";
    case allow::Refusal::prompt_only:
      return "This question doesn't say what it would do, so there's nothing to allow. Answer it yourself.";
  }
  return "";
}

// The failure for a refusal of `inbox::Inbox::allow`.
Failure allowing_failure(std::string_view target, const inbox::AllowRefusal& refusal) {
  // The refusal holds either a claim's refusal, worded as `claim` words it, or the allowance's own
  // reason, whose word becomes the failure's code and whose sentence its message.
  if (const auto* claim = std::get_if<inbox::Refusal>(&refusal))
    return *claim == inbox::Refusal::answered ? answered(target) : stale(target);
  const auto reason = std::get<allow::Refusal>(refusal);
  return {std::string(allow::word(reason)), std::string(sentence(reason))};
}

}  // namespace

Outcome answer_choice(Parts& service, const std::string& target, std::uint8_t key,
                      const std::optional<std::string>& text) {
  // When the target has no such form, the failure is dropped on purpose: the checks below run on
  // the same entry and give the failure that fits, such as an unknown agent or an unsure reading.
  if (text)
    if (auto form = several_answers(service, target)) return type_ticked(service, *form, target, key, *text);

  // Copies of what the answer needs, taken under the lock, because the entry may change as soon as
  // the lock is let go and the sending runs without it.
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
    // A form that takes several answers gets here when no text came with the key. Picking one
    // choice would not finish it, so it has to go through `tick` and `submit_form`.
    if (q.ask && q.ask->several_answers) return std::unexpected(answering::several_answers());
    Chosen out{{q, entry->origin, entry->pane_id}, *choice, std::nullopt};
    if (choice->kind == ChoiceKind::typed) {
      if (!text)
        return std::unexpected(
            Failure::needs_typing(fmt::format("That answer has to be typed. Answer {} in its terminal.", target)));
      // A single typed answer refuses a field that already holds text, whereas `type_ticked`
      // clears it. Both this and the cleaning come before the claim, so a refusal here leaves the
      // question free to be answered.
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
  // Runs after the claim and the settle wait. A failure returned from here makes `send_claimed`
  // give the claim back, so the person can try again.
  auto sent = send_claimed(service, chosen->asking, target, [&](const Question& fresh) -> Outcome {
    if (chosen->typed)
      return answer_typed(flocket, target, chosen->asking.pane_id, chosen->asking.question, key, *chosen->typed,
                          service.clock());
    // The keys are worked out from the reading taken just now, so they fit the screen as it stands
    // and not as the inbox last stored it.
    auto keys = keys_to_pick(fresh, target, key);
    if (!keys) return std::unexpected(keys.error());
    if (auto pressed = press(flocket, target, *keys); !pressed) return std::unexpected(pressed.error());
    return nlohmann::json{{"sent", key}, {"label", chosen->choice.label}};
  });
  if (!sent) return std::unexpected(sent.error());
  // A question still shown stays in the inbox for the person to see.
  return std::move(sent->result);
}

std::optional<std::string> held_by_hook(Parts& service, const std::string& target) {
  auto pane = service.inbox().with([&](inbox::Inbox& in) -> std::optional<std::string> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || entry->origin != panex::Origin::Elsewhere) return std::nullopt;
    return entry->pane_id;
  });
  // The hook is asked after the inbox lock is released. It may stop waiting before the answer
  // comes, which `answer_held` notices when the hook doesn't take it.
  if (!pane || !claude_hook::wait::question(*pane)) return std::nullopt;
  return pane;
}

Outcome answer_held(Parts& service, const std::string& target, const std::string& pane, const std::string& question,
                    std::uint8_t key) {
  auto chosen = service.inbox().with([&](inbox::Inbox& in) -> std::expected<Choice, Failure> {
    const inbox::Entry* entry = in.find(target);
    if (!entry || !entry->question) return std::unexpected(nothing_to_answer(target));
    const Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    return *choice;
  });
  if (!chosen) return std::unexpected(chosen.error());
  // The choice was looked up in whatever question the entry held, without comparing ids. The claim
  // names the id the person saw, and its refusal stops the answer before the hook hears of it.
  auto previous = claim(service, target, question);
  if (!previous) return std::unexpected(previous.error());
  // The hook is told just whether the choice declines, not which key was picked: two choices that
  // both don't decline give it the same decision.
  if (!claude_hook::wait::answer(pane, chosen->declines)) {
    service.inbox().with([&](inbox::Inbox& in) { in.release(target, question, *previous); });
    return std::unexpected(stale(target));
  }
  // No screen is followed for an agent outside the pane servers, so the question is taken out of
  // the inbox here, once the hook has its decision.
  service.inbox().with([&](inbox::Inbox& in) { in.set_question(panex::Origin::Elsewhere, pane, std::nullopt); });
  return nlohmann::json{{"sent", key}, {"label", chosen->label}};
}

Outcome tick(Parts& service, const std::string& target, std::uint8_t key) {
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
    // Leaving the field redraws the form, so the tick below is read from the new reading.
    now = std::move(*off);
  }
  const Choice* box = choice_with(*now, key);
  if (!box || !box->ticked) return std::unexpected(question_changed(target));
  // The key flips the box, so its state must come from the screen just before the press. A box
  // shown ticked gives `before` true, the wait looks for false, and the reply says `ticked` false;
  // a stored state that was out of date would turn this round.
  const bool before = *box->ticked;

  if (auto pressed = press(flocket, target, {std::to_string(key)}); !pressed) return std::unexpected(pressed.error());
  auto flipped = watch_until(
      flocket, target, asked,
      [&](const Question& q) {
        // A reading without the choice, or without a tick state for it, doesn't count as a flip;
        // the wait goes on until the opposite state is seen or time runs out.
        const Choice* c = choice_with(q, key);
        return c && c->ticked && *c->ticked != before;
      },
      Failure::tick_not_shown("Vorn pressed the option but couldn't see its tick change. Check the agent's terminal."),
      service.clock());
  if (!flipped) return std::unexpected(flipped.error());
  auto reading = inbox::rated_outside(service.inbox(), {form->origin, form->pane_id}, std::move(*flipped));
  service.inbox().with([&](inbox::Inbox& in) { in.set_question(form->origin, form->pane_id, std::move(reading)); });
  return nlohmann::json{{"key", key}, {"ticked", !before}};
}

Outcome submit_form(Parts& service, const std::string& target) {
  auto form = several_answers(service, target);
  if (!form) return std::unexpected(form.error());
  auto sent = send_claimed(service, *form, target, [&](const Question& fresh) -> Outcome {
    question::Keys keys = {"tab"};  // OpenCode submits its form with Tab
    if (fresh.agent != question::Agent::opencode) {
      // Other agents need the cursor brought to Submit first, counted from the fresh reading:
      // moves of two keys become three with Enter. With no known way there nothing is pressed, and
      // the claim is given back.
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
  // Unlike `answer_choice`, a form still on screen is reported as a failure. The keys did go, so
  // the claim stays and Submit is not pressed again.
  if (!sent->gone)
    return std::unexpected(
        Failure::submit_not_shown("Vorn pressed Submit but the question didn't move on. Check the agent's terminal."));
  return std::move(sent->result);
}

Outcome allow_for_session(Parts& service, const std::string& target, const std::string& question) {
  auto made = service.inbox().with([&](inbox::Inbox& in) { return in.allow(target, question); });
  if (!made) return std::unexpected(allowing_failure(target, made.error()));
  // Runs outside the inbox lock, which it takes for itself. Passing the allowance's `same` makes
  // the fresh reading match what was just allowed, so a request swapped in meanwhile gets no key.
  auto checked = answer_checked(service, target, question, made->key, made->allowance.same);
  if (!checked) {
    // A failed first answer leaves no new allowance behind.
    if (made->is_new) service.inbox().with([&](inbox::Inbox& in) { in.revoke(made->allowance.id); });
    return std::unexpected(checked.error());
  }
  return nlohmann::json{{"allowance", made->allowance}, {"sent", made->key}, {"label", checked->label}};
}

Outcome stop_from_phone(Parts& service, const std::string& target) {
  auto entry = parts::entry_of(service, target);
  if (!entry) return std::unexpected(Failure::no_such_agent("That agent isn't running any more. Nothing was stopped."));
  const bool working = entry->reported == panex::AgentState::Working;
  // An agent that waits on a question can be stopped too, though it isn't reported as working.
  if (!working && !entry->needs_you())
    return std::unexpected(Failure::not_working(fmt::format("{} isn't working, so there's nothing to stop.", target)));
  question::Keys keys;
  // These kinds get one Escape whether they work or wait. OpenCode gets two, and just while it
  // works: when it merely waits on a question it falls to the refusal below, like the remaining
  // kinds.
  if (agent_kind::is(entry->kind, {agent_kind::Kind::claude, agent_kind::Kind::codex, agent_kind::Kind::vibe}))
    keys = {"escape"};
  else if (agent_kind::parse(entry->kind) == agent_kind::Kind::opencode && working)
    keys = {"escape", "escape"};
  else
    return std::unexpected(
        Failure::not_from_phone(fmt::format("Vorn can't stop {} from the phone. Stop it on your Mac.", target)));
  if (auto pressed = press(service.flockets().of(entry->origin), target, keys); !pressed)
    return std::unexpected(pressed.error());
  // Says that the keys went, not that the agent stopped: the screen is neither read before them
  // nor followed after.
  return nlohmann::json{{"sent", true}};
}

}  // namespace answering
