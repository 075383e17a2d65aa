// The conductor's proposed split of a goal ("conductor.split"), the parts
// the app sends back to start it ("conductor.start") and the start's reply.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include "vornshared/runtime/random.h"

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

// Written (json::encode) in this order, "model" only when there is one.
inline auto json_record(const ConductorPlan*) {
  return json::record("ConductorPlan", json::field("title", &ConductorPlan::title),
                      json::required("kind", &ConductorPlan::kind), json::required("folder", &ConductorPlan::folder),
                      json::field("instruction", &ConductorPlan::instruction),
                      json::field("after", &ConductorPlan::after), json::field("model", &ConductorPlan::model));
}
inline auto json_record(const ConductorFolder*) {
  return json::record("ConductorFolder", json::required("path", &ConductorFolder::path),
                      json::required("why", &ConductorFolder::why), json::required("git", &ConductorFolder::git));
}
inline auto json_record(const ConductorSplit*) {
  return json::record("ConductorSplit", json::required("mode", &ConductorSplit::mode),
                      json::required("name", &ConductorSplit::name), json::required("parts", &ConductorSplit::parts),
                      json::required("folders", &ConductorSplit::folders),
                      json::required("kinds", &ConductorSplit::kinds), json::field("note", &ConductorSplit::note));
}
inline auto json_record(const ConductorStarted*) {
  return json::record("ConductorStarted", json::field("outcome", &ConductorStarted::outcome),
                      json::field("notes", &ConductorStarted::notes), json::field("run_id", &ConductorStarted::runId));
}

}  // namespace VornShared
