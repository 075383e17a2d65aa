// One agent as the inbox lists it: where it runs, its state, the question
// it waits on and what the service says about it.
#pragma once

#include "models/conductor_mark.h"
#include "client/date.h"
#include "models/entry_mark.h"
#include "client/json_decode.h"
#include "models/question.h"
#include "models/stuck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// The case's word is also the first half of Entry::id(), so renaming a word changes the ids of its
// entries.
enum class Origin { yours, vorn, elsewhere };
// blocked alone is enough to set Entry::needsYou when the service doesn't say.
enum class AgentState { idle, working, blocked, done, unknown };

// What a working agent is doing.
struct Step {
  enum class Doing { edit, write, read, run, search, lookUp, delegate, plan };

  // Only a starting value, since the decoder requires the member; edit here doesn't mean an edit
  // was seen.
  Doing doing = Doing::edit;
  std::optional<std::string> what;
  std::int64_t count = 0;

  // The time-stamp rule of the service's texts.
  static std::optional<Date> date(std::string_view text) { return dateFromText(text); }
  bool operator==(const Step&) const = default;
};

// What the person last asked the agent.
struct Asked {
  std::string text;
  // May be none while the text is there, so the text must be usable without a time.
  std::optional<Date> at;
  bool operator==(const Asked&) const = default;
};

// Question, choices and from are all required, so a reply with no choices has to send an empty
// list.
struct WaitingReply {
  enum class From { app, words };

  std::string question;
  std::vector<std::string> choices;
  From from = From::app;
  bool operator==(const WaitingReply&) const = default;
};

// A standing allowance the person gave this agent.
struct Allowance {
  std::string id;
  std::string what;
  std::string words;
  std::int64_t used = 0;
  // Kept as the plain number sent, as is lastUsed; neither goes through a Date conversion the way
  // Entry::quietSince does.
  std::int64_t since = 0;
  std::optional<std::int64_t> lastUsed;
  bool operator==(const Allowance&) const = default;
};

// An entry holds at most one of these, next to its whole list of allowances.
struct AllowedNow {
  std::string allowance;
  std::string words;
  std::int64_t at = 0;
  bool operator==(const AllowedNow&) const = default;
};

// Has the what and words of an Allowance but no id or counts.
struct CanAllow {
  std::string what;
  std::string words;
  bool operator==(const CanAllow&) const = default;
};

// Equality compares every member, so two readings of the same agent differ as soon as waitedMs
// does. To find the same agent again, compare id() instead.
struct Entry {
  Origin origin = Origin::yours;
  std::string paneId;
  std::string target;
  std::string kind;
  std::optional<std::string> cwd;
  AgentState reported = AgentState::unknown;
  // Its presence alone, whatever its confidence or choices, makes needsYou true when the service
  // is silent on that.
  std::optional<Question> question;
  // Unsigned, so taking a larger count from it wraps round to a huge number instead of going below
  // zero.
  std::uint64_t waitedMs = 0;
  bool unread = false;
  bool needsYou = false;  // when the service doesn't say: a question, or blocked
  // Stays empty when left out, so a missing label and an empty one look alike; title keeps the two
  // apart.
  std::string label;
  std::optional<std::string> title;
  std::optional<std::string> activity;
  // Stays 0 when left out, which can't be told from a sent 0.
  std::int64_t changed = 0;
  std::optional<std::string> lastSaid;
  std::optional<std::string> project;
  std::optional<std::string> branch;
  std::optional<std::string> root;
  std::optional<std::string> app;
  std::optional<std::string> waitingFor;
  std::optional<Step> step;
  // Arrives as a text, whereas quietSince arrives as a count of milliseconds; both end up as a
  // Date.
  std::optional<Date> turnStarted;
  std::optional<CanAllow> canAllow;
  // Empty both when the list is left out and when it is sent empty.
  std::vector<Allowance> allowances;
  std::optional<AllowedNow> allowed;
  std::optional<Stuck> stuck;
  std::optional<AsksRarely> asksRarely;
  std::optional<ConductorMark> conductor;
  std::optional<EntryMark> mark;
  std::optional<EntryMoved> moved;
  std::optional<Date> quietSince;
  std::optional<WaitingReply> waitingReply;
  std::optional<Asked> asked;

  // The origin's word, ":" and the target: "vorn:w1".
  std::string id() const;
  bool operator==(const Entry&) const = default;
};

// Used in both directions: to read "origin" and to build the front of Entry::id().
template <>
struct EnumWords<Origin> {
  static constexpr std::array words{std::pair{Origin::yours, "yours"}, std::pair{Origin::vorn, "vorn"},
                                    std::pair{Origin::elsewhere, "elsewhere"}};
};
template <>
struct EnumWords<AgentState> {
  // "unknown" is a word of its own here, not a catch-all: fromRawValue gives none for a word
  // outside the table, such as "paused".
  static constexpr std::array words{std::pair{AgentState::idle, "idle"}, std::pair{AgentState::working, "working"},
                                    std::pair{AgentState::blocked, "blocked"}, std::pair{AgentState::done, "done"},
                                    std::pair{AgentState::unknown, "unknown"}};
};
template <>
struct EnumWords<Step::Doing> {
  using D = Step::Doing;
  // Each word equals its case name except lookUp, which is "look_up". A case missing from this
  // table would get an empty text from rawValue and be absent from allCases.
  static constexpr std::array words{std::pair{D::edit, "edit"},         std::pair{D::write, "write"},
                                    std::pair{D::read, "read"},         std::pair{D::run, "run"},
                                    std::pair{D::search, "search"},     std::pair{D::lookUp, "look_up"},
                                    std::pair{D::delegate, "delegate"}, std::pair{D::plan, "plan"}};
};
template <>
struct EnumWords<WaitingReply::From> {
  static constexpr std::array words{std::pair{WaitingReply::From::app, "app"},
                                    std::pair{WaitingReply::From::words, "words"}};
};

// The pointer is unnamed and never read; its type only selects the overload, so no Step needs to
// exist.
inline auto jsonRecord(const Step*) {
  return record(required("doing", &Step::doing), optional("what", &Step::what), required("count", &Step::count));
}

// The number is read as an unsigned 64-bit count and turned into a Date by dateFromMilliseconds.
inline auto jsonRecord(const Asked*) {
  return record(required("text", &Asked::text), tolerant<std::uint64_t>("at", &Asked::at, dateFromMilliseconds));
}

inline auto jsonRecord(const WaitingReply*) {
  return record(required("question", &WaitingReply::question), required("choices", &WaitingReply::choices),
                required("from", &WaitingReply::from));
}

// Only last_used may be left out; an allowance that was never used must still send its used count.
inline auto jsonRecord(const Allowance*) {
  return record(required("id", &Allowance::id), required("what", &Allowance::what),
                required("words", &Allowance::words), required("used", &Allowance::used),
                required("since", &Allowance::since), optional("last_used", &Allowance::lastUsed));
}

inline auto jsonRecord(const AllowedNow*) {
  return record(required("allowance", &AllowedNow::allowance), required("words", &AllowedNow::words),
                required("at", &AllowedNow::at));
}

inline auto jsonRecord(const CanAllow*) {
  return record(required("what", &CanAllow::what), required("words", &CanAllow::words));
}

// The order matters around needs_you. The fallback looks at question and reported, so it stands
// after both, and before needs_you so that a sent value has the last word. With no question and
// reported "blocked", a missing needs_you gives true and a sent false gives false.
inline auto jsonRecord(const Entry*) {
  return record(
      required("origin", &Entry::origin), required("pane_id", &Entry::paneId), required("target", &Entry::target),
      required("kind", &Entry::kind), optional("cwd", &Entry::cwd), required("reported", &Entry::reported),
      optional("question", &Entry::question), required("waited_ms", &Entry::waitedMs),
      optional("unread", &Entry::unread),
      // When the service doesn't say, an agent needs the person when it asks or is blocked.
      fallback(&Entry::needsYou,
               [](const Entry& e) { return e.question.has_value() || e.reported == AgentState::blocked; }),
      optional("needs_you", &Entry::needsYou), optional("label", &Entry::label), optional("title", &Entry::title),
      optional("activity", &Entry::activity), optional("changed", &Entry::changed),
      optional("last_said", &Entry::lastSaid), optional("project", &Entry::project), optional("branch", &Entry::branch),
      optional("root", &Entry::root), optional("app", &Entry::app), optional("waiting_for", &Entry::waitingFor),
      tolerant("step", &Entry::step), optional<std::string>("turn_started", &Entry::turnStarted, dateFromText),
      tolerant("can_allow", &Entry::canAllow), tolerant("allowances", &Entry::allowances),
      tolerant("allowed", &Entry::allowed), tolerant("stuck", &Entry::stuck),
      tolerant("asks_rarely", &Entry::asksRarely), tolerant("conductor", &Entry::conductor),
      tolerant("mark", &Entry::mark), tolerant("moved", &Entry::moved),
      tolerant<std::uint64_t>("quiet_since", &Entry::quietSince, dateFromMilliseconds),
      tolerant("waiting_reply", &Entry::waitingReply), tolerant("asked", &Entry::asked));
}

}  // namespace VornShared
