// The timing log of one operation: with $VORN_TIMINGS present (any value),
// each mark writes "vorn timing: {label} {step} at {ms} ms" to standard error.
//
//   service::Timings t("task start");
//   t.mark("pane opened");
#pragma once

#include <string>
#include <string_view>

#include "clock/clock.h"

namespace service {

class Timings {
 public:
  explicit Timings(std::string label, clocks::Clock& clock = clocks::real());
  void mark(std::string_view step);

 private:
  std::string label_;
  clocks::Clock& clock_;
  clocks::Steady start_;
  bool on_;
};

}  // namespace service
