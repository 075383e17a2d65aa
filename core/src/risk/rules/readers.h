// Programs that only look, and the options with which some of them still
// write a file or run a command ("sort -o", "fd -x", a sed "w" command).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "risk/rules/place.h"
#include "risk/rules/words.h"

namespace risk::rules {

bool is_read_only(std::string_view name);

// The findings for a program of the read-only list: what its writing or
// running options do, then "Only looks, changes nothing".
std::vector<Finding> reader(std::string_view name, Words args, const Place& place, RuleState& state);

// The command that find's -exec (or fd's -x) runs: the words up to ";" or
// "+", without the "{}" placeholders. `taken` counts the words it used, the
// terminator included; they are not options of find any more.
struct Exec {
  std::string command;
  std::size_t taken = 0;
};
Exec exec_command(Words after);

// Whether a sed call that edits nothing in place still writes files or runs
// commands through its script.
bool sed_writes_or_runs(Words args);

}  // namespace risk::rules
