// The rule explainer: a waiting question in plain English and French words,
// from fixed sentences about the programs its command line runs, with no
// outside service. It reads commands through the risk rules' lexer and word
// tests, so an explanation sees a command exactly as its rating does.
//
// Pure functions: no state, no locks, no input or output; safe on any thread.
//
//   auto e = explain::rules::explain_with(question, entry.cwd, home);
//   explain::rules::with_said(*e, "I'll clear the cache so the tests start clean.");
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "explain/explain.h"
#include "question/question.h"
#include "risk/rules/words.h"

namespace explain::rules {

// One text in both languages.
struct Pair {
  std::string en;
  std::string fr;

  bool operator==(const Pair&) const = default;
};

// What a command or question does and, when the rules know, why it matters;
// without the place phrase or the final full stop.
struct Step {
  Pair what;
  std::optional<Pair> why;

  bool operator==(const Step&) const = default;
};

inline Pair say(std::string_view en, std::string_view fr) { return {std::string(en), std::string(fr)}; }

// The finished explanation, or nothing for a question without a risk rating.
std::optional<Explanation> explain_with(const question::Question& question, const std::optional<std::string>& folder,
                                        const std::optional<std::string>& home);

// A whole command line: its chained pieces, each one's pipeline and program.
Step command_step(std::string_view command);

// `text` with its first character in lower case (full Unicode mapping).
std::string lower_first(std::string_view text);

// One program call of a command line; nothing when it says nothing worth
// explaining. `name` is the program word after its last "/".
std::optional<Step> program_step(std::string_view name, std::string_view program, risk::rules::Words args,
                                 risk::rules::Words written);

// The subcommand explainers of the programs that take one.
Step git_step(risk::rules::Words args);
Step package_step(std::string_view name, risk::rules::Words args);
Step brew_step(risk::rules::Words args);
Step cargo_step(risk::rules::Words args);

// Puts the agent's own reason, quoted, in place of a rule explanation's why;
// false when the words hold no reason or it only reassures.
bool with_said(Explanation& explanation, std::string_view said);
// The sentence of the agent's words that says why, or nothing.
std::optional<std::string> reason_in(std::string_view said);

}  // namespace explain::rules
