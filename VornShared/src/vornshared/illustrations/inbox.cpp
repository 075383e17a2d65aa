/*
 * Draws an envelope whose parts move and fade by four progress values, one for each step of its
 * entrance. When motion is allowed, each draw first runs the entrance up to the screen's clock,
 * which records the steps taken in the shared State; the picture then reads them through Progress,
 * so the run has to come first. State owns the entrance, which points back only weakly, so neither
 * keeps the other alive in a cycle.
 */
#include "vornshared/illustrations/inbox.h"

#include "vornshared/phonekit/illustration_design.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/type.h"

#include <algorithm>

namespace VornShared {

using namespace views;
using illustrations::DesignBox;

InboxIllustration::Entrance::Entrance(std::weak_ptr<State> view, double startedAt)
    : view_(std::move(view)), startedAt_(startedAt) {}

// The delays count from the start, not from the step before: started at 0, step 3 is due at 0.38.
// A k outside 1 to 4 is taken as the nearest of them.
double InboxIllustration::Entrance::dueAt(int k) const {
  constexpr double after[] = {0.08, 0.22, 0.38, 0.56};
  return startedAt_ + after[std::clamp(k, 1, 4) - 1];
}

bool InboxIllustration::Entrance::run(double now) {
  if (ended_) return false;
  std::shared_ptr<State> state = view_.lock();
  if (!state) return ended_ = true, false;
  // A late draw takes several steps at once: at 0.4 from a start of 0, steps 1 to 3 are all taken.
  while (state->stage < 4 && now >= dueAt(state->stage + 1)) {
    // The due time is kept, not `now`, so after a late draw the movement is as far on as it would
    // have been.
    state->takenAt[state->stage] = dueAt(state->stage + 1);
    ++state->stage;
  }
  if (state->stage >= 4) ended_ = true;
  return !ended_;
}

namespace {

Path polygon(std::initializer_list<Point> points) {
  Path p;
  for (Point at : points) p.push_back({p.empty() ? PathSegment::Kind::move : PathSegment::Kind::line, {}, {}, at});
  p.push_back({PathSegment::Kind::close, {}, {}, {}});
  return p;
}

// How far the change to step `k` has gone at `now`: 1 once settled, and
// always 1 when the picture is shown whole.
struct Progress {
  const InboxIllustration::State* state;
  double now;
  bool whole;
  double operator()(int k) const {
    if (whole) return 1;
    // This must come before takenAt is read, as its entry is still 0 until the step is taken.
    if (state->stage < k) return 0;
    return Motion::panel.progress(now - state->takenAt[k - 1]);
  }
};

double mix(double off, double on, double p) { return off + (on - off) * p; }

Node outlined(const DesignBox& d, Path outline, Colour fill) {
  return zstack({d.path(outline, {.fill = fill}), d.path(outline, {.stroke = PhoneColour::edge, .lineWidth = d(1.4)})},
                {HAlign::leading, VAlign::top});
}

Node picture(const DesignBox& d, const Progress& p) {
  // Flap and back: opens about the envelope's top edge at y 67, which is
  // scaled down by shifting the outline up to it.
  double open = mix(0.55, 1, p(2));
  // As `open` goes from 0.55 to 1, the top corner moves from y 40.05 to 18 and the bottom one from
  // 103.3 to 133.
  Path back = polygon({{18, 67}, {130, 67 - (67 - 18) * open}, {242, 67}, {130, 67 + (133 - 67) * open}});
  Node flap = outlined(d, std::move(back), PhoneColour::card);
  flap.opacity = std::clamp(p(2), 0.0, 1.0);

  Path letterOutline;
  illustrations::addRoundedRect(letterOutline, {54, 45}, {152, 92}, 9);
  Path lines;
  illustrations::addLine(lines, {75, 72}, {152, 72});
  illustrations::addLine(lines, {75, 88}, {183, 88});
  illustrations::addLine(lines, {75, 104}, {139, 104});
  Node tick = circle({.fill = PhoneColour::action})
                  .overlay(symbol("checkmark").font(systemFont(d(11), Weight::bold)).foreground(PhoneColour::inverse));
  // The tick is a child of the letter, so it also moves and fades with it.
  tick.scale = mix(0.6, 1, p(4));
  tick.opacity = std::clamp(p(4), 0.0, 1.0);
  Node letter = zstack({d.path(letterOutline, {.fill = PhoneColour::background}),
                        d.path(letterOutline, {.stroke = PhoneColour::text, .lineWidth = d(1.4)}),
                        d.path(std::move(lines),
                               {.stroke = PhoneColour::text.withOpacity(0.48), .lineWidth = d(1.6), .roundCaps = true}),
                        d.place(std::move(tick), {181, 68}, {d(26), d(26)})},
                       {HAlign::leading, VAlign::top});
  // Starts 34 below its drawn place and ends 10 above it, taking its top edge from y 79 to 35. The
  // pocket, stacked later, covers its lower part.
  letter.offset.y = mix(d(34), -d(10), p(3));
  letter.opacity = std::clamp(p(3), 0.0, 1.0);

  Node pocket = outlined(d, polygon({{18, 67}, {130, 132}, {242, 67}, {242, 149}, {18, 149}}), PhoneColour::card);
  pocket.offset.y = mix(d(8), 0, p(1));

  Path folds;
  illustrations::addLine(folds, {18, 149}, {100, 91});
  illustrations::addLine(folds, {242, 149}, {160, 91});
  Node whole = zstack({std::move(flap), std::move(letter), std::move(pocket),
                       d.path(std::move(folds), {.stroke = PhoneColour::edge, .lineWidth = d(1.4)})},
                      {HAlign::leading, VAlign::top});
  // The pocket and folds have no opacity of their own; this hides them until step 1.
  whole.opacity = std::clamp(p(1), 0.0, 1.0);
  whole.offset.y = mix(12, 0, p(1));
  return whole;
}

}  // namespace

Node InboxIllustration::body() const {
  std::shared_ptr<State> shared = state;
  return illustrations::fitted({260, 165}, [shared](const Environment& env, const DesignBox& d) {
    bool moving = env.motionAllowed();
    // If motion is first allowed late, say at 5 seconds, the start is still 0 and all four steps
    // are taken on that draw.
    if (moving && shared->stage == 0 && !shared->entrance)
      shared->entrance = std::make_shared<Entrance>(shared, 0);  // it came on with its screen, at 0
    if (moving && shared->entrance) shared->entrance->run(env.seconds);
    return picture(d, Progress{shared.get(), env.seconds, !moving});
  });
}

}  // namespace VornShared
