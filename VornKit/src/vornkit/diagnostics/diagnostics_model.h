// The diagnostics report, made from what the model and this machine know
// when it is asked for. Asked on the main queue; the machine's facts, the
// log and its scrub are read on Background and the report comes back to
// the main queue.
#pragma once

#include "vornkit/agents/agents_model.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornshared/models/entry.h"

#include <functional>
#include <string>

namespace VornKit {

class DiagnosticsModel : public FeatureModel<DiagnosticsModel> {
 public:
  DiagnosticsModel(Surroundings& surroundings, AgentsModel& agents) : FeatureModel(surroundings), agents_(agents) {}

  void diagnostics(int phones, VornShared::Date at, std::function<void(std::string)> done);

  // ---- the lower features it reads ----
  AgentsModel& agentsModel() const { return agents_; }

 private:
  AgentsModel& agents_;
};

}  // namespace VornKit
