// The git rules: most subcommands only look or change history that git keeps;
// a few throw away work or reach another machine.
#pragma once

#include <vector>

#include "risk/rules/place.h"
#include "risk/rules/words.h"

namespace risk::rules {

// The findings for the words after `git`.
std::vector<Finding> git(Words args, const Place& place, const RuleState& state);

}  // namespace risk::rules
