/*
 * Turns an inbox entry and the facts gathered about it into the JSON keys the app shows. The work
 * is split by what the clock moves: one pass writes every key as of time zero and can be kept, and
 * a second computes only the waiting time, the quiet and stuck signs and whether an automatic
 * answer has expired. The full description runs the first pass and lays the second over it. Nearly
 * all keys follow from one three-way state: the entry needs the person, is in a turn, or is
 * between turns.
 */
#include "describing/described.h"

#include <algorithm>
#include <chrono>

#include "agent_view/agent_view.h"
#include "allow/allow.h"
#include "base/json/write.h"
#include "session/vibe.h"
#include "stuck/stuck.h"

namespace describing {

using agent_view::task_words;
using agent_view::TaskWords;

namespace {

using ::json::or_null;
using nlohmann::json;

// The limits are compared in different ways: at least 3 repeats, strictly fewer than 10 steps
// back, and strictly more than 599,999 ms, so exactly 10 minutes without progress already counts.
// The long-run floor is 45 minutes.
constexpr std::uint64_t kSameErrorTimes = 3;
constexpr std::uint64_t kSameErrorWithin = 10;  // tool steps back
constexpr std::uint64_t kNoProgressMs = 599'999;
constexpr std::uint64_t kLongRunFloorMs = 2'700'000;
constexpr std::uint64_t kLongRunTimes = 4;
constexpr auto kAllowedShownFor = std::chrono::seconds(60);

// Stops at 0 instead of wrapping around, which matters for unsigned times and for the pass that
// describes an entry at time 0.
std::uint64_t minus(std::uint64_t now, std::uint64_t ms) { return now > ms ? now - ms : 0; }

// A wall clock set before 1970 gives 0 rather than a huge unsigned number.
std::uint64_t epoch_ms(clocks::Wall now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Why an agent in a turn looks stuck, by the first sign that holds.
json stuck_of(const session::Summary& s, std::uint64_t waited_ms, std::uint64_t now) {
  // An error seen 3 times counts while its latest occurrence is 0 to 9 steps back; at 10 it no
  // longer does.
  if (s.same_error && s.same_error->repeats >= kSameErrorTimes && s.same_error->back < kSameErrorWithin)
    return stuck::to_json(stuck::SameError{s.same_error->repeats});
  if (s.latest_ms) {
    // Progress is the latest of the agent's own activity, its helpers' writes and the moment the
    // current wait began. With now 1,000,000, latest 100,000 and no helpers, a wait of 700,000
    // puts progress at 300,000, and 700,000 ms of silence is stuck; a wait of 500,000 puts it at
    // 500,000 and is not.
    const std::uint64_t progress = std::max({*s.latest_ms, s.helpers_written_ms.value_or(0), minus(now, waited_ms)});
    if (minus(now, progress) > kNoProgressMs) return stuck::to_json(stuck::NoProgress{vibe::session::iso_ms(progress)});
  }
  // A turn is long at 4 times the usual length but never before 45 minutes: a usual 10 minutes
  // gives 40, raised to 45, while a usual 15 minutes gives 60. Checking now against the start
  // first keeps the unsigned subtraction from wrapping.
  const auto usual = stuck::usual_turn_ms(s.turn_ms);
  if (s.turn_started_ms && usual && now >= *s.turn_started_ms &&
      now - *s.turn_started_ms >= std::max(kLongRunTimes * *usual, kLongRunFloorMs))
    return stuck::to_json(stuck::LongRun{});
  return nullptr;
}

json asks_rarely(const std::optional<std::string>& mode) {
  auto why = mode ? stuck::asks_rarely(*mode) : std::nullopt;
  return why ? stuck::to_json(*why) : json(nullptr);
}

// The conversation's own words win over the recorded task's, and the time always comes from the
// same source as the text.
json asked(const session::Summary* s, const std::optional<TaskWords>& task) {
  if (s && s->asked) return {{"text", *s->asked}, {"at", or_null(s->turn_started_ms)}};
  if (task) return {{"text", task->text}, {"at", or_null(task->at)}};
  return nullptr;
}

void describe_allowance(const inbox::Entry& entry, json& object) {
  // A covered question was asked but needs no answer from the person, so it is hidden and the
  // entry reads as working. Only an uncovered question can be offered for allowing.
  if (entry.covered()) {
    object["question"] = nullptr;
    object["reported"] = "working";
  } else if (entry.question && allow::allowable(*entry.question, entry.origin)) {
    const auto same = allow::Same::of(*entry.question, entry.cwd);
    object["can_allow"] = {{"what", allow::word(allow::what_of(same))}, {"words", same.words()}};
  }
}

// An entry that reports working but needs the person is not in a turn, so the three states never
// overlap.
bool in_turn(const inbox::Entry& entry) { return entry.reported == panex::AgentState::Working && !entry.needs_you(); }

// The keys that change with the clock alone, at `now` (ms since the epoch).
Timed timed_at(const inbox::Entry& entry, const Facts& facts, std::uint64_t waited_ms, std::uint64_t now) {
  const session::Summary* s = facts.summary ? &*facts.summary : nullptr;
  const bool turn = in_turn(entry);
  const bool between = !turn && !entry.needs_you();
  // Quiet time exists only between turns and stuck only during one, so at least one of the two is
  // null. Without a known last activity, quiet time starts when the wait did. The allowed_gone
  // flag keeps its default here; timed sets it.
  return Timed{
      .quiet_since = between ? json(s && s->latest_ms ? *s->latest_ms : minus(now, waited_ms)) : json(nullptr),
      .stuck = turn && s ? stuck_of(*s, waited_ms, now) : json(nullptr),
      .waited_ms = waited_ms,
  };
}

}  // namespace

void describe(const inbox::Entry& entry, const Facts& facts, std::uint64_t waited_ms, std::uint64_t now, json& object) {
  const session::Summary* s = facts.summary ? &*facts.summary : nullptr;
  const bool needs = entry.needs_you();
  // Set only when the entry itself doesn't need the person, so the entry's own label wins when
  // both hold.
  const bool talk_waits = !needs && facts.talk_waits;
  const bool turn = in_turn(entry);
  const bool between = !turn && !needs;

  object["needs_you"] = needs || talk_waits;
  object["label"] = talk_waits ? "Needs you" : entry.label();
  object["title"] = s ? or_null(s->title) : nullptr;
  object["activity"] = s ? or_null(s->activity) : nullptr;
  object["last_said"] = s ? or_null(s->last_said) : nullptr;
  object["changed"] = s ? s->changed : 0;
  // A step or turn start left in the summary from an earlier turn would mislead, so both are null
  // outside a turn.
  object["step"] = turn && s ? or_null(s->step) : nullptr;
  object["turn_started"] = turn && s ? or_null(s->turn_started) : nullptr;
  object["waiting_reply"] = between && s ? or_null(s->waiting_reply) : nullptr;
  object["asks_rarely"] = !needs && s ? asks_rarely(s->mode) : nullptr;
  object["asked"] = needs || talk_waits ? asked(s, facts.task) : nullptr;
  object["branch"] = or_null(facts.branch);
  object["project"] = facts.project ? json(facts.project->name) : nullptr;
  object["root"] = facts.project ? json(facts.project->root) : nullptr;
  // This key is absent without a mark, unlike its neighbours, which are written as null.
  if (facts.mark) object["conductor"] = *facts.mark;
  if (entry.origin == panex::Origin::Elsewhere) {
    const auto& known = facts.known;
    object["app"] = known ? or_null(known->place) : nullptr;
    object["waiting_for"] = known ? or_null(known->waiting_for) : nullptr;
    // Must come after the title is set from the summary, because a known name replaces it.
    if (known && known->name) object["title"] = *known->name;
  }
  Timed at = timed_at(entry, facts, waited_ms, now);
  object["stuck"] = std::move(at.stuck);
  object["quiet_since"] = std::move(at.quiet_since);
}

nlohmann::json settled(const inbox::Entry& entry, const Facts& facts) {
  json object = entry;
  // Time 0 makes the result independent of the clock. Its quiet_since and stuck are placeholders
  // to be overwritten with those from timed before showing.
  describe(entry, facts, entry.waited_ms, 0, object);
  describe_allowance(entry, object);
  return object;
}

// Wall time is compared with recorded timestamps; steady time measures the age of an automatic
// answer.
Now now_of(Parts& parts) { return Now{.wall_ms = epoch_ms(parts.clock().wall()), .steady = parts.clock().now()}; }

Timed timed(const Now& now, const inbox::Entry& entry, std::uint64_t waited_ms, const Facts& facts) {
  Timed at = timed_at(entry, facts, waited_ms, now.wall_ms);
  at.allowed_gone = entry.allowed && now.steady - entry.allowed->when >= kAllowedShownFor;
  return at;
}

// Reads the clock on every call. To describe many entries as of one moment, take now_of once and
// pair settled with timed.
nlohmann::json described(Parts& parts, const inbox::Entry& entry, std::uint64_t waited_ms, const Facts& facts) {
  json object = settled(entry, facts);
  Timed at = timed(now_of(parts), entry, waited_ms, facts);
  object["quiet_since"] = std::move(at.quiet_since);
  object["stuck"] = std::move(at.stuck);
  object["waited_ms"] = at.waited_ms;
  if (at.allowed_gone) object.erase("allowed");
  return object;
}

}  // namespace describing
