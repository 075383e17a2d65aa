#include "vornshared/views/animation.h"

#include <cmath>
#include <numbers>

namespace VornShared::views {

double Spring::dampingRatio() const { return damping / (2 * std::sqrt(stiffness * mass)); }

namespace {

// The share of the distance still to go at time t of a spring released at
// rest: 1 at the start, tending to 0. Over-damped springs take their two
// real roots, so they creep in without overshoot rather than being treated
// as critically damped.
double remaining(const Spring& s, double t) {
  double w0 = std::sqrt(s.stiffness / s.mass);
  double zeta = s.dampingRatio();
  if (zeta < 1) {
    double wd = w0 * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
  }
  if (zeta == 1) return std::exp(-w0 * t) * (1 + w0 * t);
  double root = std::sqrt(zeta * zeta - 1);
  double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
  return (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double bezier(double a, double b, double u) {
  double v = 1 - u;
  return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
}

// The curve's y where its x is `x`, the parameter found by bisection (x
// grows with the parameter for control points within [0, 1]).
double eased(const TimingCurve& c, double x) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    (bezier(c.c0x, c.c1x, mid) < x ? lo : hi) = mid;
  }
  return bezier(c.c0y, c.c1y, (lo + hi) / 2);
}

}  // namespace

double Animation::progress(double seconds) const {
  double t = seconds - delay;
  if (t <= 0) return 0;
  if (const auto* spring = std::get_if<Spring>(&curve)) return 1 - remaining(*spring, t);
  const auto& timing = std::get<TimingCurve>(curve);
  if (t >= timing.duration) return 1;
  return eased(timing, t / timing.duration);
}

}  // namespace VornShared::views
