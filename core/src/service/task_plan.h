// "task.plan": where a new task would run and with which agent, decided by
// rules alone (no model): the folder and why it was chosen, how sure that
// is, the kind and model, who would take the task, whether it may start
// without asking, the candidate folders and a note. Never fails: a refused
// input is dropped and the note says what the person must know.
//
// Runs on its connection thread; the inbox lock is taken briefly for each
// look at the agents, the ready agent's own lock for its readiness.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "service/service.h"
#include "service/task_requests.h"

namespace service {

// Every folder is accepted only when it checks against `root` (the home
// folder) and lies inside it.
nlohmann::json plan_task(Service& service, const PlanTaskParams& params, const std::string& root);

}  // namespace service
