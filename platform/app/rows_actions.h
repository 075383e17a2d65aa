// The inbox rows' own actions, typed or on a key: clearing finished rows
// from view, giving an agent a standing allowance for this session,
// allowing every waiting read in one step and taking an allowance back.
// Also how a command names a row: by its number, its agent's name, or the
// selected row when none is given. Lives on the main queue with the model.
#pragma once

#include "command.h"

#include <optional>
#include <span>
#include <string>

namespace VornApp {

// The row's rows of the command table.
std::span<const Command> rowCommands();
// The row the word names: a number as the rows were last numbered, an
// agent's name or target; the selected row when the word is empty. Says
// why when none fits.
std::optional<Entry> namedRow(const Commands& commands, const std::string& word);

}  // namespace VornApp
