// "inbox.answer" and the answers the service gives by itself. Nothing is
// typed on a stale view: a fresh read must still show the same question,
// and the question's id is claimed before any key goes, so each question
// is answered at most once. The inbox lock is taken only for the short
// steps in between.
#include <fmt/format.h>

#include "panex/verbs.h"
#include "question/parse.h"
#include "service/answer.h"
#include "service/service.h"

namespace service {
namespace {

using question::Choice;
using question::ChoiceKind;
using question::Question;

// How long follow watches for a question to leave the screen, and its pause between looks. At 50
// ms a pause, two seconds leave room for about 40 looks, fewer when reading the screen is slow.
constexpr auto kFollowWindow = std::chrono::seconds(2);
constexpr auto kFollowPoll = std::chrono::milliseconds(50);

Failure no_such_agent(std::string_view target) {
  return {"no_such_agent", fmt::format("{} is not in the inbox", target)};
}

// The refusal for a question whose reading has low confidence, where a key could pick the wrong
// choice.
Failure unsure(std::string_view target) {
  return {"unsure",
          fmt::format("Vorn can't read {}'s question well enough to answer it. Answer it in its terminal.", target)};
}

Failure only_typed_takes_text() { return {"bad_params", "Only the \"Type something\" choice takes typed text."}; }

}  // namespace

// Checks the request against the inbox, copies out what it needs, and presses or types the answer
// through send_claimed. The lock is let go between these steps, so later steps check again what
// may have changed. The reply holds the key and the label of the choice.
Outcome Service::answer(const std::string& target, const std::string& question, std::uint8_t key,
                        const std::optional<std::string>& text, Source source) {
  if (auto refused = inbox_->with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(target, key)) return std::unexpected(*refused);
  // Text for a question that takes several answers fills in a field of the form and goes to
  // type_ticked. If several_answers refuses, its failure is dropped here and the checks below find
  // the fitting one, such as unsure.
  if (text)
    if (auto form = several_answers(target)) return type_ticked(*form, target, key, *text);

  // Holds copies, not pointers into the inbox, because it is used after the lock is released.
  struct Chosen {
    Asking asking;
    Choice choice;
    std::optional<std::string> typed;  // the cleaned text for a typed choice
  };
  auto chosen = inbox_->with([&](inbox::Inbox& in) -> std::expected<Chosen, Failure> {
    // The entry is looked up again because it may have gone, or its question changed, since the
    // first check let go of the lock.
    const inbox::Entry* entry = in.find(target);
    if (!entry) return std::unexpected(no_such_agent(target));
    if (!entry->question) return std::unexpected(nothing_to_answer(target));
    const Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    const Question& q = *entry->question;
    if (q.confidence == question::Confidence::unsure) return std::unexpected(unsure(target));
    // The namespace is spelled out because the member function of the same name would hide this
    // one. A form gets here when the request has no text, as ticking alone is not done by this
    // path.
    if (q.ask && q.ask->several_answers) return std::unexpected(service::several_answers());
    Chosen out{{q, entry->origin, entry->pane_id}, *choice, std::nullopt};
    // Text and choice must fit together: a typed choice needs text, and any other choice refuses
    // it. A draft already in the field is refused here, whereas type_ticked clears it.
    if (choice->kind == ChoiceKind::typed) {
      if (!text)
        return std::unexpected(
            Failure{"needs_typing", fmt::format("That answer has to be typed. Answer {} in its terminal.", target)});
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

  const panex::Flocket& flocket = flockets_.of(chosen->asking.origin);
  // Runs inside send_claimed, after the fresh read and the claim. The keys are worked out from the
  // fresh question, so they suit the screen as it is now and not as the inbox last saw it.
  auto sent = send_claimed(chosen->asking, target, [&](const Question& fresh) -> Outcome {
    if (chosen->typed)
      return answer_typed(flocket, target, chosen->asking.pane_id, chosen->asking.question, key, *chosen->typed,
                          *clock_);
    auto keys = fresh.keys_for(key);
    if (!keys) return std::unexpected(no_such_option(target, key));
    if (auto pressed = press(flocket, target, *keys); !pressed) return std::unexpected(pressed.error());
    return nlohmann::json{{"sent", key}, {"label", chosen->choice.label}};
  });
  if (!sent) return std::unexpected(sent.error());
  return std::move(sent->result);
}

// The common path for sending an answer: read the screen again, claim the question, send, then
// watch it go. The claim comes before the keys so that two answers to one question can't both be
// sent, and after the read so that a stale question is never claimed.
std::expected<Service::Sent, Failure> Service::send_claimed(const Asking& asking, const std::string& target,
                                                            const Send& send) {
  auto fresh = still_asking(asking.origin, asking.pane_id, target, asking.question);
  if (!fresh) return std::unexpected(fresh.error());
  auto previous = claim(target, asking.question.id);
  if (!previous) return std::unexpected(previous.error());
  Outcome sent = send(*fresh);
  if (!sent) {
    // A failed send gives the claim back and restores what it replaced, so the question can be
    // answered again.
    inbox_->with([&](inbox::Inbox& in) { in.release(target, asking.question.id, *previous); });
    return std::unexpected(sent.error());
  }
  // The claim stays: the same question read again is a new question.
  const bool gone = follow(asking.origin, asking.pane_id, target, asking.question);
  // A false `gone` is not a failure: the answer was sent, but the same question was still showing
  // when the window closed.
  return Sent{std::move(*sent), gone};
}

// Returns the question as it is on the screen now, if it is the same one. If it is not, the inbox
// is given what the screen shows, which may be no question at all, and the caller gets a stale
// refusal.
std::expected<Question, Failure> Service::still_asking(panex::Origin origin, const std::string& pane_id,
                                                       const std::string& target, const Question& question) {
  auto screen = read_screen(flockets_.of(origin), target, question);
  if (!screen) return std::unexpected(screen.error());
  auto parsed = question::parse_with(question.agent, *screen);
  if (parsed && Question::same_question(*parsed, question)) return std::move(*parsed);
  inbox_->with([&](inbox::Inbox& in) { in.set_question(origin, pane_id, std::move(parsed)); });
  return std::unexpected(stale(target));
}

// Returns a copy of the target's question only if it takes several answers and was read with
// enough confidence.
std::expected<Asking, Failure> Service::several_answers(const std::string& target) {
  return inbox_->with([&](inbox::Inbox& in) -> std::expected<Asking, Failure> {
    const inbox::Entry* entry = in.find(target);
    if (!entry) return std::unexpected(no_such_agent(target));
    if (!entry->question) return std::unexpected(nothing_to_answer(target));
    const Question& q = *entry->question;
    if (!q.ask || !q.ask->several_answers)
      return std::unexpected(
          Failure{"bad_params", "Only a question that takes several answers is ticked and submitted."});
    if (q.confidence == question::Confidence::unsure) return std::unexpected(unsure(target));
    return Asking{q, entry->origin, entry->pane_id};
  });
}

// On success it returns what the claim replaced, which send_claimed keeps for a release. A refusal
// says either that the question was already answered or that it is stale.
std::expected<std::optional<std::string>, Failure> Service::claim(const std::string& target,
                                                                  const std::string& question) {
  auto claimed = inbox_->with([&](inbox::Inbox& in) { return in.claim(target, question); });
  if (claimed) return std::move(*claimed);
  return std::unexpected(claimed.error() == inbox::Refusal::answered ? answered(target) : stale(target));
}

// Returns true once the question is gone or another has taken its place, and stores that new state
// in the inbox. A screen that can't be read proves nothing, so it is skipped and tried again.
bool Service::follow(panex::Origin origin, const std::string& pane_id, const std::string& target,
                     const Question& question) {
  const auto end = clock_->now() + kFollowWindow;
  for (;;) {
    if (auto screen = read_screen(flockets_.of(origin), target, question)) {
      auto parsed = question::parse_with(question.agent, *screen);
      if (!parsed || !Question::same_question(*parsed, question)) {
        inbox_->with([&](inbox::Inbox& in) { in.set_question(origin, pane_id, std::move(parsed)); });
        return true;
      }
    }
    // The time is checked after the look, so the screen is read at least once and once more after
    // the last pause.
    if (clock_->now() >= end) return false;
    clock_->sleep(kFollowPoll);
  }
}

// Presses a choice without typed text, for answers the service gives by itself. When `same` is
// given, the question must still match what the allowance was granted for.
std::expected<Answered, Failure> Service::answer_checked(const std::string& target, const std::string& question,
                                                         std::uint8_t key, const std::optional<allow::Same>& same) {
  struct Chosen {
    Asking asking;
    std::string label;
  };
  auto chosen = inbox_->with([&](inbox::Inbox& in) -> std::expected<Chosen, Failure> {
    // This check has to stay first, since the lines after it use the entry and its question
    // without testing them.
    if (auto refused = unanswered(in, target, question)) return std::unexpected(*refused);
    const inbox::Entry* entry = in.find(target);
    // The comparison takes in the agent's folder as well as the question, so an allowance no
    // longer fits once the agent works elsewhere.
    if (same && allow::Same::of(*entry->question, entry->cwd) != *same) return std::unexpected(stale(target));
    const Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    return Chosen{{*entry->question, entry->origin, entry->pane_id}, choice->label};
  });
  if (!chosen) return std::unexpected(chosen.error());
  auto sent = send_claimed(chosen->asking, target, [&](const Question& fresh) -> Outcome {
    auto keys = fresh.keys_for(key);
    if (!keys) return std::unexpected(no_such_option(target, key));
    if (auto pressed = press(flockets_.of(chosen->asking.origin), target, *keys); !pressed)
      return std::unexpected(pressed.error());
    // The result is left empty because the caller is given only the label and whether the question
    // went away.
    return nlohmann::json::object();
  });
  if (!sent) return std::unexpected(sent.error());
  return Answered{chosen->label, sent->gone};
}

// Fills in the typed choice of a form and sees it ticked, without submitting the form. It selects
// the field, clears old text, types, waits for the tick and leaves the field. It does not go
// through send_claimed, so the question is not claimed and the form can take further answers.
Outcome Service::type_ticked(const Asking& form, const std::string& target, std::uint8_t key, const std::string& text) {
  const Choice* choice = choice_with(form.question, key);
  if (!choice) return std::unexpected(no_such_option(target, key));
  if (choice->kind != ChoiceKind::typed) return std::unexpected(only_typed_takes_text());
  auto cleaned = typed_text(text);
  if (!cleaned) return std::unexpected(cleaned.error());

  const panex::Flocket& flocket = flockets_.of(form.origin);
  const Question& asked = form.question;
  // Each step waits on the screen for its effect before the next begins, and returns the question
  // as then read or the given failure.
  auto watch = [&](const Test& test, Failure timeout) {
    return watch_until(flocket, target, asked, test, std::move(timeout), *clock_);
  };
  auto selected = [&](const Question& q) { return is_selected(q, key); };

  auto screen = read_screen(flocket, target, asked);
  if (!screen) return std::unexpected(screen.error());
  auto now = current_question(*screen, asked);
  if (!now) return std::unexpected(question_changed(target));
  if (auto moved = move_to_choice(flocket, target, *now, key); !moved) return std::unexpected(moved.error());
  // Text goes to the pane and not to a named field, so typing must wait until this choice is seen
  // to be selected.
  auto on = watch(selected, question_changed(target));
  if (!on) return std::unexpected(on.error());

  // Text left in the field from before is cleared first.
  if (const Choice* field = choice_with(*on, key); field && field->has_draft()) {
    if (auto cleared = press(flocket, target, {"ctrl+u"}); !cleared) return std::unexpected(cleared.error());
    auto empty = watch(
        [&](const Question& q) {
          const Choice* c = choice_with(q, key);
          // The field counts as empty when it is still selected and either has no draft or is no
          // longer read as a typed choice.
          return c && c->selected && (c->kind != ChoiceKind::typed || !c->has_draft());
        },
        question_changed(target));
    if (!empty) return std::unexpected(empty.error());
  }

  if (auto typed = panex::send_text(flocket, form.pane_id, *cleaned); !typed)
    return std::unexpected(from_panex(typed.error()));
  // OpenCode ticks a typed answer only once Enter confirms it.
  if (asked.agent == question::Agent::opencode) {
    // Enter must wait until the whole text is showing, or it could confirm only part of it.
    auto shown = watch([&](const Question& q) { return shows_text(q, key, *cleaned); }, question_changed(target));
    if (!shown) return std::unexpected(shown.error());
    if (auto entered = press(flocket, target, {"enter"}); !entered) return std::unexpected(entered.error());
  }
  auto ticked = watch(
      [&](const Question& q) {
        const Choice* c = choice_with(q, key);
        // shows_text has to be tested first, as the choice is read only once that has held.
        return shows_text(q, key, *cleaned) && c->ticked == true;
      },
      Failure{"typing_not_shown",
              fmt::format("Vorn typed the answer but couldn't see it ticked in {}'s question. Check its terminal.",
                          target)});
  if (!ticked) return std::unexpected(ticked.error());

  // The answer is in and ticked; leaving the field is only tidying up.
  if (auto left = press(flocket, target, off_the_field(*on)); !left) return std::unexpected(left.error());
  // Not seeing the field left does not change the reply, since the tick was already seen. The
  // inbox is updated only if the watch returned a question.
  auto off = watch_field(
      flocket, target, asked, [&](const Question& q) { return !is_selected(q, key); }, *clock_);
  if (off && *off)
    inbox_->with([&](inbox::Inbox& in) { in.set_question(form.origin, form.pane_id, std::move(**off)); });
  // The label is the cleaned text, which is what now stands in the form, and not the label of the
  // choice.
  return nlohmann::json{{"sent", key}, {"label", *cleaned}, {"ticked", true}};
}

}  // namespace service
