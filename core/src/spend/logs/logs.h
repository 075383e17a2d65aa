// The readers of the agents' own usage records. Each turns one record (a
// line, a session's states, an export) into model calls; none throws, and
// each walks only the input it is given. A cheap text test comes before any
// JSON parse, so the many lines without token counts cost little.
//
//   auto outcome = spend::logs::claude(line);
//   if (auto* got = std::get_if<spend::logs::Line>(&outcome)) ...
//
// Token counts are whole numbers that fit 64 bits unsigned; a missing
// field, another type, a negative number or a fraction counts 0, and
// subtractions stop at 0. `spend/logs/fields.h` reads their JSON members
// without throwing; the spend ledger reads records with it too.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "spend/call.h"

namespace spend::logs {

// A call as a line reader gives it; calls with the same key are one call
// recorded again, and the later record wins.
struct Line {
  std::optional<std::string> key;
  Call call;

  bool operator==(const Line&) const = default;
};

// An assistant reply that carries no token counts.
struct Reply {
  bool operator==(const Reply&) const = default;
};

using Outcome = std::variant<std::monostate, Reply, Line>;

// Claude Code: one transcript line.
Outcome claude(std::string_view line);

// The four counts of one Codex usage object.
struct Raw {
  std::uint64_t input_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t cache_write_input_tokens = 0;
  std::uint64_t output_tokens = 0;

  static Raw of(const nlohmann::json& usage);
  bool operator==(const Raw&) const = default;
};

// Codex: its token events carry running totals and its turn contexts the
// model, so the reader keeps both from line to line; lines must come in
// file order.
struct Codex {
  std::optional<Raw> total;  // the totals of the last token event read
  std::optional<std::string> model;

  Outcome line(std::string_view line);
  // One "token_count" event's payload.
  Outcome count(const nlohmann::json& payload, std::string_view timestamp);
};

// Grok: one update line; a turn may have used several models.
std::vector<Outcome> grok(std::string_view line);

// The calls a session store or an export gives, and whether they count:
// false when it shows assistant replies without token counts.
struct Calls {
  std::vector<Call> calls;
  bool counted = false;
};

// Mistral Vibe: the session's state records in order, whose counters are
// running totals, and the session's model.
Calls vibe(const std::vector<nlohmann::json>& states, const std::optional<std::string>& model);

// OpenCode: one session's export.
Calls opencode(const nlohmann::json& exported);

// A token count as the readers take it.
std::uint64_t count_of(const nlohmann::json& object, std::string_view key);

// One line parsed, with invalid UTF-8 replaced; none when it isn't JSON.
std::optional<nlohmann::json> parse(std::string_view line);

}  // namespace spend::logs
