// The replies that propose a new task: the planner's ("task.plan") and the
// router's ("task.route"), with the folders and models they offer.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// A folder the service offers for a task, and where it came from.
struct TaskFolder {
  std::string path;
  std::string why;
  const std::string& id() const { return path; }
  bool operator==(const TaskFolder&) const = default;
};

struct TaskModel {
  std::string id;  // sent back as `model`
  std::string name;
  bool operator==(const TaskModel&) const = default;
};

struct TaskPlanned {
  // How the task would get its agent.
  struct Agent {
    std::string how;                  // "new", "starting" or "ready"
    std::string line;                 // where the task goes
    std::optional<std::string> idle;  // an idle agent in that folder that could take it
    std::optional<std::string> idleLine;
    bool operator==(const Agent&) const = default;
  };

  std::optional<std::string> folder;
  std::string why;  // "picked", "dropped", "this", "named", "front", "last" or "none"
  bool certain = false;
  std::string agentKind;
  std::optional<std::string> model;
  std::optional<std::map<std::string, std::vector<TaskModel>>> models;  // by agent kind
  std::optional<Agent> agent;
  bool lowRisk = false;
  bool startWithoutAsking = false;
  std::vector<TaskFolder> folders;
  std::optional<std::string> note;
  bool operator==(const TaskPlanned&) const = default;
};

struct TaskRoute {
  std::string mode;  // "model" when the AI service chose, "manual" when the person picks
  std::optional<std::string> folder;
  std::string agentKind;
  std::optional<std::string> reason;
  std::vector<TaskFolder> folders;
  std::optional<std::string> note;
  bool operator==(const TaskRoute&) const = default;
};

inline auto json_record(const TaskFolder*) {
  return json::record("TaskFolder", json::required("path", &TaskFolder::path), json::required("why", &TaskFolder::why));
}
inline auto json_record(const TaskModel*) {
  return json::record("TaskModel", json::required("id", &TaskModel::id), json::required("name", &TaskModel::name));
}
inline auto json_record(const TaskPlanned::Agent*) {
  using A = TaskPlanned::Agent;
  return json::record("Agent", json::required("how", &A::how), json::required("line", &A::line),
                      json::field("idle", &A::idle), json::field("idle_line", &A::idleLine));
}
inline auto json_record(const TaskPlanned*) {
  using P = TaskPlanned;
  return json::record("TaskPlanned", json::field("folder", &P::folder), json::required("why", &P::why),
                      json::required("certain", &P::certain), json::required("agent_kind", &P::agentKind),
                      json::field("model", &P::model), json::field("models", &P::models),
                      json::field("agent", &P::agent), json::required("low_risk", &P::lowRisk),
                      json::required("start_without_asking", &P::startWithoutAsking),
                      json::required("folders", &P::folders), json::field("note", &P::note));
}
inline auto json_record(const TaskRoute*) {
  using R = TaskRoute;
  return json::record("TaskRoute", json::required("mode", &R::mode), json::field("folder", &R::folder),
                      json::required("agent_kind", &R::agentKind), json::field("reason", &R::reason),
                      json::required("folders", &R::folders), json::field("note", &R::note));
}

}  // namespace VornShared
