/*
 * Mixes and measures colours, and turns timed pointer positions into at most one lip change per
 * look. Each look stores its sample, drops old ones, takes the speed from the rest and then
 * updates the timers for resting inside the zone or lingering outside it. Times must not run
 * backwards between looks.
 */
#include "vornkit/attention/island_layout.h"

#include <algorithm>
#include <cmath>

namespace VornKit {
namespace {

constexpr double kKept = 0.25;     // seconds of samples kept
constexpr double kMeasured = 0.1;  // seconds of samples the speed is measured over

// Undoes the sRGB curve for one channel from 0 to 1, as the luminance weights apply to linear
// light.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

RGB RGB::over(const RGB& base, double alpha) const {
  auto mix = [alpha](double top, double under) { return top * alpha + under * (1 - alpha); };
  return {mix(r, base.r), mix(g, base.g), mix(b, base.b)};
}

double RGB::luminance() const { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

double RGB::contrast(const RGB& with) const {
  double mine = luminance(), theirs = with.luminance();
  return (std::max(mine, theirs) + 0.05) / (std::min(mine, theirs) + 0.05);
}

double LipWatch::pointerSpeed(double time) const {
  auto recent =
      std::find_if(samples_.begin(), samples_.end(), [&](const Sample& s) { return time - s.time <= kMeasured; });
  if (recent == samples_.end()) return 0;
  const Sample& first = *recent;
  const Sample& last = samples_.back();
  // A single sample, or samples of one instant, would divide by zero; they count as standing
  // still.
  if (!(first.time < last.time)) return 0;
  return std::hypot(last.at.x - first.at.x, last.at.y - first.at.y) / (last.time - first.time);
}

std::optional<LipWatch::Change> LipWatch::look(Point at, double time, bool buttonHeld, const Rect& zone) {
  samples_.push_back({time, at});
  std::erase_if(samples_, [&](const Sample& s) { return time - s.time > kKept; });
  double moving = pointerSpeed(time);
  if (zone.contains(at)) {
    leftAt_.reset();
    // Fast movement or a held button restarts the rest, so both thresholds count from the last
    // such look.
    if (!restingSince_ || moving >= speed || buttonHeld) restingSince_ = time;
    double rested = time - *restingSince_;
    if (hoverOpens && rested >= hoverOpen && !opened_) {
      // Stays set until the pointer leaves the zone, so one visit opens once and can't grow the
      // lip again.
      opened_ = true;
      showing_ = false;
      return Change::open;
    }
    if (rested >= dwell && !showing_ && !opened_) {
      showing_ = true;
      return Change::grow;
    }
    return std::nullopt;
  }
  restingSince_.reset();
  opened_ = false;
  if (!showing_) return std::nullopt;
  if (!leftAt_) leftAt_ = time;
  if (time - *leftAt_ >= linger) {
    showing_ = false;
    leftAt_.reset();
    return Change::shrink;
  }
  return std::nullopt;
}

void LipWatch::reset() {
  showing_ = false;
  restingSince_.reset();
  leftAt_.reset();
  opened_ = false;
}

}  // namespace VornKit
