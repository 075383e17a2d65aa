// The terminal stand-in's task commands: start a task from a ready-made
// starter or the service's planner, list the tasks as the watcher keeps
// them, commit a finished task's changes as the service proposes them, and
// undo a task. Every reply is printed; lives on the main queue with the model.
#pragma once

#include "vornkit/app_model/app_model.h"

#include <optional>
#include <sstream>
#include <string>

namespace VornApp {

// One typed command whose first word is `first`; false when it isn't a task command.
bool taskCommand(VornKit::AppModel& model, const std::string& first, std::istringstream& words);
// The task the next word names, by its number in the list or its id; says
// "No such task." when none fits.
std::optional<VornShared::TaskRecap> namedTask(const VornKit::AppModel& model, std::istringstream& words);
// The task list as printed whenever it changes.
std::string taskLines(const VornKit::AppModel& model);

extern const char* const kTaskHelp;

}  // namespace VornApp
