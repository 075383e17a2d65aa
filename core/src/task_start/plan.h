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

#include <optional>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "parts/parts.h"
#include "router/router.h"

namespace task_start {

// `this_` is the key "this": what the person's "this" refers to.
struct PlanTaskParams {
  std::string text;
  std::optional<std::string> front;
  bool front_is_file = false;
  std::optional<std::string> this_;
  bool dropped = false;
  std::optional<std::string> folder;
  std::optional<std::string> kind;
  std::optional<std::string> model;
};
inline auto json_record(const PlanTaskParams*) {
  return json::record(
      "PlanTaskParams", json::required("text", &PlanTaskParams::text), json::field("front", &PlanTaskParams::front),
      json::field("front_is_file", &PlanTaskParams::front_is_file), json::field("this", &PlanTaskParams::this_),
      json::field("dropped", &PlanTaskParams::dropped), json::field("folder", &PlanTaskParams::folder),
      json::field("kind", &PlanTaskParams::kind), json::field("model", &PlanTaskParams::model));
}

// Of the folders, those that are existing directories.
std::vector<router::Folder> existing(std::vector<router::Folder> folders);

// Every folder is accepted only when it checks against `root` (the home
// folder) and lies inside it.
nlohmann::json plan_task(parts::Parts& service, const PlanTaskParams& params, const std::string& root);

}  // namespace task_start
