/*
 * Defines the shared springs and curves, and helpers that only fill in animation fields of the
 * node they are given and return it, while loop and pingEase compute plain numbers from their
 * arguments.
 */
#include "vornshared/phonekit/motion.h"

#include <cmath>

namespace VornShared {

using views::Animation;
using views::Spring;
using views::TimingCurve;

const Animation Motion::press{Spring{0.6, 500, 30}};
const Animation Motion::swap{Spring{0.55, 460, 30}};
const Animation Motion::panel{Spring{0.5, 420, 40}};
const Animation Motion::layout{Spring{0.6, 360, 32}};
const Animation Motion::morph{Spring{0.9, 360, 33}};
const Animation Motion::reveal{TimingCurve{0.16, 1, 0.3, 1, 0.3}};
const Animation Motion::bounce{Spring{0.7, 480, 24}};
const Animation Motion::roll{TimingCurve{0.16, 1, 0.3, 1, 0.3}};
const Animation Motion::fold{TimingCurve{0.16, 1, 0.3, 1, 0.28}};
const Animation Motion::reel{TimingCurve{0.16, 1, 0.3, 1, 0.76}};
const Animation Motion::ping{TimingCurve{0, 0, 0.2, 1, 1.0}};

double Motion::loop(Date date, double every, double offset) {
  constexpr double referenceDate = 978307200;  // 2001-01-01T00:00:00Z in Unix seconds
  double t = std::chrono::duration<double>(date.time_since_epoch()).count() - referenceDate;
  // fmod keeps the sign of its first operand, so a time before 2001 or a large negative offset
  // gives a negative share; adding 1 turns it forward. With t + offset = -1 and every = 4, -0.25
  // becomes 0.75.
  double r = std::fmod(t + offset, every) / every;
  return r < 0 ? r + 1 : r;
}

// Fast at first, then slowing: x = 0.5 already gives 0.875.
double Motion::pingEase(double x) { return 1 - std::pow(1 - x, 3); }

views::Node vornAnimation(views::Node content, const Animation& animation, std::string value) {
  content.animation = animation;
  content.animatedValue = std::move(value);
  return content;
}

views::Node reveal(views::Node content, int index) {
  // The delay staggers a list: index 0 waits 0.12 s, index 5 waits 0.27 s.
  content.appear = views::Appear{Motion::reveal.delayed(0.12 + 0.03 * index), 0, 6, 8};
  return content;
}

views::Node pressScale(views::Node content, bool pressed) {
  content.scale = pressed ? 0.97 : 1;
  // The string differs exactly when `pressed` does, which is the change the spring follows.
  return vornAnimation(std::move(content), Motion::press, pressed ? "pressed" : "released");
}

}  // namespace VornShared
