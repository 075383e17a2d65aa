// The pass of the allowance loop answers each question that a standing
// allowance covers, through the checked answer (a fresh read of the
// screen before any key, the keys once), and leaves a question to the
// person once its answer failed or its question stayed on screen. The
// loop passes again when the inbox changed or the next covered question's
// quiet time ends.
#include "answering/answering.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "answer_check/answer_check.h"
#include "answering/screen.h"
#include "question/parse.h"
#include "threads/threads.h"

namespace answering {
namespace {

using question::Choice;
using question::Question;

// A checked answer's refusal once the fresh reading is no longer one it
// would answer.
Failure request_changed(std::string_view target) {
  return Failure::question_changed(
      fmt::format("{}'s request changed before Vorn answered it. Nothing was sent.", target));
}

// Whether the fresh reading may still get `key` by itself: rated afresh,
// and never lower than the rating stored (a model's may be higher), it
// is still one the allowance `same` answers, or, without one, only a read.
bool still_answerable(Question fresh, const Question& stored, const allow::Folder& folder, panex::Origin origin,
                      std::uint8_t key, const std::optional<allow::Same>& same, const inbox::Rate& rate) {
  fresh.risk = rate(fresh, folder);
  if (stored.risk) fresh.risk = fresh.risk ? fresh.risk->raised_by(*stored.risk) : *stored.risk;
  if (!same) return allow::only_reads(fresh, folder) && allow::once_yes(fresh) == key;
  auto yes = allow::allowable(fresh, origin);
  return allow::Same::of(fresh, folder) == *same && yes && *yes == key;
}

// `still_asking` with the screen read through `looks`.
std::expected<Question, Failure> still_asking_on(Parts& service, const Looks& looks, panex::Origin origin,
                                                 const std::string& pane_id, const Question& question) {
  auto screen = looks.screen(question);
  if (!screen) return std::unexpected(screen.error());
  auto parsed = question::parse_with(question.agent, *screen);
  if (parsed && Question::same_question(*parsed, question)) return std::move(*parsed);
  parsed = inbox::rated_outside(service.inbox(), {origin, pane_id}, std::move(parsed));
  service.inbox().with([&](inbox::Inbox& in) { in.set_question(origin, pane_id, std::move(parsed)); });
  return std::unexpected(stale(looks.target()));
}

}  // namespace

std::expected<Sent, Failure> send_claimed(Parts& service, const Asking& asking, const std::string& target,
                                          const Send& send) {
  const Looks looks(service.flockets().of(asking.origin), target, asking.pane_id);
  auto fresh = still_asking_on(service, looks, asking.origin, asking.pane_id, asking.question);
  if (!fresh) return std::unexpected(fresh.error());
  auto previous = claim(service, target, asking.question.id);
  if (!previous) return std::unexpected(previous.error());
  auto release = [&] {
    service.inbox().with([&](inbox::Inbox& in) { in.release(target, asking.question.id, *previous); });
  };
  auto store = [&](std::optional<Question> reading) {
    reading = inbox::rated_outside(service.inbox(), {asking.origin, asking.pane_id}, std::move(reading));
    service.inbox().with([&](inbox::Inbox& in) { in.set_question(asking.origin, asking.pane_id, std::move(reading)); });
  };
  const auto seen = service.inbox().with([&](inbox::Inbox& in) {
    const inbox::Entry* entry = in.find(target);
    return entry ? entry->since : service.clock().now();
  });
  Outcome sent;
  // The processes the keys went to: once none of them is in the pane's
  // foreground, the agent has left and its last screen no longer asks.
  // Looked at right after the keys, in the time the agent takes to act on
  // them, so they wait on no look but the fresh one.
  std::vector<std::uint32_t> asked_by;
  auto gone = [&] {
    if (asked_by.empty()) return false;
    const auto now = looks.foreground();
    return !now.empty() &&
           std::ranges::none_of(asked_by, [&](std::uint32_t pid) { return std::ranges::count(now, pid) > 0; });
  };
  auto newest = [&] {
    return service.inbox().with([&](inbox::Inbox& in) -> std::optional<Question> {
      const inbox::Entry* entry = in.find(target);
      return entry ? entry->question : std::nullopt;
    });
  };
  // The fresh reading is the settle wait's first look: a question long on
  // screen gets its keys with no read or parse more than the fresh one.
  auto checked = answer_check::type_once(
      [&]() -> std::optional<std::string> {
        auto screen = looks.screen(asking.question);
        return screen ? std::optional(std::move(*screen)) : std::nullopt;
      },
      [&](const Question& now) {
        if (!(sent = send(now))) return false;
        asked_by = looks.foreground();
        return true;
      },
      asking.question, std::move(*fresh), seen, service.clock(), gone, newest);
  // Once keys went the claim stays: the same question read again is a new question.
  switch (checked.outcome) {
    case answer_check::Outcome::took:
      store(std::move(checked.reading));
      return Sent{std::move(*sent), true};
    case answer_check::Outcome::stayed:
      return Sent{std::move(*sent), false};
    case answer_check::Outcome::changed:
      // Nothing was typed: the same answer as a change seen before the claim.
      release();
      store(std::move(checked.reading));
      return std::unexpected(stale(target));
    case answer_check::Outcome::unreadable:
      release();
      return std::unexpected(question_changed(target));
    case answer_check::Outcome::not_sent:
      release();
      return std::unexpected(sent.error());
  }
  return std::unexpected(question_changed(target));
}

std::expected<Question, Failure> still_asking(Parts& service, panex::Origin origin, const std::string& pane_id,
                                              const std::string& target, const Question& question) {
  return still_asking_on(service, Looks(service.flockets().of(origin), target, pane_id), origin, pane_id, question);
}

std::expected<Asking, Failure> several_answers(Parts& service, const std::string& target) {
  return service.inbox().with([&](inbox::Inbox& in) -> std::expected<Asking, Failure> {
    const inbox::Entry* entry = in.find(target);
    if (!entry) return std::unexpected(no_such_agent(target));
    if (!entry->question) return std::unexpected(nothing_to_answer(target));
    const Question& q = *entry->question;
    if (!q.ask || !q.ask->several_answers)
      return std::unexpected(
          Failure::bad_params("Only a question that takes several answers is ticked and submitted."));
    if (q.confidence == question::Confidence::unsure) return std::unexpected(unsure(target));
    return Asking{q, entry->origin, entry->pane_id};
  });
}

std::expected<std::optional<std::string>, Failure> claim(Parts& service, const std::string& target,
                                                         const std::string& question) {
  auto claimed = service.inbox().with([&](inbox::Inbox& in) { return in.claim(target, question); });
  if (claimed) return std::move(*claimed);
  return std::unexpected(claimed.error() == inbox::Refusal::answered ? answered(target) : stale(target));
}

std::expected<Answered, Failure> answer_checked(Parts& service, const std::string& target, const std::string& question,
                                                std::uint8_t key, const std::optional<allow::Same>& same) {
  struct Chosen {
    Asking asking;
    std::string label;
    allow::Folder folder;
    inbox::Rate rate;
  };
  auto chosen = service.inbox().with([&](inbox::Inbox& in) -> std::expected<Chosen, Failure> {
    if (auto refused = unanswered(in, target, question)) return std::unexpected(*refused);
    const inbox::Entry* entry = in.find(target);
    if (same && allow::Same::of(*entry->question, entry->cwd) != *same) return std::unexpected(stale(target));
    const Choice* choice = choice_with(*entry->question, key);
    if (!choice) return std::unexpected(no_such_option(target, key));
    return Chosen{{*entry->question, entry->origin, entry->pane_id}, choice->label, entry->cwd, in.rules().assess};
  });
  if (!chosen) return std::unexpected(chosen.error());
  const Asking& asking = chosen->asking;
  // Rated outside the inbox lock: the rating's undo check looks at folders.
  auto sent = send_claimed(service, asking, target, [&](const Question& fresh) -> Outcome {
    if (!still_answerable(fresh, asking.question, chosen->folder, asking.origin, key, same, chosen->rate))
      return std::unexpected(request_changed(target));
    auto keys = keys_to_pick(fresh, target, key);
    if (!keys) return std::unexpected(keys.error());
    if (auto pressed = press(service.flockets().of(asking.origin), target, *keys); !pressed)
      return std::unexpected(pressed.error());
    return nlohmann::json::object();
  });
  if (!sent) return std::unexpected(sent.error());
  return Answered{chosen->label, sent->gone};
}

void answer_allowed(Parts& service) {
  const auto due = service.inbox().with([](inbox::Inbox& in) { return in.due_allowed(); });
  for (const auto& d : due) {
    auto answered = answer_checked(service, d.target, d.question, d.key, d.same);
    if (!answered)
      fmt::print(stderr, "allow: left {}'s request to the user ({}): {}\n", d.target, answered.error().code,
                 answered.error().message);
    service.inbox().with([&](inbox::Inbox& in) {
      if (answered) return in.note_allowed(d, answered->gone);
      if (inbox::Entry* entry = in.find_mut(d.target)) entry->paused = d.same;
    });
  }
}

void answer_allowed_questions(Parts& service) {
  auto changes = std::make_shared<locks::Bell>();
  service.inbox().with([&](inbox::Inbox& in) { in.on_change([changes] { changes->ring(); }); });
  threads::spawn([self = service, changes]() mutable {
    for (;;) {
      // Counted before the pass, so a change during it brings another.
      const auto seen = changes->count();
      answer_allowed(self);
      const auto next = self.inbox().with([](inbox::Inbox& in) { return in.next_allowed_at(); });
      changes->wait(seen, next ? std::optional(*next - self.clock().now()) : std::nullopt);
    }
  });
}

}  // namespace answering
