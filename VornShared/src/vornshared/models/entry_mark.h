// An agent marked to keep going on the person's cloud machine (the "mark"
// of an inbox entry), and the move that took it there ("moved").
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornShared {

struct EntryMark {
  enum class State { sending, ready, failed, moving, moved };

  struct Held {
    std::optional<std::int64_t> at;  // seconds since the Unix epoch
    std::optional<std::string> reason;
    bool operator==(const Held&) const = default;
  };

  struct Away {
    std::string awayId;
    std::optional<std::int64_t> at;
    std::optional<std::string> reason;
    bool operator==(const Away&) const = default;
  };

  std::string markId;
  State state = State::ready;
  std::optional<Held> held;
  std::optional<Away> away;

  // The agent's copy on the Mac is stopped: only the state decides.
  bool isHeld() const { return state == State::moving || state == State::moved; }
  bool operator==(const EntryMark&) const = default;
};

struct EntryMoved {
  std::string markId;
  std::optional<std::string> awayId;
  std::optional<std::string> from;
  std::optional<std::int64_t> at;
  std::optional<std::int64_t> runningS;
  std::optional<std::string> state;  // any word the cloud machine uses
  bool operator==(const EntryMoved&) const = default;
};

constexpr auto json_enum(const EntryMark::State*) {
  using S = EntryMark::State;
  return json::words<EntryMark::State>({{"sending", S::sending},
                                        {"ready", S::ready},
                                        {"failed", S::failed},
                                        {"moving", S::moving},
                                        {"moved", S::moved}});
}

// A missing, null or unknown state word reads as ready; only a value that
// is not a text fails the mark.
inline EntryMark::State markState(std::string_view word) {
  return fromRawValue<EntryMark::State>(word).value_or(EntryMark::State::ready);
}

inline auto json_record(const EntryMark*) {
  // A missing, null or unknown state word reads as ready; only a value that
  // is not a text fails the mark.
  auto state = [](const std::string& word) {
    return fromRawValue<EntryMark::State>(word).value_or(EntryMark::State::ready);
  };
  return json::record("EntryMark", json::required("mark_id", &EntryMark::markId),
                      json::field<std::string>("state", &EntryMark::state, state),
                      json::tolerant("held", &EntryMark::held), json::tolerant("away", &EntryMark::away));
}

inline auto json_record(const EntryMark::Held*) {
  return json::record("Held", json::field("at", &EntryMark::Held::at), json::field("reason", &EntryMark::Held::reason));
}

inline auto json_record(const EntryMark::Away*) {
  return json::record("Away", json::required("away_id", &EntryMark::Away::awayId),
                      json::field("at", &EntryMark::Away::at), json::field("reason", &EntryMark::Away::reason));
}

inline auto json_record(const EntryMoved*) {
  return json::record("EntryMoved", json::required("mark_id", &EntryMoved::markId),
                      json::field("away_id", &EntryMoved::awayId), json::field("from", &EntryMoved::from),
                      json::field("at", &EntryMoved::at), json::field("running_s", &EntryMoved::runningS),
                      json::field("state", &EntryMoved::state));
}

}  // namespace VornShared
