// The service's side of the conductor: the hands through which runs start,
// follow, retry and forget their parts' tasks; the proposal of a split
// ("conductor.split"), asking the AI service or drafting two parts by
// hand; and the conduct thread that moves every run on every 2 seconds.
// The hands keep no state: each call takes the task and inbox locks one
// after another through the task handlers.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "conductor/conductor.h"
#include "conductor/model/model.h"
#include "base/json/decode.h"
#include "parts/parts.h"

namespace conductor_call {

// What "conductor.split" is asked: the goal, the kinds the person allows
// and the folder "this" names.
struct SplitParams {
  std::string goal;
  std::vector<std::string> kinds;
  std::optional<std::string> this_;
};
inline auto json_record(const SplitParams*) {
  return json::record("SplitParams", json::required("goal", &SplitParams::goal),
                      json::field("kinds", &SplitParams::kinds), json::field("this", &SplitParams::this_));
}

class Hands final : public conductor::Hands {
 public:
  Hands(std::string root, parts::Parts& service) : root_(std::move(root)), service_(service) {}

  std::expected<conductor::Begun, std::string> start(const std::string& folder, const std::string& prompt,
                                                     const std::string& kind,
                                                     const std::optional<std::string>& model) override;
  std::optional<task::Recap> recap(const std::string& task_id) override;
  std::expected<conductor::Begun, std::string> retry(const std::string& task_id) override;
  std::vector<std::string> changed(const std::string& task_id) override;
  void forget(const std::string& task_id) override;
  // Ends the agent's program in its pane of the service's own instance.
  void end(const std::string& agent) override;

 private:
  std::string root_;
  parts::Parts& service_;
};

// The kinds asked for that are agent kinds, a repeat right after itself
// dropped; ["claude"] when none is left.
std::vector<std::string> allowed_kinds(const std::vector<std::string>& kinds);

// The reply of "conductor.split"; a failed split is a draft made by hand.
nlohmann::json split_goal(parts::Parts& service, const SplitParams& params, const std::string& root);
// Two parts by hand for the person to edit.
std::vector<conductor::PartPlan> parts_by_hand(const conductor::model::Asked& asked, const std::string& root);

// Starts the conduct thread: every 2 seconds, one step of every run.
void conduct(parts::Parts& service);

}  // namespace conductor_call
