// The small round mark of what an agent or a run is doing, and its two
// moving parts: the arc that turns while work has no known progress and the
// dot whose halo swells and fades once a second. Both move only while
// motion is allowed, with their phase from the clock (every copy in step);
// all three are hidden from accessibility.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <optional>

namespace VornShared {

struct StatusMark {
  struct State {
    enum class Case { working, needsYou, done, failed, idle } is = Case::idle;
    std::optional<double> progress;  // working only: the share done, or none

    static State working(std::optional<double> progress = std::nullopt) { return {Case::working, progress}; }
    static State needsYou() { return {Case::needsYou}; }
    static State done() { return {Case::done}; }
    static State failed() { return {Case::failed}; }
    static State idle() { return {Case::idle}; }
    // 0 to 4 in the order of the cases; a change of progress keeps it.
    int number() const { return static_cast<int>(is); }
    bool operator==(const State&) const = default;
  };

  State state;
  double size = 20;
  views::Node body() const;
};

struct TurningArc {
  double lineWidth = 2;
  views::Node body() const;
  // Degrees of the arc's start (−90: the top) at the environment's time.
  static double angle(const views::Environment& env);
};

struct Ping {
  views::Colour colour;
  double dot = 10;
  views::Node body() const;
};

}  // namespace VornShared
