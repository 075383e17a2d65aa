/*
 * Draws the picture as a function of the clock alone: a build reads the entrance curves at the
 * environment's time and turns their progress into scale, opacity and offset. Positions are units
 * of a 120 by 88 design box, which the shared fitting code scales to the space on offer. The back
 * card stands still, the front card and its rows move as one group, and the badge is laid over
 * both.
 */
#include "vornshared/phonekit/cleared_illustration.h"

#include "vornshared/phonekit/illustration_design.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/status.h"
#include "vornshared/phonekit/type.h"

#include <algorithm>

namespace VornShared {

using namespace views;
using illustrations::DesignBox;

namespace {

// `y` is the row's centre and `bar` the length of the line standing in for its text, both in
// design units.
struct Row {
  double y, bar;
  const char* symbol;
};
constexpr Row rows[] = {{30, 26, "terminal"}, {46, 20, "doc"}, {62, 23, "bubble.left"}};

Node card(const DesignBox& d, double width, double height) {
  return shape({Shape::Form::roundedRect, d(11)}, {.fill = PhoneColour::card})
      .overlay(
          shape({Shape::Form::roundedRect, d(11)}, {.stroke = PhoneColour::edge, .lineWidth = 1, .strokeInside = true}))
      .frame({.width = d(width), .height = d(height)});
}

Node onDisc(const DesignBox& d, const char* name, double size, Weight weight, Colour colour, Colour disc, double side) {
  return symbol(name)
      .font(systemFont(d(size), weight))
      .foreground(colour)
      .frame({.width = d(side), .height = d(side)})
      .background(circle({.fill = disc}));
}

// Pops from nothing to full size and opacity as `p` goes 0 to 1.
Node popped(Node n, double p) {
  // Only the lower end of the scale is limited, so a curve that overshoots 1 briefly enlarges the
  // view, while its opacity stays within 0 to 1.
  n.scale = std::max(0.0, p);
  n.opacity = std::clamp(p, 0.0, 1.0);
  return n;
}

}  // namespace

// The entrance starts as the picture comes on (the screen's clock at 0);
// each layer follows its own curve and delay, so nothing is kept between
// builds but the clock.
Node ClearedIllustration::body() const {
  return illustrations::fitted({120, 88}, [](const Environment& env, const DesignBox& d) {
    bool moving = env.motionAllowed();
    // Without motion each layer gets 1, the end of its curve, whatever the clock says.
    auto progress = [&](const Animation& a, double delay) {
      return moving ? a.delayed(delay).progress(env.seconds) : 1;
    };

    Node back = card(d, 62, 62);
    back.rotation = -6;
    std::vector<Node> front{d.place(card(d, 66, 64), {60, 46}, {d(66), d(64)})};
    // The bound must match the number of entries in `rows`.
    for (std::size_t i = 0; i < 3; ++i) {
      const Row& r = rows[i];
      front.push_back(d.place(onDisc(d, r.symbol, 5, Weight::medium, PhoneColour::secondary, PhoneColour::sunken, 11),
                              {39, r.y}, {d(11), d(11)}));
      // Half the bar is added to 49 so that the bars share a left edge: the 26-unit bar is centred
      // at 62 and runs from 49 to 75.
      front.push_back(
          d.place(capsule(PhoneColour::secondary.withOpacity(0.25)), {r.bar / 2 + 49, r.y}, {d(r.bar), d(3)}));
      Node tick = onDisc(d, "checkmark", 4.5, Weight::bold, PhoneColour::inverse, PhoneColour::done, 9);
      // The ticks start at 0.35, 0.51 and 0.67, ahead of the badge at 0.93.
      front.push_back(d.place(popped(std::move(tick), progress(Motion::bounce, 0.35 + 0.16 * static_cast<double>(i))),
                              {83, r.y}, {d(9), d(9)}));
    }
    Node group = zstack(std::move(front), {HAlign::leading, VAlign::top});
    double rise = progress(Motion::reveal, 0);
    // The group starts 6 units low and transparent, and reaches its place as `rise` comes to 1.
    group.offset.y = d(6) * (1 - rise);
    group.opacity = std::clamp(rise, 0.0, 1.0);

    std::vector<Node> badge;
    if (moving) {
      Node ping = Ping{PhoneColour::done, d(18)}.body();
      ping.opacity = 0.5;
      badge.push_back(std::move(ping));
    }
    badge.push_back(circle({.fill = PhoneColour::done}).frame({.width = d(18), .height = d(18)}));
    badge.push_back(symbol("play.fill").font(systemFont(d(7))).foreground(PhoneColour::inverse));
    Node mark = popped(zstack(std::move(badge)), progress(Motion::bounce, 0.93));

    return zstack({d.place(std::move(back), {62, 48}, {d(62), d(62)}), std::move(group),
                   d.place(std::move(mark), {93, 14}, {d(18), d(18)})},
                  {HAlign::leading, VAlign::top});
  });
}

}  // namespace VornShared
