// The typed commands both faces of the app take (the screen after ":", the
// line mode on every line), as one table: each feature's file holds its
// group of rows and their handlers (the record is command.h's), and this
// file alone knows every group, in the order "?" lists them, and dispatches
// a typed line to its row. Answering a row by its number and the pairing
// ask's y and n come before the table. Every mistake gets one line that
// names it. Lives on the main queue with the model.
#pragma once

#include "command.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VornApp {

// Every group, in the order "?" lists them.
std::span<const CommandGroup> commandTable();
const Command* findCommand(std::string_view name);
// "task <folder> <words>", padded to the help column, then its help.
std::string helpLine(const Command& command);
// The command list: each group's name, then its commands, one line each.
std::vector<std::string> commandHelp();

}  // namespace VornApp
