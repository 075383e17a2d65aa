/*
 * Draws the mark for a state and swaps it with an animation when the state's number changes. The
 * moving parts, TurningArc and Ping, keep no state: they derive their phase from the environment's
 * clock at each reading, so marks of one kind drawn at the same moment are in step. Where motion
 * is not allowed they draw a still form.
 */
#include "vornshared/phonekit/status.h"

#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/type.h"

#include <algorithm>

namespace VornShared {

using namespace views;

namespace {

Date dateOf(const Environment& env) {
  return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(env.now()));
}

Node disc(Colour fill, const char* mark, double size) {
  return zstack({circle({.fill = fill}),
                 symbol(mark).font(systemFont(size * 0.5, Weight::bold)).foreground(PhoneColour::inverse)});
}

Node working(std::optional<double> progress, double size) {
  // A tenth of the size but at least 2: a mark of 40 gets a ring of 4, one of 12 still gets 2.
  double w = std::max(size * 0.1, 2.0);
  Node track = circle({.stroke = PhoneColour::hairline, .lineWidth = w, .strokeInside = true});
  // The lower bound keeps a sliver visible at progress 0, and anything above 1 stops at the full
  // circle. Without a progress the arc turns instead.
  Node moving = progress ? arc(std::clamp(*progress, 0.02, 1.0), -90,
                               {.stroke = PhoneColour::working, .lineWidth = w, .roundCaps = true})
                         : TurningArc{w}.body();
  Node dot = circle({.fill = PhoneColour::working}).frame({.width = size * 0.3, .height = size * 0.3});
  return zstack({std::move(track), std::move(moving), std::move(dot)});
}

Node markOf(const StatusMark::State& state, double size) {
  using C = StatusMark::State::Case;
  switch (state.is) {
    case C::working:
      return working(state.progress, size);
    case C::needsYou:
      // Half the size leaves room for the halo, which at twice the dot just fills the mark.
      return Ping{PhoneColour::needsYou, size * 0.5}.body();
    case C::done:
      return disc(PhoneColour::done, "checkmark", size);
    case C::failed:
      return disc(PhoneColour::failed, "xmark", size);
    case C::idle:
      return circle(
                 {.stroke = PhoneColour::muted.withOpacity(0.6), .lineWidth = 1, .strokeInside = true, .dash = {2, 2}})
          .padding(size * 0.1);
  }
  return zstack({});
}

}  // namespace

Node StatusMark::body() const {
  Node mark = markOf(state, size);
  TransitionState faded{.opacity = 0, .scale = 0.5};
  mark.transition = Transition{faded, faded};
  // The outer stack keeps its fixed size while the marks inside it shrink and fade, so the
  // neighbours do not move during a swap.
  Node framed = zstack({std::move(mark)}).frame({.width = size, .height = size});
  return vornAnimation(std::move(framed), Motion::swap, std::to_string(state.number())).accessibilityHidden();
}

double TurningArc::angle(const Environment& env) {
  if (!env.motionAllowed()) return -90;
  // A loop value of 0 gives -90, the same angle as the still form, and 0.25 gives 0.
  return Motion::loop(dateOf(env), 1.2) * 360 - 90;
}

Node TurningArc::body() const {
  // Copied because the reader's function can run after this value is gone.
  double width = lineWidth;
  return environmentReader([width](const Environment& env) {
           return arc(0.3, angle(env), {.stroke = PhoneColour::working, .lineWidth = width, .roundCaps = true});
         })
      .accessibilityHidden();
}

Node Ping::body() const {
  Colour c = colour;
  double side = dot;
  return environmentReader([c, side](const Environment& env) {
           Node front = circle({.fill = c}).frame({.width = side, .height = side});
           if (!env.motionAllowed()) return zstack({std::move(front)});
           double e = Motion::pingEase(Motion::loop(dateOf(env), Motion::pingLength));
           Node halo = circle({.fill = c}).frame({.width = side, .height = side});
           // At e = 0 the halo matches the dot with opacity 0.6, at 0.5 it is 1.5 times as large
           // with 0.3, and at 1 it has faded out, which hides the jump back to the start.
           halo.scale = 1 + e;
           halo.opacity = (1 - e) * 0.6;
           return zstack({std::move(halo), std::move(front)});
         })
      .frame({.width = dot, .height = dot})
      .accessibilityHidden();
}

}  // namespace VornShared
