// The rules for one pipeline stage: a program with its arguments and
// redirections, judged by what it does to the Mac, its files or accounts.
#pragma once

#include <span>
#include <vector>

#include "risk/rules/lex.h"
#include "risk/rules/place.h"

namespace risk::rules {

// The findings for one stage; `state` follows cd and pushd.
std::vector<Finding> simple(std::span<const Tok> stage, const Place& place, RuleState& state);

}  // namespace risk::rules
