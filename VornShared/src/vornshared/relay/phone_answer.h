// How a paired phone answers a question and learns how the room stands:
// the pick, the "answer" message, the rules for words typed on the phone,
// and the "status" message the sending side of a room sends its phones.
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/conductor_mark.h"
#include "vornshared/relay/host_status.h"
#include "vornshared/relay/question_offer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

struct PhonePick {
  std::int64_t key = 0;  // 0 when the person only ticked options
  std::optional<std::vector<std::int64_t>> ticked;
  std::optional<std::string> text;

  static PhonePick option(std::int64_t key) { return {key, std::nullopt, std::nullopt}; }
  static PhonePick typed(std::int64_t key, std::string text) { return {key, std::nullopt, std::move(text)}; }
  struct Typed {
    std::int64_t key = 0;
    std::string text;
  };
  static PhonePick several(std::vector<std::int64_t> ticked, std::optional<Typed> typed = std::nullopt);

  bool isOption() const { return !ticked && !text; }
  bool operator==(const PhonePick&) const = default;
};

struct PhoneAnswer {
  std::string questionId;
  std::int64_t key = 0;
  std::string deviceId;
  std::int64_t signedAt = 0;
  std::optional<std::string> signature;  // base64 of the raw P-256 signature
  std::optional<std::vector<std::int64_t>> ticked;
  std::optional<std::string> text;

  PhonePick pick() const { return {key, ticked, text}; }
  bool operator==(const PhoneAnswer&) const = default;
};

namespace PhoneText {

inline constexpr std::size_t most = 500;  // user-perceived characters

enum class Problem { empty, tooLong, control };

// Line breaks, tabs and line or paragraph separators each become one
// space (a CR LF pair one space); nothing else changes.
std::string tidy(std::string_view text);
// The first of: a control or separator character, nothing but white
// space, more than `limit` characters.
std::optional<Problem> problem(std::string_view text, std::size_t limit = most);
std::string sentence(Problem problem);

}  // namespace PhoneText

struct RelayStatus {
  struct Counts {
    std::int64_t needsYou = 0;
    std::int64_t working = 0;
    std::int64_t finished = 0;
    bool operator==(const Counts&) const = default;
  };

  struct Pending {
    std::string questionId;
    std::string agent;  // the asking agent's name
    bool operator==(const Pending&) const = default;
  };

  struct Outcome {
    enum class Result { sent, stale, answered, refused, macOnly };
    std::string questionId;
    Result result = Result::sent;
    std::string label;
    bool operator==(const Outcome&) const = default;
  };

  struct AgentLine {
    enum class State { working, done };
    std::string name;
    std::string kind;
    std::optional<std::string> project;
    State state = State::working;
    std::string line;
    std::optional<std::string> activity;
    std::optional<std::int64_t> since;
    std::optional<std::string> title;
    std::optional<ConductorMark> group;
    std::optional<bool> moved;
    std::optional<std::string> from;

    const std::string& id() const { return name; }
    bool operator==(const AgentLine&) const = default;
  };

  Counts counts;
  std::vector<Pending> pending;
  std::vector<Outcome> outcomes;
  std::optional<std::vector<AgentLine>> agents;  // absent and empty differ
  std::optional<std::vector<std::string>> tasks;
  std::optional<std::vector<QuestionOffer>> stops;
  std::optional<bool> pushes;
  std::optional<HostStatus> host;

  // The status without the agents' activities, for telling whether a new
  // status says anything the last one didn't.
  RelayStatus comparable() const;
  bool operator==(const RelayStatus&) const = default;
};

constexpr auto json_enum(const RelayStatus::Outcome::Result*) {
  using R = RelayStatus::Outcome::Result;
  return json::words<R>({{"sent", R::sent},
                         {"stale", R::stale},
                         {"answered", R::answered},
                         {"refused", R::refused},
                         {"mac_only", R::macOnly}});
}
constexpr auto json_enum(const RelayStatus::AgentLine::State*) {
  using S = RelayStatus::AgentLine::State;
  return json::words<S>({{"working", S::working}, {"done", S::done}});
}

inline auto json_record(const PhoneAnswer*) {
  using A = PhoneAnswer;
  return json::record("PhoneAnswer", json::required("question_id", &A::questionId), json::required("key", &A::key),
                      json::required("device_id", &A::deviceId), json::required("signed_at", &A::signedAt),
                      json::field("signature", &A::signature), json::field("ticked", &A::ticked),
                      json::field("text", &A::text));
}
inline auto json_record(const RelayStatus::Counts*) {
  using C = RelayStatus::Counts;
  return json::record("Counts", json::required("needs_you", &C::needsYou), json::required("working", &C::working),
                      json::required("finished", &C::finished));
}
inline auto json_record(const RelayStatus::Pending*) {
  using P = RelayStatus::Pending;
  return json::record("Pending", json::required("question_id", &P::questionId), json::required("agent", &P::agent));
}
inline auto json_record(const RelayStatus::Outcome*) {
  using O = RelayStatus::Outcome;
  return json::record("Outcome", json::required("question_id", &O::questionId), json::required("result", &O::result),
                      json::required("label", &O::label));
}
inline auto json_record(const RelayStatus::AgentLine*) {
  using L = RelayStatus::AgentLine;
  return json::record("AgentLine", json::required("name", &L::name), json::required("kind", &L::kind),
                      json::field("project", &L::project), json::required("state", &L::state),
                      json::required("line", &L::line), json::field("activity", &L::activity),
                      json::field("since", &L::since), json::field("title", &L::title), json::field("group", &L::group),
                      json::field("moved", &L::moved), json::field("from", &L::from));
}
inline auto json_record(const RelayStatus*) {
  using S = RelayStatus;
  return json::record("RelayStatus", json::required("counts", &S::counts), json::required("pending", &S::pending),
                      json::required("outcomes", &S::outcomes), json::field("agents", &S::agents),
                      json::field("tasks", &S::tasks), json::field("stops", &S::stops),
                      json::field("pushes", &S::pushes), json::field("host", &S::host));
}

}  // namespace VornShared
