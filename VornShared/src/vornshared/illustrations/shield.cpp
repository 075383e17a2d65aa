/*
 * Builds both pictures from outlines written in small fixed coordinate boxes. inBox turns an
 * outline and a paint into a shape node, and each body method stacks such nodes and gives the
 * stack its drawn size. The outlines carry no colour or line width, so one path can be painted
 * several times.
 */
#include "vornshared/illustrations/shield.h"

#include "vornshared/phonekit/illustration_design.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

// box and boxHeight are the width and height of the space the outline's numbers are written in, so
// they must match the path: 100 by 120 for the shield, 24 by 24 for the lock.
Node inBox(Path outline, double box, double boxHeight, Paint paint) {
  Shape s{Shape::Form::path};
  s.path = std::move(outline);
  s.box = box;
  s.boxHeight = boxHeight;
  return shape(std::move(s), std::move(paint));
}

}  // namespace

Path ShieldIllustration::shield() {
  using K = PathSegment::Kind;
  // A cubic lists its two control points, then its end. The second curve mirrors the first about x
  // 50 (72 becomes 28, 90 becomes 10) with the order reversed, so a change on one side needs its
  // counterpart on the other.
  return {{K::move, {}, {}, {50, 4}},
          {K::line, {}, {}, {90, 17}},
          {K::line, {}, {}, {90, 56}},
          {K::cubic, {90, 84}, {72, 104}, {50, 115}},
          {K::cubic, {28, 104}, {10, 84}, {10, 56}},
          {K::line, {}, {}, {10, 17}},
          {K::close, {}, {}, {}}};
}

Node ShieldIllustration::body() const {
  return zstack({inBox(shield(), 100, 120, {.fill = PhoneColour::card}),
                 inBox(shield(), 100, 120, {.fill = tint.withOpacity(0), .fillEnd = tint.withOpacity(0.12)}),
                 inBox(shield(), 100, 120, {.stroke = PhoneColour::edge, .lineWidth = 1.5}),
                 symbol(systemImage).font(systemFont(34, Weight::medium)).foreground(tint)})
      .frame({.width = 104, .height = 124})
      .accessibilityHidden();
}

Path LockMark::bodyOutline() {
  Path p;
  illustrations::addRoundedRect(p, {5, 11}, {14, 10}, 3);
  return p;
}

Path LockMark::shackleLine() {
  Path p;
  illustrations::addLine(p, {8, 11}, {8, 7.5});
  // The half circle of radius 4 about x 12 goes from x 8, where the left leg ended, to x 16, from
  // where the last line drops to y 11, the body's top edge.
  illustrations::addArc(p, {12, 7.5}, 4, 180, 180);
  p.push_back({PathSegment::Kind::line, {}, {}, {16, 11}});
  return p;
}

// The shackle's stroke in the body's colour over the body fills their union.
Node LockMark::body() const {
  double glyph = 0.48 * size, unit = glyph / 24;
  Node lock = zstack({inBox(bodyOutline(), 24, 24, {.fill = PhoneColour::secondary}),
                      inBox(shackleLine(), 24, 24,
                            {.stroke = PhoneColour::secondary, .lineWidth = 2 * unit, .roundCaps = true})})
                  .frame({.width = glyph, .height = glyph});
  return std::move(lock)
      .frame({.width = size, .height = size})
      .background(circle({.fill = PhoneColour::sunken}))
      .overlay(circle({.stroke = PhoneColour::hairline, .lineWidth = 1, .strokeInside = true}))
      .accessibilityHidden();
}

}  // namespace VornShared
