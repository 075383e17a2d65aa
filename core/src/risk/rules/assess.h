// Rating a command line by rules: lex it, judge every pipeline stage and
// every nested command, and combine the findings into one verdict.
#pragma once

#include <string_view>
#include <vector>

#include "risk/rules/place.h"

namespace risk::rules {

// A command may nest sub-commands this deep; deeper is unreadable.
inline constexpr unsigned kMaxDepth = 5;

inline constexpr std::string_view kOnEveryMatch = "Runs a command on every file find matches";
inline constexpr std::string_view kOnList = "Runs a command on a list of files";

// The findings for a text: its substitutions first, then per command and stage.
std::vector<Finding> assess_text(std::string_view text, const Place& place, RuleState& state);

// The verdict on one command line: the highest level, with the first reason
// of that level.
Finding command(std::string_view text, const Place& place);

// True when the command line is known to change nothing.
bool only_reads(std::string_view text, const Place& place);

// The findings of a command that another program runs, one level deeper.
std::vector<Finding> nested(std::string_view text, const Place& place, RuleState& state);
// The same for a command run on many files: every low finding becomes
// `each` at level check, since what it does is multiplied.
std::vector<Finding> nested_on_each(std::string_view text, std::string_view each, const Place& place, RuleState& state);

}  // namespace risk::rules
