// The terminal stand-in's task commands: start a task from a ready-made
// starter, the service's planner or its router, with the item the person
// means by "this" and the place in front; see which agent kinds are ready;
// list the tasks as the watcher keeps them, retry one, look at its changes
// and one file's diff, open what it points at, undo it (or say why not) and
// dismiss it. Every reply is said; lives on the main queue with the model.
#pragma once

#include "command.h"

#include "vornkit/app_model/app_model.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace VornApp {

// The task commands' rows of the command table.
std::span<const Command> taskCommands();
// The task list as printed whenever it changes.
std::string taskLines(const VornKit::AppModel& model);
// The path of the task's changed file that `word` names: its number in the
// task's changes, or the path itself; says why not when none fits.
void changedPath(VornKit::AppModel& model, const std::string& task, const std::string& word,
                 std::function<void(const std::string&)> found);
// Hands the path to the desktop's opener; says what it did.
void openOnDesktop(const std::string& path, const std::string& said);
// Whether an address from outside (a pull request's, as `gh` printed it) may
// go to the opener: an https address with a host, which can't read as one of
// its options.
bool isWebAddress(std::string_view address);
// Opens only such an address; says why not otherwise.
void openAddressOnDesktop(const std::string& address, const std::string& said);

}  // namespace VornApp
