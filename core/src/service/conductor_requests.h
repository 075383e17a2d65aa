// Requests about the conductor's runs: splitting a goal, starting a run,
// starting or retrying one of its parts, bringing the parts together, what
// that changed, and dismissing the run. Every refusal carries the code
// "conductor_refused"; each request builds the hands with the home folder.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conductor/conductor.h"
#include "base/json/decode.h"
#include "conductor_call/conductor_call.h"
#include "service/method.h"
#include "service/request.h"

namespace service {

using conductor_call::SplitParams;

struct StartParams {
  std::string goal;
  std::string name;
  std::vector<conductor::PartPlan> parts;
  bool confirm = false;
};
inline auto json_record(const StartParams*) {
  return json::record("StartParams", json::required("goal", &StartParams::goal),
                      json::field("name", &StartParams::name), json::required("parts", &StartParams::parts),
                      json::field("confirm", &StartParams::confirm));
}

struct RunParams {
  std::string run_id;
};
inline auto json_record(const RunParams*) {
  return json::record("RunParams", json::required("run_id", &RunParams::run_id));
}

struct PartParams {
  std::string run_id;
  uint64_t part = 0;  // the part's number, from 1
};
inline auto json_record(const PartParams*) {
  return json::record("PartParams", json::required("run_id", &PartParams::run_id),
                      json::required("part", &PartParams::part));
}

struct DiffParams {
  std::string run_id;
  std::string root;
  std::string path;
};
inline auto json_record(const DiffParams*) {
  return json::record("DiffParams", json::required("run_id", &DiffParams::run_id),
                      json::required("root", &DiffParams::root), json::required("path", &DiffParams::path));
}

// The family's rows of the method table.
std::span<const Method> conductor_methods();

}  // namespace service
