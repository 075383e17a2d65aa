// The risk rating a question carries: one of three ordered levels, the
// sentence that says why, and who rated it. Rules make the first rating; the
// model may later raise it, never lower it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace risk {

// Ordered: low < check < risky; the highest wins everywhere.
enum class RiskLevel : std::uint8_t { low, check, risky };

enum class RiskSource : std::uint8_t { rules, model };

std::string_view word(RiskLevel level);
std::string_view word(RiskSource source);

// The level a word names, exactly "low", "check" or "risky"; else none.
std::optional<RiskLevel> level_from(std::string_view word);

struct Risk {
  RiskLevel level = RiskLevel::check;
  std::string reason;  // one sentence without a final period
  RiskSource source = RiskSource::rules;

  // The rating with the higher level; this one on equal levels.
  const Risk& raised_by(const Risk& other) const;

  bool operator==(const Risk&) const = default;
};

// {"level", "reason", "source"}.
void to_json(nlohmann::json& out, const Risk& risk);

}  // namespace risk
