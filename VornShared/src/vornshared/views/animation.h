// An animation: a physical spring (mass, stiffness, damping; over-damping
// honoured) or a cubic Bézier timing curve over a duration. `progress` gives
// how far a change has gone at a time after it started, 0 before and 1 once
// settled; a spring may pass 1 on the way.
#pragma once

#include <variant>

namespace VornShared::views {

struct Spring {
  double mass = 1, stiffness = 100, damping = 10;
  double dampingRatio() const;  // above 1: over-damped
  bool operator==(const Spring&) const = default;
};

struct TimingCurve {
  double c0x = 0, c0y = 0, c1x = 1, c1y = 1, duration = 0.25;
  bool operator==(const TimingCurve&) const = default;
};

struct Animation {
  std::variant<Spring, TimingCurve> curve;
  double delay = 0;

  double progress(double seconds) const;
  Animation delayed(double by) const { return {curve, delay + by}; }
  bool operator==(const Animation&) const = default;
};

}  // namespace VornShared::views
