// Why the AI service gave no answer. Each caller turns the kind into its
// own sentence and falls back to the person's choice or the rules.
#pragma once

#include <cstdint>
#include <string_view>

namespace ai {

enum class Unanswered : std::uint8_t {
  Off,         // the person's settings forbid sending to a model (callers check)
  TooMany,     // 429 without a known "error"
  Offline,     // no connection, or sending failed
  TimedOut,    // no whole answer in time, or 504
  Unreadable,  // not JSON, not the expected form, or an unlisted status
  Refused,     // 401 twice in a row, 403, or no credential to send
  NoService,   // no usable base address
  Down,        // another 5xx
  DailyShare,  // 429 "daily_limit"
  BetaFull,    // 429 "beta_full"
};

// The kind's name as written above, for logs and tests.
std::string_view name(Unanswered kind);

}  // namespace ai
