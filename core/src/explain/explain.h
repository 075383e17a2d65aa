// The plain-words explanation a question carries, in English and French,
// and who wrote it: the rule explainer or the model.
//
// The module also holds the reassurance filter (reassures.h) that the rule
// explainer and the model loop share, and the case mapping they use
// (unicode.h). The rule explainer (explain_rules: fixed sentences about a
// question's command, file or words, and the agent's own reason) is a
// module of its own, above the question it reads. Explanations live inside
// the inbox's questions, which makes and keeps them under "inbox lock";
// nothing here takes a lock or keeps state.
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
