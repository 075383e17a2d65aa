// The conductor's proposed split of a goal ("conductor.split"), the parts
// the app sends back to start it ("conductor.start") and the start's reply.
#pragma once

#include "client/json_decode.h"

#include "runtime/random.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// One planned part. Its `id` is made fresh whenever a plan is made or
// decoded and never travels, so two plans read from the same JSON differ.
struct ConductorPlan {
  std::string id = newUUID();
  std::string title;
  std::string kind;  // the agent kind that is to do the part
  std::string folder;
  std::string instruction;          // what the agent is told
  std::vector<std::int64_t> after;  // the parts it builds on
  std::optional<std::string> model;

  ConductorPlan() = default;
  ConductorPlan(std::string title, std::string kind, std::string folder, std::string instruction,
                std::vector<std::int64_t> after, std::optional<std::string> model = std::nullopt);

  // One element of the "parts" of "conductor.start": the plan's fields and "where": "mac".
  nlohmann::json params() const;
  bool operator==(const ConductorPlan&) const = default;
};

// "title", "kind", "folder", "instruction", "after", then "model" when there is one.
nlohmann::ordered_json encode(const ConductorPlan& plan);

// A folder the split offers.
struct ConductorFolder {
  std::string path;
  std::string why;
  bool git = false;  // the folder is in a git repository
  bool operator==(const ConductorFolder&) const = default;
};

struct ConductorSplit {
  std::string mode;  // how the split came about, in the service's words
  std::string name;  // a short name of the goal
  std::vector<ConductorPlan> parts;
  std::vector<ConductorFolder> folders;
  std::vector<std::string> kinds;  // the agent kinds that may be chosen
  std::optional<std::string> note;
  bool operator==(const ConductorSplit&) const = default;
};

struct ConductorStarted {
  std::optional<std::string> outcome;
  std::optional<std::vector<std::string>> notes;
  std::optional<std::string> runId;
  bool operator==(const ConductorStarted&) const = default;
};

inline auto jsonRecord(const ConductorPlan*) {
  return record(optional("title", &ConductorPlan::title), required("kind", &ConductorPlan::kind),
                required("folder", &ConductorPlan::folder), optional("instruction", &ConductorPlan::instruction),
                optional("after", &ConductorPlan::after), optional("model", &ConductorPlan::model));
}
inline auto jsonRecord(const ConductorFolder*) {
  return record(required("path", &ConductorFolder::path), required("why", &ConductorFolder::why),
                required("git", &ConductorFolder::git));
}
inline auto jsonRecord(const ConductorSplit*) {
  return record(required("mode", &ConductorSplit::mode), required("name", &ConductorSplit::name),
                required("parts", &ConductorSplit::parts), required("folders", &ConductorSplit::folders),
                required("kinds", &ConductorSplit::kinds), optional("note", &ConductorSplit::note));
}
inline auto jsonRecord(const ConductorStarted*) {
  return record(optional("outcome", &ConductorStarted::outcome), optional("notes", &ConductorStarted::notes),
                optional("run_id", &ConductorStarted::runId));
}

}  // namespace VornShared
