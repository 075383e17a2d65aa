// An agent marked to keep going on the person's cloud machine (the "mark"
// of an inbox entry), and the move that took it there ("moved").
#pragma once

#include "client/json_decode.h"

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

template <>
struct EnumWords<EntryMark::State> {
  using S = EntryMark::State;
  static constexpr std::array words{std::pair{S::sending, "sending"}, std::pair{S::ready, "ready"},
                                    std::pair{S::failed, "failed"}, std::pair{S::moving, "moving"},
                                    std::pair{S::moved, "moved"}};
};

// A missing, null or unknown state word reads as ready; only a value that
// is not a text fails the mark.
inline EntryMark::State markState(std::string_view word) {
  return fromRawValue<EntryMark::State>(word).value_or(EntryMark::State::ready);
}

inline auto jsonRecord(const EntryMark*) {
  // A missing, null or unknown state word reads as ready; only a value that
  // is not a text fails the mark.
  auto state = [](const std::string& word) {
    return fromRawValue<EntryMark::State>(word).value_or(EntryMark::State::ready);
  };
  return record(required("mark_id", &EntryMark::markId), optional<std::string>("state", &EntryMark::state, state),
                tolerant("held", &EntryMark::held), tolerant("away", &EntryMark::away));
}

inline auto jsonRecord(const EntryMark::Held*) {
  return record(optional("at", &EntryMark::Held::at), optional("reason", &EntryMark::Held::reason));
}

inline auto jsonRecord(const EntryMark::Away*) {
  return record(required("away_id", &EntryMark::Away::awayId), optional("at", &EntryMark::Away::at),
                optional("reason", &EntryMark::Away::reason));
}

inline auto jsonRecord(const EntryMoved*) {
  return record(required("mark_id", &EntryMoved::markId), optional("away_id", &EntryMoved::awayId),
                optional("from", &EntryMoved::from), optional("at", &EntryMoved::at),
                optional("running_s", &EntryMoved::runningS), optional("state", &EntryMoved::state));
}

}  // namespace VornShared
