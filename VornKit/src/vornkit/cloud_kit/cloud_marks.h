// The agents marked to keep going on the cloud machine while the Mac is
// away, the keeper's away watch and notices, and the replies to leaving
// and goodbye, as the service reports them. Read leniently where one odd
// value must not spoil the rest: the marks sit inside every cloud status.
// Plain values, any thread.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/entry_mark.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

struct CloudAgentMark {
  struct Problem {
    std::optional<std::string> code;
    std::optional<std::string> message;
    bool operator==(const Problem&) const = default;
  };
  struct Sent {
    std::optional<std::int64_t> at;
    bool operator==(const Sent&) const = default;
  };
  // The latest change set sent up for the mark.
  struct Changes {
    std::int64_t n = 0;
    std::optional<std::int64_t> at;
    std::optional<std::int64_t> size;  // bytes
    std::optional<std::string> error;
    bool operator==(const Changes&) const = default;
  };

  std::string markId;
  std::string target;
  std::optional<std::string> kind;
  std::optional<std::string> folder;
  std::optional<std::string> project;
  VornShared::EntryMark::State state = VornShared::EntryMark::State::ready;
  std::optional<std::int64_t> markedAt;
  std::optional<std::string> error;
  std::optional<std::string> message;
  std::optional<Sent> sent;
  std::optional<Changes> changes;
  std::optional<VornShared::EntryMark::Held> held;
  std::optional<VornShared::EntryMark::Away> away;

  // Where the person knows the agent by: the project, the folder's name, the target.
  std::string place() const;
  // When the work on the cloud machine was last brought up to date.
  std::optional<std::int64_t> freshAt() const;
  bool operator==(const CloudAgentMark&) const = default;
};

struct CloudAutoNotice {
  enum class Kind { moved, notMoved, capped, broughtBack, overHours };

  std::string id;
  Kind kind = Kind::moved;
  std::optional<std::string> markId;
  std::optional<std::string> name;
  std::optional<std::int64_t> at;
  std::optional<std::string> why;
  std::optional<std::string> message;
  bool operator==(const CloudAutoNotice&) const = default;
};

struct CloudAway {
  enum class Gate { ok, warn, over };

  struct Last {
    struct Skipped {
      std::string markId;
      std::optional<std::string> why;
      bool operator==(const Skipped&) const = default;
    };

    std::string awayId;
    std::optional<std::string> reason;
    std::optional<std::int64_t> at;
    std::optional<std::string> state;
    std::vector<std::string> moved;  // mark ids
    std::vector<Skipped> skipped;
    std::optional<std::int64_t> runningS;
    bool operator==(const Last&) const = default;
  };

  bool watching = false;
  Gate gate = Gate::ok;
  std::optional<Last> last;
  std::vector<CloudAutoNotice> notices;
  bool operator==(const CloudAway&) const = default;
};

struct CloudLeaving {
  std::optional<std::string> awayId;
  std::vector<std::string> moving;  // mark ids
  std::vector<CloudAway::Last::Skipped> skipped;
  bool operator==(const CloudLeaving&) const = default;
};

struct CloudGoodbye {
  bool sent = false;
  std::vector<std::string> held;  // mark ids
  std::optional<std::string> why;
  bool operator==(const CloudGoodbye&) const = default;
};

enum class GoodbyeReason { sleep, lid, shutdown, logout };

// Which agents may be marked and which would move if the Mac went away now.
struct CloudAutoRules {
  static constexpr int capHours = 6;
  static constexpr double freshEvery = 600;  // seconds
  static constexpr double goneAfter = 300;   // seconds
  static constexpr int mostMarks = 8;

  static bool markable(const VornShared::Entry& entry);
  static bool wouldMove(const VornShared::Entry& entry);
  // In the entries' order.
  static std::vector<VornShared::Entry> movers(const std::vector<VornShared::Entry>& entries,
                                               const std::vector<CloudAgentMark>& marks);
};

// ---- how they are read ----

namespace CloudReading {
// A failure given as a text, or as {"code", "message"}: the code; anything else none.
std::optional<std::string> problemCode(const nlohmann::json& value);
// The message of a {"code", "message"} failure; none for a text or anything else.
std::optional<std::string> problemMessage(const nlohmann::json& value);
// The items that read, in order; a value that is not a list gives none.
std::vector<CloudAutoNotice> readableNotices(const nlohmann::json& value);
}  // namespace CloudReading

constexpr auto json_enum(const CloudAutoNotice::Kind*) {
  using K = CloudAutoNotice::Kind;
  return json::words<K>({{"moved", K::moved},
                         {"not_moved", K::notMoved},
                         {"capped", K::capped},
                         {"brought_back", K::broughtBack},
                         {"over_hours", K::overHours}});
}

constexpr auto json_enum(const CloudAway::Gate*) {
  using G = CloudAway::Gate;
  return json::words<G>({{"ok", G::ok}, {"warn", G::warn}, {"over", G::over}});
}

constexpr auto json_enum(const GoodbyeReason*) {
  using R = GoodbyeReason;
  return json::words<R>({{"sleep", R::sleep}, {"lid", R::lid}, {"shutdown", R::shutdown}, {"logout", R::logout}});
}

inline auto json_record(const CloudAgentMark::Problem*) {
  using P = CloudAgentMark::Problem;
  return json::record("Problem", json::field("code", &P::code), json::field("message", &P::message));
}

inline auto json_record(const CloudAgentMark::Sent*) {
  return json::record("Sent", json::field("at", &CloudAgentMark::Sent::at));
}

inline auto json_record(const CloudAgentMark::Changes*) {
  using C = CloudAgentMark::Changes;
  return json::record("Changes", json::field("n", &C::n), json::field("at", &C::at), json::field("size", &C::size),
                      json::field<nlohmann::json>("error", &C::error, CloudReading::problemCode));
}

inline auto json_record(const CloudAgentMark*) {
  using M = CloudAgentMark;
  return json::record(
      "CloudAgentMark", json::required("mark_id", &M::markId), json::field("target", &M::target),
      json::field("kind", &M::kind), json::field("folder", &M::folder), json::field("project", &M::project),
      json::field<std::string>("state", &M::state, VornShared::markState), json::field("marked_at", &M::markedAt),
      json::field<nlohmann::json>("error", &M::error, CloudReading::problemCode),
      json::field<nlohmann::json>("error", &M::message, CloudReading::problemMessage), json::tolerant("sent", &M::sent),
      json::tolerant("changes", &M::changes), json::tolerant("held", &M::held), json::tolerant("away", &M::away));
}

inline auto json_record(const CloudAutoNotice*) {
  using N = CloudAutoNotice;
  return json::record("CloudAutoNotice", json::required("id", &N::id), json::required("kind", &N::kind),
                      json::field("mark_id", &N::markId), json::field("name", &N::name), json::field("at", &N::at),
                      json::field("why", &N::why), json::field("message", &N::message));
}

inline auto json_record(const CloudAway::Last::Skipped*) {
  using S = CloudAway::Last::Skipped;
  return json::record("Skipped", json::required("mark_id", &S::markId), json::field("why", &S::why));
}

inline auto json_record(const CloudAway::Last*) {
  using L = CloudAway::Last;
  return json::record("Last", json::required("away_id", &L::awayId), json::field("reason", &L::reason),
                      json::field("at", &L::at), json::field("state", &L::state), json::tolerant("moved", &L::moved),
                      json::tolerant("skipped", &L::skipped), json::field("running_s", &L::runningS));
}

inline auto json_record(const CloudAway*) {
  using A = CloudAway;
  auto gate = [](const std::string& word) { return json::from_word<A::Gate>(word).value_or(A::Gate::ok); };
  return json::record("CloudAway", json::field("watching", &A::watching),
                      json::field<std::string>("gate", &A::gate, gate), json::tolerant("last", &A::last),
                      json::field<nlohmann::json>("notices", &A::notices, CloudReading::readableNotices));
}

inline auto json_record(const CloudLeaving*) {
  using L = CloudLeaving;
  return json::record("CloudLeaving", json::field("away_id", &L::awayId), json::tolerant("moving", &L::moving),
                      json::tolerant("skipped", &L::skipped));
}

inline auto json_record(const CloudGoodbye*) {
  using G = CloudGoodbye;
  return json::record("CloudGoodbye", json::field("sent", &G::sent), json::tolerant("held", &G::held),
                      json::field("why", &G::why));
}

}  // namespace VornKit
