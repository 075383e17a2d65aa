// Every animation of the phone's views: six springs, five timing curves,
// four periods of looping effects, the phase of a loop on the wall clock
// and the ease of a ping; and the three ways views move, each still when
// `motionStill` or reduce motion is on (`motionAllowed` false).
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/views/node.h"

#include <string>

namespace VornShared {

struct Motion {
  static const views::Animation press, swap, panel, layout, morph, reveal, bounce, roll, fold, reel, ping;
  static constexpr double reelStep = 0.42, signal = 5.4, cycle = 3.2, pingLength = 1.0;

  // The phase in [0, 1) of an effect repeating `every` seconds (positive),
  // counted from 1 January 2001 00:00:00 UTC so every copy is in step.
  static double loop(Date date, double every, double offset = 0);
  // 1 − (1 − x)³.
  static double pingEase(double x);
};

inline bool motionAllowed(const views::Environment& env) { return env.motionAllowed(); }

// Changes of `value` follow `animation`, or show at once when motion is off.
views::Node vornAnimation(views::Node content, const views::Animation& animation, std::string value);
// Fades in from 6 points lower and a blur of 8, after 0.12 + 0.03 × index s.
views::Node reveal(views::Node content, int index);
// 0.97 about the centre while pressed, with the press spring.
views::Node pressScale(views::Node content, bool pressed);

}  // namespace VornShared
