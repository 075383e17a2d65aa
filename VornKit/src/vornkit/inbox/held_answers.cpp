// Answers held for the undo window: holding, taking back, sending when the
// window ends, and the service's refusals turned into sentences.
#include "vornkit/inbox/allow_words.h"
#include "vornkit/surroundings/surroundings.h"

#include "common/failure_code.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::ChoiceKind;
using VornShared::Confidence;
using VornShared::CoreError;
using VornShared::Entry;
using VornShared::L;

// Returns a copy, so its id stays valid while dropHeld() replaces the list.
std::optional<Held> InboxModel::heldAnswer(const Entry& entry) const {
  for (const auto& answer : held.get())
    if (answer.agent == entry.id()) return answer;
  return std::nullopt;
}

// Shows the newest answer, the one undo() takes back: with three held, the bar ends in "2 more
// held".
std::optional<std::string> InboxModel::undoBar() const {
  const auto& all = held.get();
  if (all.empty()) return std::nullopt;
  std::string more = all.size() == 1 ? "" : L(" · %lld more held", {all.size() - 1});
  return L("%@ · Esc to undo%@", {all.back().longLine(), more});
}

// A question not read for certain gives no choice, whatever its list holds.
std::optional<VornShared::Choice> InboxModel::choice(std::int64_t key, const Entry& entry) const {
  if (!entry.needsYou || !entry.question || entry.question->confidence != Confidence::certain) return std::nullopt;
  for (const auto& each : entry.question->choices)
    if (each.key == key) return each;
  return std::nullopt;
}

namespace {

// Why the entry takes no answer with that key and words; none when it does.
std::optional<std::string> whyNot(const Entry& entry, std::int64_t key, const std::optional<std::string>& text,
                                  bool several) {
  // The checks go from the entry to its question to the key, each relying on the one before. Where
  // an entry takes several answers, the two checks of words against the kind of choice are
  // skipped.
  const auto who = name(entry);
  if (!entry.needsYou || !entry.question) return AllowWords::notAsking(who);
  const auto& question = *entry.question;
  if (question.confidence != Confidence::certain) return AllowWords::notReadForSure(who);
  auto picked = std::ranges::find(question.choices, key, &VornShared::Choice::key);
  if (picked == question.choices.end()) {
    std::string keys;
    for (const auto& each : question.choices) keys += (keys.empty() ? "" : ", ") + std::to_string(each.key);
    return AllowWords::noSuchChoice(who, key, keys);
  }
  if (!several && !text && picked->kind == ChoiceKind::typed) return AllowWords::takesWords(who, key);
  if (!several && text && picked->kind != ChoiceKind::typed) return AllowWords::takesNoWords(who, key);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> InboxModel::answer(std::int64_t key) {
  auto entry = selected();
  if (!entry) return L("No row is selected.");
  return answer(*entry, key, std::nullopt, std::nullopt);
}

// Returns the sentence why nothing was taken, or none when the answer was accepted. An entry that
// takes several answers just has its topic typed or its choice toggled, and nothing is held for it
// here.
std::optional<std::string> InboxModel::answer(const Entry& entry, std::int64_t key, std::optional<std::string> text,
                                              std::optional<std::string> heard) {
  const bool several = takesSeveralAnswers(entry);
  if (auto why = whyNot(entry, key, text, several)) return why;
  if (several) {
    text ? typeTopic(entry, key, *text) : toggle(entry, key);
    return std::nullopt;
  }
  // The key was found in a question read for certain by whyNot(), so picked has a value here.
  auto picked = choice(key, entry);
  // A second answer replaces the one still held, with a fresh undo window of its own.
  if (auto earlier = heldAnswer(entry)) dropHeld(earlier->id);
  // The label reads the text before a later field moves it away; initializers run in the order
  // written.
  hold(Held{.id = Held::newId(),
            .agent = entry.id(),
            .target = entry.target,
            .key = key,
            .label = text ? "\u201c" + *text + "\u201d" : picked->label,
            .name = name(entry),
            .text = std::move(text),
            .question = *entry.question,
            .since = surroundings().clock()->wall(),
            .heard = std::move(heard)},
       entry);
  return std::nullopt;
}

// Puts the answer in the held list, marks the question answered before anything is sent, and
// starts the timer whose end calls deliver(). refuse() and undo() take the mark back.
void InboxModel::hold(Held answer, const Entry& entry) {
  if (isPractice(answer.agent) && !practiceAnswered.get())
    practiceAnswered.set(std::pair{surroundings().clock()->wall(), answer.label});
  auto all = held.get();
  all.push_back(answer);
  held.set(std::move(all));
  auto kept = refusals.get();
  kept.erase(entry.id());
  refusals.set(std::move(kept));
  markAnswered(answer.agent, answer.question.id);
  surroundings().announce.get()(L("%@. Press Escape to undo.", {answer.longLine()}));

  // The timer keeps the id and a weak pointer, not the answer: by the time it fires the answer may
  // be taken back and the model gone. It fires on the clock's thread, so onMain() brings the work
  // to the model's queue.
  auto wait = surroundings().clock()->after(surroundings().undoWindow, [weak = weak_from_this(), id = answer.id] {
    onMain(weak, [id](InboxModel& model) { model.deliver(id); });
  });
  auto jobs = holding.get();
  jobs[answer.id] = std::move(wait);
  holding.set(std::move(jobs));

  // The answered row is selected first, so the selection rests there when moveOn() finds no other
  // row that waits.
  selection.set(entry.id());
  moveOn(entry.id());
}

// Removes the answer and cancels its timer, as both undo and sending need. An id that isn't held
// removes nothing.
void InboxModel::dropHeld(const std::string& id) {
  auto all = held.get();
  std::erase_if(all, [&](const Held& answer) { return answer.id == id; });
  held.set(std::move(all));
  auto jobs = holding.get();
  if (auto job = jobs.find(id); job != jobs.end()) {
    job->second->cancel();
    jobs.erase(job);
    holding.set(std::move(jobs));
  }
}

void InboxModel::deliver(const std::string& id) {
  const auto& all = held.get();
  auto found = std::find_if(all.begin(), all.end(), [&](const Held& answer) { return answer.id == id; });
  // Taken back or sent already: nothing goes.
  if (found == all.end()) return;
  // Copied out before dropHeld() replaces the list that found points into.
  Held answer = *found;
  dropHeld(id);
  // A batch has its own reply to read, and a practice answer ends in practiceSent() with no
  // request made here; the rest go through sending().
  if (answer.reads) return sendReads(*answer.reads);
  if (isPractice(answer.agent)) return practiceSent();
  auto [method, params] = sending(answer);
  request<Ignored>(method, params, [weak = weak_from_this(), answer](Outcome<Ignored> outcome) {
    if (auto model = weak.lock()) model->delivered(answer, outcome);
  });
}

namespace {

// The fixed refusal texts, looked up once.
struct RefusalTexts {
  std::string changed = L("The question changed before your answer went. Nothing was sent; look again.");
  std::string answered = L("That question was already answered. Nothing more was sent.");
  std::string stopped = L("This agent has stopped.");
  std::string draft = L("There's unsent text in this agent's terminal. Open it to finish or clear it.");
};

const RefusalTexts& refusalTexts() {
  static const RefusalTexts texts;
  return texts;
}

}  // namespace

// A sent allowance is told but not recorded as a sent answer. A refusal picks its sentence by
// failure code, and with it the question refuse() ties it to: the one waiting now, none, or the
// one that was answered.
void InboxModel::delivered(const Held& answer, const Outcome<Ignored>& outcome) {
  if (outcome) {
    if (answer.allowing) {
      surroundings().cue.get()(VornSound::sent);
      tell(AllowWords::allowed(answer.label, answer.name));
    } else {
      recordSent(answer);
      surroundings().cue.get()(VornSound::sent);
      tell(L("Answer sent to %@", {answer.name}));
      if (answer.text) typedAnswerSent.get()();
    }
    return surroundings().poll();
  }
  const auto* refused = std::get_if<CoreError::refused>(&outcome.error().value);
  if (refused && (refused->code == failure_code::stale || refused->code == failure_code::question_changed ||
                  refused->code == failure_code::answered)) {
    // Tie the refusal to the question that waits now.
    const std::string& message =
        refused->code == failure_code::answered ? refusalTexts().answered : refusalTexts().changed;
    // The poll comes first because the inbox may still hold the old question; afterwards the entry
    // shows what waits now, or is gone.
    return surroundings().poll([weak = weak_from_this(), answer, message] {
      auto model = weak.lock();
      if (!model) return;
      auto entry = model->inInbox(answer.agent);
      model->refuse(answer, message, entry ? entry->question : std::nullopt);
    });
  }
  if (refused && refused->code == failure_code::no_such_agent)
    return refuse(answer, refusalTexts().stopped, std::nullopt);
  if (refused && refused->code == failure_code::answer_has_draft)
    return refuse(answer, refusalTexts().draft, answer.question);
  refuse(answer, outcome.error().errorDescription(), answer.question);
}

void InboxModel::markAnswered(const std::string& agent, std::optional<std::string> question) {
  auto all = answered.get();
  if (question)
    all.insert_or_assign(agent, *question);
  else
    all.erase(agent);
  answered.set(std::move(all));
}

// Takes back the answered mark from hold() and keeps one refusal per agent, a later one replacing
// it. If the agent's row has left the list, the sentence says it has stopped instead of giving the
// message.
void InboxModel::refuse(const Held& answer, const std::string& message, std::optional<VornShared::Question> question) {
  markAnswered(answer.agent, std::nullopt);
  auto all = refusals.get();
  all[answer.agent] = Refusal{message, std::move(question)};
  refusals.set(std::move(all));
  auto list = shown();
  bool stillShown = std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.id() == answer.agent; });
  if (stillShown)
    surroundings().announce.get()(answer.name + ": " + message);
  else
    tell(L("%@ has stopped. Your answer wasn't sent.", {answer.name}));
}

// Takes back the newest answer, so repeated calls undo in reverse order; false means that nothing
// was held.
bool InboxModel::undo() {
  if (held.get().empty()) return false;
  Held answer = held.get().back();
  dropHeld(answer.id);
  markAnswered(answer.agent, std::nullopt);
  selection.set(answer.agent);
  surroundings().cue.get()(VornSound::undo);
  surroundings().announce.get()(L("Answer to %@ taken back", {answer.name}));
  return true;
}

// Empties the timers and the held list before the first call, so a timer that has already fired
// finds no answer in deliver() and nothing goes twice. Batches of reads pass through sending()
// here, not through sendReads(), since no reply is read.
void InboxModel::sendHeldNow() {
  auto jobs = holding.get();
  for (const auto& answer : held.get())
    if (auto job = jobs.find(answer.id); job != jobs.end()) {
      job->second->cancel();
      jobs.erase(job);
    }
  holding.set(std::move(jobs));
  auto answers = held.get();
  held.set({});
  for (const auto& answer : answers) {
    if (isPractice(answer.agent)) continue;
    auto [method, params] = sending(answer);
    // At quit: the calls block, one after the other, and failures go unreported.
    (void)surroundings().client->callRaw(method, params);
  }
}

void InboxModel::tell(const std::string& text) { surroundings().tell(text); }

// Looks below the answered row first, then wraps round to those above: with C answered in A, B, C,
// D the order is D, A, B. Rows with a held answer are passed over.
void InboxModel::moveOn(const std::string& agent) {
  auto list = rows();
  auto answered = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id() == agent; });
  auto waits = [&](const Entry& e) { return e.needsYou && e.id() != agent && !heldAnswer(e); };
  auto next = std::find_if(answered == list.end() ? list.begin() : answered + 1, list.end(), waits);
  if (next == list.end() && answered != list.end()) {
    next = std::find_if(list.begin(), answered, waits);
    // The second search ends at the answered row, so landing there means that none waits.
    if (next == answered) next = list.end();
  }
  if (next == list.end()) return;
  selection.set(next->id());
  selectionChosen.set(false);
}

// Sends at once, with no undo window. The question id is the notification's, not the entry's
// current one, so the service can refuse an answer to a question that has since changed.
void InboxModel::answerFromNotification(const std::string& agent, std::int64_t key, std::optional<std::string> text,
                                        const std::string& question, Done done) {
  auto entry = inInbox(agent);
  if (entry && isPractice(agent)) {
    if (auto picked = choice(key, *entry); picked && !practiceAnswered.get())
      practiceAnswered.set(std::pair{surroundings().clock()->wall(), picked->label});
    practiceSent();
    if (done) done();
    return;
  }
  if (!entry) {
    tell(L("That agent has stopped. Your answer wasn't sent."));
    if (done) done();
    return;
  }
  Params params{{"target", entry->target}, {"key", key}, {"question", question}};
  if (text) params["text"] = *text;
  request<Ignored>("inbox.answer", params,
                   [weak = weak_from_this(), who = name(*entry), agent, question, done](Outcome<Ignored> sent) {
                     auto model = weak.lock();
                     if (!model) return;
                     if (!sent) {
                       model->tell(who + ": " + sent.error().errorDescription());
                       if (done) done();
                       return;
                     }
                     // Marked after success here, whereas hold() marks at once, so a failure has
                     // no mark to take back.
                     model->markAnswered(agent, question);
                     model->tell(L("Answer sent to %@", {who}));
                     model->surroundings().poll(done);
                   });
}

}  // namespace VornKit
