/*
 * Turns the agent entries, the person's request and what is held or just finished into one
 * IslandState, and into the words shown with it. The overload of state that takes the inbox
 * gathers these into a Shown, and the other overload tests a fixed ladder of cases and returns at
 * the first match. The other functions map an entry, a question or a count to text, and share
 * stripName and waitsForReply so that the island and the inbox agree. Apart from one table of
 * hints, nothing is kept between calls: the current time is passed in wherever an age matters.
 */
#include "vornkit/attention/island.h"

#include "vornkit/agents/why_asking.h"
#include "vornkit/attention/away_words.h"
#include "vornkit/helpers/fnv1a.h"
#include "vornkit/inbox/held.h"
#include "vornkit/inbox/inbox_model.h"
#include "vornshared/models/live_step.h"
#include "vornshared/words/headline.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace VornKit {

bool IslandState::isOpen() const {
  // A peek is open whatever agent it holds. The other alternatives with data, and the plain states
  // lip, idle and sending, count as closed; a new Plain value stays closed until it is named here.
  if (std::holds_alternative<Peek>(shown)) return true;
  const auto* plain = std::get_if<Plain>(&shown);
  return plain && (*plain == Plain::inbox || *plain == Plain::listening || *plain == Plain::away);
}

namespace Island {

using VornShared::AgentState;
using VornShared::ChoiceKind;
using VornShared::Entry;
using VornShared::L;
using VornShared::Question;

namespace {

// An agent outside the pane server that waits, told where to answer it.
std::string elsewhereWaiting(const Entry& entry) {
  return entry.app ? L("Waiting for you in %@", {*entry.app}) : L("Waiting for you where you started it");
}

std::int64_t countOf(const auto& list) { return static_cast<std::int64_t>(list.size()); }

// State is filled by position, so it must begin with agent, name and count in that order. The
// count covers the whole list: with entries idle, A, B where A and B pass the test, the result
// names A with a count of 2.
template <class State>
std::optional<IslandState> firstOf(const std::vector<Entry>& entries, bool (*test)(const Entry&)) {
  auto first = std::find_if(entries.begin(), entries.end(), test);
  if (first == entries.end()) return std::nullopt;
  return IslandState{State{first->id(), stripName(*first), std::count_if(entries.begin(), entries.end(), test)}};
}

bool needing(const Entry& entry) { return entry.needsYou; }

// Picks whom a peek shows. The requested agent wins while it still needs the person; else the
// first needing entry other than the one whose answer was held last; else the first needing one.
// With A and B needing and heldFor A, it is B; with A alone it is A again.
std::optional<std::string> peeked(const std::vector<Entry>& entries, const std::optional<std::string>& agent,
                                  const std::optional<std::string>& heldFor) {
  const Entry* first = nullptr;
  const Entry* notHeld = nullptr;
  for (const auto& entry : entries) {
    if (!entry.needsYou) continue;
    auto id = entry.id();
    if (agent && id == *agent) return id;
    if (!first) first = &entry;
    if (!notHeld && (!heldFor || id != *heldFor)) notHeld = &entry;
  }
  if (!first) return std::nullopt;
  return (notHeld ? notHeld : first)->id();
}

// Lets lipSpoken add exactly one full stop, whether or not the line already ends in some.
std::string withoutTrailingStops(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

Status status(const Entry& entry) {
  if (entry.needsYou) return Status::needsYou;
  // An agent that went back to work isn't shown as waiting for a reply, even while waitingReply is
  // still set.
  if (entry.waitingReply) return entry.reported == AgentState::working ? Status::working : Status::waitingReply;
  switch (entry.reported) {
    case AgentState::idle:
      return Status::idle;
    case AgentState::working:
      return Status::working;
    case AgentState::done:
      return Status::finished;
    // Blocked without needsYou isn't enough to say that the person is needed, so it reads as
    // unknown.
    case AgentState::blocked:
    case AgentState::unknown:
      break;
  }
  return Status::unknown;
}

std::string word(Status status) {
  switch (status) {
    case Status::needsYou:
      return L("Needs you");
    case Status::waitingReply:
      return L("Waiting for your reply");
    case Status::working:
      return L("Working");
    case Status::finished:
      return L("Finished");
    case Status::idle:
      return L("Idle");
    case Status::unknown:
      break;
  }
  return L("Can't tell");
}

const std::vector<Hint>& inboxHints() {
  // The texts are looked up at the first call and kept, so the returned reference stays valid for
  // later callers.
  static const std::vector<Hint> hints{
      {"J K", L("move")}, {"1\u20139", L("answer")}, {"\u23ce", L("open")}, {"/", L("new request")}};
  return hints;
}

IslandState state(const Shown& shown) {
  using Plain = IslandState::Plain;
  using Kind = IslandRequest::Kind;
  const auto& request = shown.request;
  if (request.kind == Kind::inbox) return {Plain::inbox};
  if (request.kind == Kind::listening) return {Plain::listening};
  // When no entry needs the person, peeked gives none and the peek falls through to the cases
  // below, as if nothing had been requested.
  if (request.kind == Kind::peek)
    if (auto agent = peeked(shown.entries, request.agent, shown.heldFor)) return {IslandState::Peek{*agent}};
  // Sending comes after the inbox, listening and a successful peek, so it never closes those, but
  // it hides the lip and the away summary.
  if (shown.held) return {Plain::sending};
  if (request.kind == Kind::lip) return {Plain::lip};
  if (request.kind == Kind::away) return {Plain::away};
  if (shown.finished) return {IslandState::Finished{*shown.finished, shown.changed}};
  if (shown.talked) return {IslandState::Talked{*shown.talked}};
  // Needing comes before waiting for a reply whatever the order of the list: a reply waiting in
  // the first row still yields to a question in the last.
  if (auto needs = firstOf<IslandState::NeedsYou>(shown.entries, needing)) return *needs;
  if (auto waits = firstOf<IslandState::WaitingReply>(shown.entries, waitsForReply)) return *waits;
  return {Plain::idle};
}

IslandState state(const InboxModel& inbox, const IslandRequest& request, const std::optional<FinishedNotice>& finished,
                  bool pending, const std::optional<std::string>& talked) {
  // Shown keeps only a reference to the entries, so the rows need a local that outlives the call
  // below.
  auto rows = inbox.rows();
  // With only pending set the list may be empty: held is then true but heldFor is none, and back()
  // isn't called on an empty list.
  const auto& held = inbox.held.get();
  return state(Shown{.entries = rows,
                     .held = !held.empty() || pending,
                     .request = request,
                     .finished = finished ? std::optional(finished->name) : std::nullopt,
                     .changed = finished ? finished->changed : 0,
                     .heldFor = held.empty() ? std::nullopt : std::optional(held.back().agent),
                     .talked = talked});
}

std::string stripName(const Entry& entry) {
  if (entry.project) return *entry.project;
  if (entry.title) return *entry.title;
  return entry.target;
}

std::int64_t tile(const Entry& entry, std::uint64_t count) {
  // Keeps the modulo below from dividing by zero. Entries with the same strip name share a tile.
  if (count == 0) return 0;
  // Tiles are counted in 32 bits; more than that many is as many as there are hashes.
  auto tiles = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
  return fnv1a(stripName(entry)) % tiles;
}

// The mask keeps the low four bits, an index from 0 to 15 that fits the sixteen emojis exactly; a
// table of another size needs another way to index.
std::string emoji(const Entry& entry) { return emojis[fnv1a(stripName(entry)) & 15u]; }

// Judges each grapheme by its first code point but lowercases the whole of it, so combining
// accents stay with their letter. "(Éa" skips the bracket and gives "é".
std::string tileLetter(std::string_view text) {
  for (const auto& character : VornShared::graphemes(text)) {
    UChar32 first = 0;
    std::int32_t at = 0;
    U8_NEXT(character.data(), at, static_cast<std::int32_t>(character.size()), first);
    // U8_NEXT sets a negative value for malformed UTF-8; such a grapheme is passed over.
    if (first < 0 || !u_isalnum(first)) continue;
    std::string lowered;
    icu::UnicodeString::fromUTF8(character).toLower().toUTF8String(lowered);
    return lowered;
  }
  return "\u00b7";
}

std::optional<std::string> headline(const std::vector<Entry>& entries, const std::optional<Back>& back,
                                    VornShared::Date now) {
  std::vector<VornShared::Headline::Waiting> waiting;
  std::int64_t working = 0;
  auto waited = [&](const Entry& entry) {
    // Turns a waiting time into the moment it began. The cap is the most milliseconds that still
    // fit 64 bits as nanoseconds, about 292 years, so a huge waitedMs can't overflow in the
    // conversion.
    return now - std::chrono::duration_cast<VornShared::Date::duration>(std::chrono::milliseconds(
                     static_cast<std::int64_t>(std::min<std::uint64_t>(entry.waitedMs, INT64_MAX / 1000000))));
  };
  for (const auto& entry : entries) {
    if (entry.needsYou)
      waiting.push_back({name(entry), waited(entry)});
    else if (waitsForReply(entry))
      waiting.push_back({name(entry), entry.quietSince ? *entry.quietSince : waited(entry)});
    // An entry that needs the person is left out here even if it reports working, as it is already
    // in the waiting list.
    if (!entry.needsYou && entry.reported == AgentState::working) ++working;
  }
  std::optional<std::string> words;
  // The end is exclusive: the greeting still shows 599 seconds after it was made and is gone at
  // 600.
  if (back && now < back->at + backFor) words = back->words;
  return VornShared::Headline::line(waiting, working, countOf(entries), words, now);
}

std::string lipLine(const std::vector<Entry>& entries, const std::optional<Back>& back, VornShared::Date now) {
  auto line = headline(entries, back, now);
  return line ? *line : L("No agents yet");
}

std::string lipSpoken(const std::vector<Entry>& entries, const std::optional<Back>& back, VornShared::Date now) {
  // "No agents yet" becomes "Vorn. No agents yet. Open inbox."
  return "Vorn. " + withoutTrailingStops(lipLine(entries, back, now)) + ". Open inbox.";
}

std::string spoken(std::int64_t waiting) {
  if (waiting == 0) return L("Vorn, no agents need you");
  if (waiting == 1) return L("Vorn, 1 agent needs you");
  return L("Vorn, %lld agents need you", {waiting});
}

std::optional<Back> Back::of(const AwaySummary& summary, VornShared::Date at) {
  // Changed files alone make no greeting; at least one agent must have finished.
  if (summary.finished.empty()) return std::nullopt;
  auto counted = AwayWords::countsInSentence(0, countOf(summary.finished), summary.files);
  return Back{L("While you were away: %@.", {counted}), at};
}

std::optional<std::string> eyebrow(const Question& question) {
  if (question.ask) {
    const auto& ask = *question.ask;
    if (ask.reviewing()) return L("Review your answers");
    if (ask.topics.size() > 1) {
      // The position counts from zero and is shown from one: at 1 with three topics reads
      // "Question 2 of 3".
      auto at = ask.at + 1;
      auto of = countOf(ask.topics);
      if (question.subject) return L("Question %lld of %lld · %@", {at, of, *question.subject});
      return L("Question %lld of %lld", {at, of});
    }
    return question.subject;
  }
  // Without an ask, a subject equal to the headline is dropped, so the same words don't stand
  // twice.
  if (!question.subject || *question.subject == question.headline()) return std::nullopt;
  return question.subject;
}

std::string submitTitle(std::int64_t ticked, bool last) {
  if (last) {
    if (ticked == 0) return L("Submit");
    if (ticked == 1) return L("Submit 1 answer");
    return L("Submit %lld answers", {ticked});
  }
  if (ticked == 0) return L("Next");
  return L("Next · %lld ticked", {ticked});
}

std::vector<Hint> hints(const std::optional<Question>& question, std::int64_t asking) {
  (void)asking;  // the hints follow the question alone
  if (question && question->confidence == VornShared::Confidence::certain && question->ask &&
      question->ask->severalAnswers) {
    // Only plain answers are counted, since typed and chat choices aren't ticked by number. Four
    // answers give "1–4"; none or one gives "1".
    auto answers = std::count_if(question->choices.begin(), question->choices.end(),
                                 [](const VornShared::Choice& c) { return c.kind == ChoiceKind::answer; });
    std::vector<Hint> out;
    out.emplace_back(answers < 2 ? "1" : "1\u2013" + std::to_string(answers), "tick");
    // With three topics, position 1 gives 2 < 3 and "next"; position 2 gives 3 < 3, which is
    // false, and "submit".
    bool beforeLast = question->ask->at + 1 < countOf(question->ask->topics);
    out.emplace_back("\u23ce", beforeLast ? "next" : "submit");
    out.emplace_back("esc", L("close"));
    return out;
  }
  return {{"J K", L("next agent")}, {"\u23ce", L("open")}, {"esc", L("close")}};
}

std::string inboxLine(const Entry& entry, VornShared::Date now) {
  // This must precede the general needsYou case, which would otherwise say only that an answer is
  // awaited and not where to give it.
  if (entry.origin == VornShared::Origin::elsewhere && entry.needsYou && !entry.question)
    return elsewhereWaiting(entry);
  if (entry.needsYou) {
    if (!entry.question) return L("Waiting for an answer");
    return entry.question->detail ? *entry.question->detail : entry.question->headline();
  }
  // The dereference relies on waitsForReply holding only for entries that have a waitingReply.
  if (waitsForReply(entry)) return ReplyWords::line(*entry.waitingReply);
  switch (entry.reported) {
    case AgentState::idle:
      return entry.activity ? *entry.activity : L("Idle");
    case AgentState::working: {
      if (auto live = VornShared::LiveStep::line(entry, now, true)) return *live;
      auto text = entry.activity ? *entry.activity : L("Working");
      // Whole minutes, rounded down, and none below the first: 59999 ms adds nothing, 150000 ms
      // adds "2 min".
      if (entry.waitedMs >= 60000) text += " · " + L("%lld min", {static_cast<std::int64_t>(entry.waitedMs / 60000)});
      return text;
    }
    case AgentState::done:
      return entry.activity ? L("Done") + " · " + *entry.activity : L("Done");
    case AgentState::blocked:
    case AgentState::unknown:
      break;
  }
  return L("Vorn can't tell what it's doing");
}

std::string agentCount(std::int64_t count) { return count == 1 ? L("1 agent") : L("%lld agents", {count}); }

}  // namespace Island
}  // namespace VornKit
