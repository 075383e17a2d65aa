// The timing log of one operation: with $VORN_TIMINGS present (any value),
// each mark writes "vorn timing: {label} {step} at {ms} ms" to standard error.
//
//   clocks::Timings t("task start");
//   t.mark("pane opened");
#pragma once

#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/env/env.h"

namespace clocks {

class Timings {
 public:
  explicit Timings(std::string label, Clock& clock = real(), const env::Env& env = env::process());
  void mark(std::string_view step);

 private:
  std::string label_;
  clocks::Clock& clock_;
  clocks::Steady start_;
  bool on_;
};

}  // namespace clocks
