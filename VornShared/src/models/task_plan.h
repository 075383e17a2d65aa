// The replies that propose a new task: the planner's ("task.plan") and the
// router's ("task.route"), with the folders and models they offer.
#pragma once

#include "client/json_decode.h"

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

inline auto jsonRecord(const TaskFolder*) {
  return record(required("path", &TaskFolder::path), required("why", &TaskFolder::why));
}
inline auto jsonRecord(const TaskModel*) {
  return record(required("id", &TaskModel::id), required("name", &TaskModel::name));
}
inline auto jsonRecord(const TaskPlanned::Agent*) {
  using A = TaskPlanned::Agent;
  return record(required("how", &A::how), required("line", &A::line), optional("idle", &A::idle),
                optional("idle_line", &A::idleLine));
}
inline auto jsonRecord(const TaskPlanned*) {
  using P = TaskPlanned;
  return record(optional("folder", &P::folder), required("why", &P::why), required("certain", &P::certain),
                required("agent_kind", &P::agentKind), optional("model", &P::model), optional("models", &P::models),
                optional("agent", &P::agent), required("low_risk", &P::lowRisk),
                required("start_without_asking", &P::startWithoutAsking), required("folders", &P::folders),
                optional("note", &P::note));
}
inline auto jsonRecord(const TaskRoute*) {
  using R = TaskRoute;
  return record(required("mode", &R::mode), optional("folder", &R::folder), required("agent_kind", &R::agentKind),
                optional("reason", &R::reason), required("folders", &R::folders), optional("note", &R::note));
}

}  // namespace VornShared
