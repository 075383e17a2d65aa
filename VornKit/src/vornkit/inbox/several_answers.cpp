// Questions asked as forms: ticks sent at once, typed topics, the held
// submission, and the review page pressed by the model when every line
// matches what was sent.
#include "vornkit/surroundings/surroundings.h"

#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::ChoiceKind;
using VornShared::Confidence;
using VornShared::Entry;
using VornShared::L;

namespace {

// Callers dereference entry.question after this holds, so the check for a question must stay part
// of it.
bool certainlyAsking(const Entry& entry) {
  return entry.needsYou && entry.question && entry.question->confidence == Confidence::certain;
}

// The pointer leads into the question passed in and is good only as long as that question lives.
const VornShared::Choice* choiceOf(const VornShared::Question& question, std::int64_t key) {
  for (const auto& each : question.choices)
    if (each.key == key) return &each;
  return nullptr;
}

// Joins with the same ", " that sortedParts splits on, so a form's ticks can be compared with its
// review line.
std::string ticked(const VornShared::Question& question) {
  std::string labels;
  for (const auto& each : question.choices)
    if (each.ticked == true) labels += (labels.empty() ? "" : ", ") + each.label;
  return labels;
}

// A review line and a sent text match when they hold the same ", "-separated
// parts in any order.
std::vector<std::string> sortedParts(std::string_view text) {
  // "b, a" and "a, b" both become a, b. An empty text yields one empty part, so it matches only
  // another empty text. A label that itself holds ", " is cut alike on both sides.
  std::vector<std::string> parts;
  while (true) {
    auto cut = text.find(", ");
    parts.emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 2);
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

}  // namespace

bool InboxModel::takesSeveralAnswers(const Entry& entry) const {
  return entry.question && entry.question->ask && entry.question->ask->severalAnswers;
}

// Sent without a holding time, and only for a certain question of a real entry; a key that isn't
// an answer choice is ignored.
void InboxModel::toggle(const Entry& entry, std::int64_t key) {
  if (!certainlyAsking(entry) || isPractice(entry.id())) return;
  const auto* option = choiceOf(*entry.question, key);
  if (!option || option->kind != ChoiceKind::answer) return;
  sendingNow(entry);
  Params params{{"target", entry.target}, {"key", key}, {"question", entry.question->id}};
  request<Ignored>("inbox.toggle", params, [model = shared_from_this(), entry, key](Outcome<Ignored> pressed) {
    if (!pressed) return model->notSent(entry, pressed.error());
    // The new state is read back from the polled inbox, not assumed from the press. If the entry
    // or the choice is gone by then, nothing is announced.
    model->surroundings().poll([model, id = entry.id(), key] {
      auto now = model->inInbox(id);
      const auto* option = now && now->question ? choiceOf(*now->question, key) : nullptr;
      if (!option) return;
      model->surroundings().announce.get()(option->ticked == true ? L("%lld, %@, checked", {key, option->label})
                                                                  : L("%lld, %@, not checked", {key, option->label}));
    });
  });
}

// Like toggle, but for a choice of the typed kind, with the text sent along; the announcement
// doesn't wait for a poll.
void InboxModel::typeTopic(const Entry& entry, std::int64_t key, const std::string& text) {
  if (!certainlyAsking(entry) || isPractice(entry.id())) return;
  const auto* option = choiceOf(*entry.question, key);
  if (!option || option->kind != ChoiceKind::typed) return;
  sendingNow(entry);
  Params params{{"target", entry.target}, {"key", key}, {"text", text}, {"question", entry.question->id}};
  request<Ignored>("inbox.answer", params, [model = shared_from_this(), entry, key, text](Outcome<Ignored> sent) {
    if (!sent) return model->notSent(entry, sent.error());
    model->surroundings().announce.get()(L("%lld, %@, checked", {key, text}));
    model->typedAnswerSent.get()();
    model->surroundings().poll();
  });
}

// Drops an answer still being held for the entry, which would otherwise go out after this one, and
// clears the refusal of an earlier try.
void InboxModel::sendingNow(const Entry& entry) {
  if (auto earlier = heldAnswer(entry)) dropHeld(earlier->id);
  auto kept = refusals.get();
  kept.erase(entry.id());
  refusals.set(std::move(kept));
}

void InboxModel::notSent(const Entry& entry, const VornShared::CoreError& error) {
  auto description = error.errorDescription();
  auto all = refusals.get();
  // The question is kept with the refusal so that tidyAfterPoll can tell when the entry has moved
  // on to another.
  all[entry.id()] = Refusal{description, entry.question};
  refusals.set(std::move(all));
  surroundings().announce.get()(name(entry) + ": " + description);
}

// Holds the form's submission like any other answer, replacing one already held for the entry. It
// carries no choice, hence key 0, and its label lists what is ticked now.
void InboxModel::submit(const Entry& entry, std::optional<std::string> heard) {
  if (!takesSeveralAnswers(entry) || !certainlyAsking(entry)) return;
  if (auto earlier = heldAnswer(entry)) dropHeld(earlier->id);
  auto labels = ticked(*entry.question);
  hold(Held{.id = Held::newId(),
            .agent = entry.id(),
            .target = entry.target,
            .key = 0,
            .label = labels.empty() ? L("nothing ticked") : labels,
            .name = name(entry),
            .submitting = true,
            .question = *entry.question,
            .since = surroundings().clock()->wall(),
            .heard = std::move(heard)},
       entry);
}

// Remembers what was sent for each topic, by the topic's index, for confirmReview to compare.
// Questions outside a form and the review page itself are not recorded.
void InboxModel::recordSent(const Held& answer) {
  const auto& ask = answer.question.ask;
  if (!ask || ask->reviewing()) return;
  auto all = sentAnswers.get();
  auto& form = all[answer.agent];
  // The first topic begins a new form.
  if (ask->at == 0) form.clear();
  std::optional<std::string> value;
  if (answer.submitting)
    value = ticked(answer.question);
  else if (answer.text)
    value = answer.text;
  else if (const auto* option = choiceOf(answer.question, answer.key))
    value = option->label;
  // With nothing to record, the topic's earlier value must go too, or the review could be matched
  // against an outdated answer.
  if (value)
    form[ask->at] = *value;
  else
    form.erase(ask->at);
  sentAnswers.set(std::move(all));
}

// Presses the submit choice only if each topic on the review page has a recorded answer with the
// same parts. Any doubt, such as a held answer, an unknown form or a differing count, leaves the
// page to the person.
void InboxModel::confirmReview() {
  if (!surroundings().inbox.get()) return;
  auto entries = surroundings().inbox.get()->entries;
  for (const auto& entry : entries) {
    // This runs after every poll, so an entry whose press is still under way must be passed over
    // or it would be pressed twice.
    if (!entry.needsYou || confirming.get().contains(entry.id())) continue;
    if (!entry.question || entry.question->confidence != Confidence::certain) continue;
    const auto& question = *entry.question;
    if (!question.ask || !question.ask->reviewing() || heldAnswer(entry)) continue;
    if (question.choices.empty() || question.choices.front().label != "Submit answers") continue;
    auto form = sentAnswers.get().find(entry.id());
    if (form == sentAnswers.get().end()) continue;
    const auto& review = question.ask->review;
    if (review.size() != question.ask->topics.size()) continue;
    bool matches = true;
    // A topic without a recorded answer fails the match, even if its review line is empty.
    for (std::size_t i = 0; i < review.size() && matches; ++i) {
      auto sent = form->second.find(static_cast<std::int64_t>(i));
      matches = sent != form->second.end() && sortedParts(review[i]) == sortedParts(sent->second);
    }
    if (!matches) continue;

    auto pressing = confirming.get();
    pressing.insert(entry.id());
    confirming.set(std::move(pressing));
    // The record is used up before the request goes out. If the press is refused, later polls find
    // no form and don't try again by themselves.
    auto all = sentAnswers.get();
    all.erase(entry.id());
    sentAnswers.set(std::move(all));
    Params params{{"target", entry.target}, {"key", question.choices.front().key}, {"question", question.id}};
    request<Ignored>("inbox.answer", params, [model = shared_from_this(), entry](Outcome<Ignored> pressed) {
      // Unmarked on success and failure alike, since the entry would otherwise be passed over from
      // then on.
      auto now = model->confirming.get();
      now.erase(entry.id());
      model->confirming.set(std::move(now));
      if (!pressed) {
        auto refused = model->refusals.get();
        refused[entry.id()] = Refusal{pressed.error().errorDescription(), entry.question};
        model->refusals.set(std::move(refused));
        return;
      }
      model->tell(L("Answers submitted to %@", {name(entry)}));
      model->surroundings().poll();
    });
  }
}

}  // namespace VornKit
