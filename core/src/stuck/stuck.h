// Signs that a working agent is stuck, and the helpers they are read with:
// the usual length of its turn and the reading of a time text. Plain
// values and pure functions; no lock, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace stuck {

// Why an agent seems stuck.
struct SameError {
  std::uint64_t count = 0;  // how often the same error came back
};
struct NoProgress {
  std::string since;  // its last progress, "2025-11-14T22:13:20.123Z"
};
struct LongRun {};  // the turn runs far longer than its usual one
using Stuck = std::variant<SameError, NoProgress, LongRun>;

// {"why": "same_error", "count": N}, {"why": "no_progress", "since": T},
// {"why": "long_run"}.
nlohmann::json to_json(const Stuck& stuck);

// Why an agent rarely asks: Claude Code's permission mode.
enum class AsksRarely { auto_, bypass, accept_edits };
// "auto", "bypass", "accept_edits".
nlohmann::json to_json(AsksRarely why);
// "auto", "bypassPermissions", "acceptEdits"; none for any other mode.
std::optional<AsksRarely> asks_rarely(std::string_view mode);

// The agent's usual turn: the middle of its past turn lengths (the higher
// middle one for an even count); none for fewer than 3.
std::optional<std::uint64_t> usual_turn_ms(std::vector<std::uint64_t> lengths);

// Milliseconds since 1970 of a time text such as "2025-11-14T22:13:20.123Z",
// "2025-11-14 22:13:20+01:00" or "2025-11-14T22:13:20" (UTC). Lenient on
// purpose: the agents write their times in several forms. None when it
// doesn't read or lies before 1970.
std::optional<std::uint64_t> epoch_ms(std::string_view text);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace stuck
