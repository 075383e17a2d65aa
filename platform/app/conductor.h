// The conductor's commands: a goal split into parts by the service, the
// draft shaped (parts added, dropped, reworded, waiting for each other) and
// started, and the runs' view: the goal, each part with its agent and
// state, what it changed, and bringing the parts together, with the
// actions on a run. The draft is the tasks model's; lives on the main queue.
#pragma once

#include "command.h"

#include "vornkit/app_model/app_model.h"

#include <span>
#include <vector>

namespace VornApp {

std::span<const Command> conductorCommands();
// The runs as their view shows them, each by the number the tasks model keeps for it.
std::vector<Line> runsPage(const VornKit::TasksModel& tasks, const std::vector<VornShared::ConductorRun>& runs);

}  // namespace VornApp
