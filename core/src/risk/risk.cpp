/*
 * Converts ratings to and from their words and picks the higher of two; level_from searches
 * through word, so both directions share one spelling.
 */
#include "risk/risk.h"

namespace risk {

std::string_view word(RiskLevel level) {
  switch (level) {
    case RiskLevel::low:
      return "low";
    case RiskLevel::check:
      return "check";
    case RiskLevel::risky:
      return "risky";
  }
  return "check";
}

std::string_view word(RiskSource source) { return source == RiskSource::model ? "model" : "rules"; }

std::optional<RiskLevel> level_from(std::string_view word) {
  for (RiskLevel level : {RiskLevel::low, RiskLevel::check, RiskLevel::risky})
    if (risk::word(level) == word) return level;
  return std::nullopt;
}

// Returns a reference to one of the two, not a copy, so both must outlive its use.
const Risk& Risk::raised_by(const Risk& other) const { return other.level > level ? other : *this; }

void to_json(nlohmann::json& out, const Risk& risk) {
  out = {{"level", word(risk.level)}, {"reason", risk.reason}, {"source", word(risk.source)}};
}

}  // namespace risk
