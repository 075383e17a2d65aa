// A new task as the app shows it before it starts: the prompt, the folder,
// the agent kind and model, made from the service's planner or router or
// from a ready-made starter, and changed by the person before `begin`.
#pragma once

#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornkit/tasks/this_item.h"
#include "vornshared/client/core_client.h"
#include "vornshared/codable/enum_words.h"
#include "vornshared/models/task_plan.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace VornKit {

enum class TaskPlace { mac, cloud };

// A failure the app raises itself; its message is shown as it is.
struct TaskRefused {
  std::string message;
  const std::string& errorDescription() const { return message; }
  bool operator==(const TaskRefused&) const = default;
};

// Why starting a task failed: the app's own refusal or the service call's failure.
using TaskError = std::variant<TaskRefused, VornShared::CoreError>;
std::string description(const TaskError& error);

struct TaskPlan {
  std::string prompt;
  std::optional<std::string> folder;
  std::string agentKind;
  std::vector<VornShared::TaskFolder> folders;
  std::optional<std::string> note;
  std::optional<VornShared::TaskPlanned::Agent> agent;
  std::optional<std::string> model;
  std::map<std::string, std::vector<VornShared::TaskModel>> models;
  bool reuse = false;  // give the task to the planned agent's idle one
  bool startWithoutAsking = false;
  TaskPlace place = TaskPlace::mac;
  // What a cloud task starts from: a project there, or what this Mac sends.
  std::optional<CloudSource> cloudSource;

  static TaskPlan from(const std::string& words, const VornShared::TaskPlanned& planned,
                       const std::optional<This>& item, const std::optional<std::string>& file);
  static TaskPlan from(const std::string& words, const VornShared::TaskRoute& route, const std::optional<This>& item);

  // Leaves a member alone when not given; `model` given as none clears it.
  void change(const std::optional<std::string>& newFolder, const std::optional<std::string>& kind,
              const std::optional<std::optional<std::string>>& newModel = std::nullopt);

  std::optional<std::string> idleAgent() const;
  bool givesToIdle() const;
  std::vector<VornShared::TaskModel> kindModels() const;
  std::optional<std::string> modelName() const;
  // Where the task goes, in the person's language.
  std::optional<std::string> goesTo() const;
  std::string title(const std::string& home) const;
  bool operator==(const TaskPlan&) const = default;
};

struct Starter {
  enum class Case { fixTests, feature, explain, review };
  Case is = Case::fixTests;

  static std::optional<Starter> made(std::string_view id);
  static const std::array<Starter, 4>& allCases();
  std::string_view id() const;
  std::string title() const;
  std::string_view symbol() const;
  std::string ask() const;
  bool needsWords() const { return is == Case::feature; }
  std::string prompt() const;
  // None without a project, and for a starter that needs words without them.
  std::optional<TaskPlan> plan(std::string_view words, const std::optional<std::string>& project) const;
  bool operator==(const Starter&) const = default;
};

}  // namespace VornKit
