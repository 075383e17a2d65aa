// What the app is shown of the talk book: a summary per thread, its line,
// whether it is settled, and the lists the inbox carries.
#include <fmt/format.h>

#include <algorithm>

#include "talk/talk.h"
#include "text/text.h"

namespace talk {
namespace {

constexpr std::size_t kShownChars = 400;
constexpr std::uint64_t kSettledAfter = 60;
constexpr std::uint64_t kActiveFor = 1800;
constexpr std::uint64_t kResolvedFor = 86400;

bool answered_status(Status s) { return s == Status::approved || s == Status::delivered || s == Status::read; }

std::string first_chars(std::string_view text) { return std::string(text::first_chars(text, kShownChars)); }

template <class F>
void each_of(const std::vector<Message>& messages, std::string_view thread, F&& f) {
  for (const Message& m : messages)
    if (m.thread == thread) f(m);
}

}  // namespace

std::string Talk::line(const Thread& t) const {
  bool waits = false;
  bool answered = false;
  each_of(book.messages, t.id, [&](const Message& m) {
    waits = waits || m.status == Status::waiting;
    answered = answered || (m.from.name == t.asked.name && answered_status(m.status));
  });
  std::string_view state = "asked";
  if (t.stopped)
    state = "stopped";
  else if (t.paused)
    state = "paused";
  else if (waits)
    state = "waiting for you";
  else if (answered)
    state = "answered";
  std::string out = fmt::format("{} {} {} \u00b7 {}", t.asker.name, t.question ? "asked" : "asked for something from",
                                t.asked.name, state);
  if (t.changes) out += " \u00b7 question led to changes";
  return out;
}

bool Talk::resolved(const Thread& t, std::uint64_t now) const {
  if (t.stopped) return false;
  const Message* last = nullptr;
  bool open = false;
  each_of(book.messages, t.id, [&](const Message& m) {
    last = &m;
    open = open || m.status == Status::waiting || m.status == Status::approved;
  });
  if (last == nullptr || open) return false;
  if (last->kind != Kind::reply || last->from.name != t.asked.name) return false;
  if (last->status != Status::delivered && last->status != Status::read) return false;
  return now >= last->delivered_at.value_or(last->at) + kSettledAfter;
}

nlohmann::json Talk::summary(const Thread& t, std::uint64_t now) const {
  std::size_t count = 0;
  std::size_t waits = 0;
  std::uint64_t last_at = t.started;
  const Message* last = nullptr;
  each_of(book.messages, t.id, [&](const Message& m) {
    ++count;
    if (m.status == Status::waiting) ++waits;
    last_at = count == 1 ? m.at : std::max(last_at, m.at);
    last = &m;
  });
  const bool settled = resolved(t, now);
  nlohmann::json note = nullptr;
  if (settled) {
    auto left = std::ranges::find_if(notes.rbegin(), notes.rend(),
                                     [&](const Note& n) { return n.from == t.asked.name && n.at >= t.started; });
    if (left != notes.rend()) note = first_chars(left->text);
  }
  nlohmann::json out = t;
  out["line"] = line(t);
  out["count"] = count;
  out["waiting"] = waits;
  out["last_at"] = last_at;
  out["resolved"] = settled;
  out["answer"] = settled ? nlohmann::json(first_chars(last->text)) : nlohmann::json(nullptr);
  out["note"] = std::move(note);
  return out;
}

nlohmann::json Talk::active(std::uint64_t now) const {
  nlohmann::json out = nlohmann::json::array();
  for (const Thread& t : book.threads) {
    if (t.stopped || t.dismissed) continue;
    nlohmann::json s = summary(t, now);
    const auto last_at = s["last_at"].get<std::uint64_t>();
    if (s["waiting"].get<std::size_t>() > 0 || now < last_at + kActiveFor ||
        (s["resolved"].get<bool>() && now < last_at + kResolvedFor))
      out.push_back(std::move(s));
  }
  return out;
}

std::vector<Message> Talk::waiting() const {
  std::vector<Message> out;
  std::ranges::copy_if(book.messages, std::back_inserter(out),
                       [](const Message& m) { return m.status == Status::waiting; });
  return out;
}

std::vector<Message> Talk::messages(std::optional<std::string_view> thread) const {
  std::vector<Message> out;
  std::ranges::copy_if(book.messages, std::back_inserter(out),
                       [&](const Message& m) { return !thread || m.thread == *thread; });
  return out;
}

std::vector<Thread> Talk::untold_changes() const {
  std::vector<Thread> out;
  std::ranges::copy_if(book.threads, std::back_inserter(out),
                       [](const Thread& t) { return t.changes && !t.told_changes; });
  return out;
}

}  // namespace talk
