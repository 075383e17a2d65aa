// The terminal stand-in's task commands: start a task from a ready-made
// starter or the service's planner, list the tasks as the watcher keeps
// them, commit a finished task's changes as the service proposes them, and
// undo a task. Every reply is printed; lives on the main queue with the model.
#pragma once

#include "commands.h"

#include "vornkit/app_model/app_model.h"

#include <optional>
#include <sstream>
#include <string>

namespace VornApp {

// The task commands' rows of the command table.
std::span<const Command> taskCommands();
// The task the next word names, by its number in the list or its id; says
// "No such task." when none fits.
std::optional<VornShared::TaskRecap> namedTask(const VornKit::AppModel& model, std::istringstream& words);
// The task list as printed whenever it changes.
std::string taskLines(const VornKit::AppModel& model);

}  // namespace VornApp
