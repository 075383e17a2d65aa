// What the app is shown of the talk book: a summary per thread, its line,
// whether it is settled, and the lists the inbox carries.
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "talk/talk.h"
#include "text/text.h"

namespace talk {
namespace {

constexpr std::size_t kShownChars = 400;
constexpr std::uint64_t kSettledAfter = 60;
// active() lists a thread for this long after its last message, or for the longer time below once
// it is settled. With a last message at 1000 that is until 2800, or until 87400.
constexpr std::uint64_t kActiveFor = 1800;
constexpr std::uint64_t kResolvedFor = 86400;

// Approved counts already, so a thread can read "answered" before the reply is delivered.
bool answered_status(Status s) { return s == Status::approved || s == Status::delivered || s == Status::read; }

std::string first_chars(std::string_view text) { return std::string(text::first_chars(text, kShownChars)); }

// What the app is shown of one thread's messages, gathered in one pass.
struct Tally {
  std::size_t count = 0;
  std::size_t waits = 0;
  std::uint64_t last_at = 0;
  // Points into the messages that were counted, so a Tally must not outlive a change to them.
  const Message* last = nullptr;
  bool answered = false;  // a message of the asked agent went
  bool open = false;      // one waits or is yet to be delivered
};

void count_in(Tally& tally, const Thread& t, const Message& m) {
  ++tally.count;
  if (m.status == Status::waiting) ++tally.waits;
  // `last_at` is the latest time, while `last` is the last message in book order; the two can
  // differ if the clock went back.
  tally.last_at = tally.count == 1 ? m.at : std::max(tally.last_at, m.at);
  tally.last = &m;
  tally.answered = tally.answered || (m.from.name == t.asked.name && answered_status(m.status));
  tally.open = tally.open || m.status == Status::waiting || m.status == Status::approved;
}

Tally tally_of(const std::vector<Message>& messages, const Thread& t) {
  Tally tally;
  for (const Message& m : messages)
    if (m.thread == t.id) count_in(tally, t, m);
  return tally;
}

// The first state that fits wins. stop() sets `paused` too, so `stopped` has to be tested before
// it.
std::string line_of(const Thread& t, const Tally& tally) {
  std::string_view state = "asked";
  if (t.stopped)
    state = "stopped";
  else if (t.paused)
    state = "paused";
  else if (tally.waits > 0)
    state = "waiting for you";
  else if (tally.answered)
    state = "answered";
  std::string out = fmt::format("{} {} {} \u00b7 {}", t.asker.name, t.question ? "asked" : "asked for something from",
                                t.asked.name, state);
  if (t.changes) out += " \u00b7 question led to changes";
  return out;
}

// Settled means that nothing is waiting or undelivered and the last message is a delivered reply
// from the asked agent, left alone for a minute. Delivered at 1000, it settles at 1060; without a
// delivery time the sending time is used.
bool resolved_by(const Thread& t, const Tally& tally, std::uint64_t now) {
  const Message* last = tally.last;
  if (t.stopped || last == nullptr || tally.open) return false;
  if (last->kind != Kind::reply || last->from.name != t.asked.name) return false;
  if (last->status != Status::delivered && last->status != Status::read) return false;
  return now >= last->delivered_at.value_or(last->at) + kSettledAfter;
}

nlohmann::json summary_of(const Thread& t, const Tally& tally, const std::vector<Note>& notes, std::uint64_t now) {
  const bool settled = resolved_by(t, tally, now);
  nlohmann::json note = nullptr;
  if (settled) {
    // Searched from the back for the asked agent's most recently added note since the thread
    // started. Notes carry no thread here, so the same note can show under several threads.
    auto left = std::ranges::find_if(notes.rbegin(), notes.rend(),
                                     [&](const Note& n) { return n.from == t.asked.name && n.at >= t.started; });
    if (left != notes.rend()) note = first_chars(left->text);
  }
  // Starts from the thread's own JSON and adds the derived fields. `answer` and `note` stay null
  // until the thread is settled.
  nlohmann::json out = t;
  out["line"] = line_of(t, tally);
  out["count"] = tally.count;
  out["waiting"] = tally.waits;
  out["last_at"] = tally.count == 0 ? t.started : tally.last_at;
  out["resolved"] = settled;
  out["answer"] = settled ? nlohmann::json(first_chars(tally.last->text)) : nlohmann::json(nullptr);
  out["note"] = std::move(note);
  return out;
}

}  // namespace

std::string Talk::line(const Thread& t) const { return line_of(t, tally_of(book.messages, t)); }

bool Talk::resolved(const Thread& t, std::uint64_t now) const {
  return resolved_by(t, tally_of(book.messages, t), now);
}

nlohmann::json Talk::summary(const Thread& t, std::uint64_t now) const {
  return summary_of(t, tally_of(book.messages, t), notes, now);
}

namespace {

// Every thread's tally in one pass over the messages: a listing costs as
// much as the book, not the book times its threads.
std::unordered_map<std::string_view, Tally> tallies(const Book& book) {
  // The keys are views of the ids inside the book, so the map is usable only while the book stays
  // unchanged.
  std::unordered_map<std::string_view, Tally> out;
  std::unordered_map<std::string_view, const Thread*> threads;
  for (const Thread& t : book.threads) {
    // Each thread gets an entry even without messages, which is why the at() calls in summaries()
    // and active() find one.
    out.try_emplace(t.id);
    threads.try_emplace(t.id, &t);
  }
  for (const Message& m : book.messages)
    if (auto found = threads.find(m.thread); found != threads.end()) count_in(out[m.thread], *found->second, m);
  return out;
}

}  // namespace

nlohmann::json Talk::summaries(std::uint64_t now) const {
  const auto tallied = tallies(book);
  nlohmann::json out = nlohmann::json::array();
  for (const Thread& t : book.threads) out.push_back(summary_of(t, tallied.at(t.id), notes, now));
  return out;
}

// Stopped and dismissed threads are left out even while something waits in them. Otherwise a
// waiting message keeps a thread listed however old it is.
nlohmann::json Talk::active(std::uint64_t now) const {
  const auto tallied = tallies(book);
  nlohmann::json out = nlohmann::json::array();
  for (const Thread& t : book.threads) {
    if (t.stopped || t.dismissed) continue;
    const Tally& tally = tallied.at(t.id);
    // A thread without messages has no last time, so its start stands in.
    const std::uint64_t last_at = tally.count == 0 ? t.started : tally.last_at;
    if (tally.waits > 0 || now < last_at + kActiveFor || (resolved_by(t, tally, now) && now < last_at + kResolvedFor))
      out.push_back(summary_of(t, tally, notes, now));
  }
  return out;
}

std::vector<Message> Talk::waiting() const {
  std::vector<Message> out;
  std::ranges::copy_if(book.messages, std::back_inserter(out),
                       [](const Message& m) { return m.status == Status::waiting; });
  return out;
}

// No thread given returns the whole book's messages; an unknown id gives an empty list. Both are
// copies, in book order.
std::vector<Message> Talk::messages(std::optional<std::string_view> thread) const {
  std::vector<Message> out;
  std::ranges::copy_if(book.messages, std::back_inserter(out),
                       [&](const Message& m) { return !thread || m.thread == *thread; });
  return out;
}

// Threads stay in this list until told_changes() marks them.
std::vector<Thread> Talk::untold_changes() const {
  std::vector<Thread> out;
  std::ranges::copy_if(book.threads, std::back_inserter(out),
                       [](const Thread& t) { return t.changes && !t.told_changes; });
  return out;
}

}  // namespace talk
