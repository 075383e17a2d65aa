#include "answer_check/answer_check.h"

#include <algorithm>

#include "question/parse.h"

namespace answer_check {
namespace {

using namespace std::chrono_literals;
using question::Question;

constexpr auto kPoll = 10ms;
// Right after the keys the screen is read again a tenth of a millisecond
// after each read for a while: an agent redraws within a millisecond or
// two of a key, and the answer's caller waits on that redraw. Later reads
// come at the usual pace, so a screen that never changes costs about 320
// reads of its 2-s look (a read takes the pane server about 0.3 ms).
constexpr auto kQuickPoll = 100us;
constexpr auto kQuickFor = 50ms;
// A question that is redrawn again and again is typed into after this.
constexpr auto kStillWithin = 1s;
// How long the screen is followed after the keys.
constexpr auto kFollow = 2s;

struct Look {
  bool readable = false;
  std::optional<Question> reading;
  bool same = false;  // the screen still shows the asked question
};

Look seen_as(std::optional<Question> reading, const Question& asked) {
  const bool same = reading && Question::same_question(*reading, asked);
  return {true, std::move(reading), same};
}

Look look(const Read& read, const Question& asked) {
  auto screen = read();
  if (!screen) return {};
  return seen_as(question::parse_with(asked.agent, *screen), asked);
}

// The screen once `asked` stood on it for the settle time, or the look
// that showed it changed or unreadable; the first look is the fresh
// reading.
Look settled(const Read& read, const Question& asked, std::optional<Question> fresh, clocks::Steady seen,
             clocks::Clock& clock) {
  const Settle settle = settle_of(asked.agent);
  const auto start = clock.now();
  Look last = seen_as(std::move(fresh), asked);
  auto standing_since = std::min(seen, start);
  while (last.same) {
    const auto now = clock.now();
    if (now - standing_since >= settle.time || now - start >= kStillWithin) break;
    clock.sleep(std::min<clocks::Duration>(kPoll, settle.time - (now - standing_since)));
    Look next = look(read, asked);
    // Only a redraw of the question itself starts the wait again: a clock
    // or a spinner elsewhere on the screen doesn't make the agent drop keys.
    if (settle.from_last_redraw && next.reading != last.reading) standing_since = clock.now();
    last = std::move(next);
  }
  return last;
}

// Reads the screen until the question is gone or changed, or its agent
// left the pane (asked at the usual pace, the first time once a quick
// redraw would have been seen: it costs a look at the processes), for
// `window`; the last look, one without a question when the agent left.
Look followed(const Read& read, const Question& asked, const Gone& gone, clocks::Duration window,
              clocks::Clock& clock) {
  const auto start = clock.now();
  auto gone_asked = start;
  Look last;
  for (;;) {
    Look next = look(read, asked);
    if (next.readable) {
      last = std::move(next);
      if (!last.same) return last;
    }
    const auto now = clock.now();
    if (gone && now - gone_asked >= kPoll) {
      gone_asked = now;
      if (gone()) return {true, std::nullopt, false};
    }
    if (now - start >= window) return last;
    clock.sleep(now - start < kQuickFor ? kQuickPoll : kPoll);
  }
}

}  // namespace

Settle settle_of(question::Agent agent) {
  switch (agent) {
    // Claude Code drops keys for 0.1 to 0.15 s after it first draws a
    // prompt, however it redraws it meanwhile (2.1.358 dropped every key
    // sent up to 140 ms after the prompt was first read off the pane, and
    // took every one from 150 ms); 25 ms more is the margin.
    case question::Agent::claude:
      return {175ms, false};
    // Codex takes keys as soon as its prompt shows.
    case question::Agent::codex:
      return {};
    // OpenCode draws its dialog over a few frames; it took every key sent
    // as soon as the dialog was first read off the pane (measured with
    // 1.19.5), so the wait is a short margin after the last frame.
    case question::Agent::opencode:
      return {10ms, true};
    // Mistral Vibe and Grok are typed into as soon as the fresh read
    // shows their question.
    case question::Agent::vibe:
    case question::Agent::grok:
      return {};
  }
  return {};
}

Checked type_once(const Read& read, const Type& type, const Question& asked, std::optional<Question> fresh,
                  clocks::Steady seen, clocks::Clock& clock, const Gone& gone, const Newest& newest) {
  Look before = settled(read, asked, std::move(fresh), seen, clock);
  if (!before.readable) return {Outcome::unreadable, std::nullopt, 0};
  if (!before.same) return {Outcome::changed, std::move(before.reading), 0};
  if (newest)
    if (auto latest = newest(); latest && !Question::same_question(*latest, asked))
      return {Outcome::changed, std::move(latest), 0};
  if (!type(*before.reading)) return {Outcome::not_sent, std::nullopt, 0};
  Look after = followed(read, asked, gone, kFollow, clock);
  if (after.readable && !after.same) return {Outcome::took, std::move(after.reading), 1};
  return {Outcome::stayed, std::nullopt, 1};
}

}  // namespace answer_check
