// The plain-words explanation a question carries, in English and French,
// and who wrote it: the rule explainer or the model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace explain {

enum class Source : std::uint8_t { rules, model };

struct Words {
  std::string what;                // what the agent asks to do, one sentence
  std::optional<std::string> why;  // why it asks, or what it means

  bool operator==(const Words&) const = default;
};

struct Explanation {
  Words en;
  Words fr;
  Source source = Source::rules;

  bool operator==(const Explanation&) const = default;
};

// {"what"} plus "why" only when there is one (never null).
void to_json(nlohmann::json& out, const Words& words);
// {"en", "fr", "source"}.
void to_json(nlohmann::json& out, const Explanation& explanation);

}  // namespace explain
