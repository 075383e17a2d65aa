// One agent as the inbox lists it: where it runs, its state, the question
// it waits on and what the service says about it.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/conductor_mark.h"
#include "vornshared/models/entry_mark.h"
#include "vornshared/models/question.h"
#include "vornshared/models/stuck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// Half of an entry's identity: id() puts this word before the target, so the same target under two
// origins gives two ids.
enum class Origin { yours, vorn, elsewhere };
// Only a working agent gets a live line from LiveStep::line, and blocked alone is enough to set
// needsYou when the reply leaves that key out.
enum class AgentState { idle, working, blocked, done, unknown };

// What a working agent is doing.
struct Step {
  // A new value needs its word in json_enum below and its own case in LiveStep::english, whose
  // switch otherwise falls through to "Updating its plan".
  enum class Doing { edit, write, read, run, search, lookUp, delegate, plan };

  Doing doing = Doing::edit;
  // When set, it wins over count: an edit of main.c reads "Editing main.c" whatever the count.
  // Searching, looking up, delegating and planning have fixed sentences and use neither.
  std::optional<std::string> what;
  // Read only for edit, write and read steps without a name. Below 2, zero included, it gives "a
  // file"; 3 gives "3 files".
  std::int64_t count = 0;

  // The time-stamp rule of the service's texts.
  static std::optional<Date> date(std::string_view text) { return dateFromText(text); }
  bool operator==(const Step&) const = default;
};

// What the person last asked the agent.
struct Asked {
  std::string text;
  // Arrives as a number of milliseconds, unlike Entry::turnStarted, which arrives as text.
  std::optional<Date> at;
  bool operator==(const Asked&) const = default;
};

struct WaitingReply {
  // The default of from matters only for values built in code, since decoding requires the key.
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
  std::int64_t since = 0;
  // The one optional key of an allowance; none means the reply named no last use, whatever used
  // says.
  std::optional<std::int64_t> lastUsed;
  bool operator==(const Allowance&) const = default;
};

struct AllowedNow {
  std::string allowance;
  std::string words;
  std::int64_t at = 0;
  bool operator==(const AllowedNow&) const = default;
};

struct CanAllow {
  std::string what;
  std::string words;
  bool operator==(const CanAllow&) const = default;
};

// Equality covers each field, waitedMs and quietSince included, so two polls of an otherwise
// unchanged agent can compare unequal through the clock alone. A field added here needs its key in
// json_record below, or it keeps its default after decoding.
struct Entry {
  Origin origin = Origin::yours;
  std::string paneId;
  std::string target;
  std::string kind;
  std::optional<std::string> cwd;
  AgentState reported = AgentState::unknown;
  std::optional<Question> question;
  // Moves with the clock alone, so putInTimed can set it in a list already decoded. It is
  // unsigned, as the JSON number is.
  std::uint64_t waitedMs = 0;
  bool unread = false;
  bool needsYou = false;  // when the service doesn't say: a question, or blocked
  std::string label;
  std::optional<std::string> title;
  std::optional<std::string> activity;
  std::int64_t changed = 0;
  std::optional<std::string> lastSaid;
  std::optional<std::string> project;
  std::optional<std::string> branch;
  std::optional<std::string> root;
  std::optional<std::string> app;
  std::optional<std::string> waitingFor;
  std::optional<Step> step;
  // LiveStep::line counts the elapsed time from here. Without it the line has no time, and with no
  // step either there is no line.
  std::optional<Date> turnStarted;
  std::optional<CanAllow> canAllow;
  std::vector<Allowance> allowances;
  std::optional<AllowedNow> allowed;
  std::optional<Stuck> stuck;
  std::optional<AsksRarely> asksRarely;
  std::optional<ConductorMark> conductor;
  std::optional<EntryMark> mark;
  std::optional<EntryMoved> moved;
  // The second value putInTimed sets; it goes through dateFromMilliseconds there and in
  // json_record alike, so both ways give the same date.
  std::optional<Date> quietSince;
  std::optional<WaitingReply> waitingReply;
  std::optional<Asked> asked;

  // The origin's word, ":" and the target: "vorn:w1".
  std::string id() const;
  bool operator==(const Entry&) const = default;
};

// The unnamed pointer is never read; its type alone selects this overload. These words also begin
// each entry's id, so changing one changes the ids built from it.
constexpr auto json_enum(const Origin*) {
  return json::words<Origin>({{"yours", Origin::yours}, {"vorn", Origin::vorn}, {"elsewhere", Origin::elsewhere}});
}
constexpr auto json_enum(const AgentState*) {
  return json::words<AgentState>({{"idle", AgentState::idle},
                                  {"working", AgentState::working},
                                  {"blocked", AgentState::blocked},
                                  {"done", AgentState::done},
                                  {"unknown", AgentState::unknown}});
}
// The words are spelled out rather than taken from the enumerators, as the two can differ:
// "look_up" stands for lookUp.
constexpr auto json_enum(const Step::Doing*) {
  using D = Step::Doing;
  return json::words<Step::Doing>({{"edit", D::edit},
                                   {"write", D::write},
                                   {"read", D::read},
                                   {"run", D::run},
                                   {"search", D::search},
                                   {"look_up", D::lookUp},
                                   {"delegate", D::delegate},
                                   {"plan", D::plan}});
}
constexpr auto json_enum(const WaitingReply::From*) {
  return json::words<WaitingReply::From>({{"app", WaitingReply::From::app}, {"words", WaitingReply::From::words}});
}

// Both doing and count are required, so a step that names its file must still carry a count.
inline auto json_record(const Step*) {
  return json::record("Step", json::required("doing", &Step::doing), json::field("what", &Step::what),
                      json::required("count", &Step::count));
}

inline auto json_record(const Asked*) {
  return json::record("Asked", json::required("text", &Asked::text),
                      json::tolerant<std::uint64_t>("at", &Asked::at, dateFromMilliseconds));
}

inline auto json_record(const WaitingReply*) {
  return json::record("WaitingReply", json::required("question", &WaitingReply::question),
                      json::required("choices", &WaitingReply::choices), json::required("from", &WaitingReply::from));
}

inline auto json_record(const Allowance*) {
  return json::record("Allowance", json::required("id", &Allowance::id), json::required("what", &Allowance::what),
                      json::required("words", &Allowance::words), json::required("used", &Allowance::used),
                      json::required("since", &Allowance::since), json::field("last_used", &Allowance::lastUsed));
}

inline auto json_record(const AllowedNow*) {
  return json::record("AllowedNow", json::required("allowance", &AllowedNow::allowance),
                      json::required("words", &AllowedNow::words), json::required("at", &AllowedNow::at));
}

inline auto json_record(const CanAllow*) {
  return json::record("CanAllow", json::required("what", &CanAllow::what), json::required("words", &CanAllow::words));
}

// The order of the parts matters around needsYou. Its fallback reads question and reported, so
// both come before it, and needs_you comes after it so that the service's own answer replaces the
// derived one. A blocked agent without needs_you ends up true; with needs_you false it ends up
// false.
inline auto json_record(const Entry*) {
  return json::record(
      "Entry", json::required("origin", &Entry::origin), json::required("pane_id", &Entry::paneId),
      json::required("target", &Entry::target), json::required("kind", &Entry::kind), json::field("cwd", &Entry::cwd),
      json::required("reported", &Entry::reported), json::field("question", &Entry::question),
      json::required("waited_ms", &Entry::waitedMs), json::field("unread", &Entry::unread),
      // When the service doesn't say, an agent needs the person when it asks or is blocked.
      json::fallback(&Entry::needsYou,
                     [](const Entry& e) { return e.question.has_value() || e.reported == AgentState::blocked; }),
      json::field("needs_you", &Entry::needsYou), json::field("label", &Entry::label),
      json::field("title", &Entry::title), json::field("activity", &Entry::activity),
      json::field("changed", &Entry::changed), json::field("last_said", &Entry::lastSaid),
      json::field("project", &Entry::project), json::field("branch", &Entry::branch), json::field("root", &Entry::root),
      json::field("app", &Entry::app), json::field("waiting_for", &Entry::waitingFor),
      json::tolerant("step", &Entry::step), json::field<std::string>("turn_started", &Entry::turnStarted, dateFromText),
      json::tolerant("can_allow", &Entry::canAllow), json::tolerant("allowances", &Entry::allowances),
      json::tolerant("allowed", &Entry::allowed), json::tolerant("stuck", &Entry::stuck),
      json::tolerant("asks_rarely", &Entry::asksRarely), json::tolerant("conductor", &Entry::conductor),
      json::tolerant("mark", &Entry::mark), json::tolerant("moved", &Entry::moved),
      json::tolerant<std::uint64_t>("quiet_since", &Entry::quietSince, dateFromMilliseconds),
      json::tolerant("waiting_reply", &Entry::waitingReply), json::tolerant("asked", &Entry::asked));
}

}  // namespace VornShared
