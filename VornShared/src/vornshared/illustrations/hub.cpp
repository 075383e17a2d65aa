/*
 * Draws the hub picture in a 640 by 480 design box as one stack, back to front: half rings, links
 * with their signals, the four spots, then the hub mark. Each link runs from a spot to the hub
 * point, so the marks drawn later lie over its ends. The state picks the colours and whether
 * signals show. A signal's position is worked out from the environment's date on each draw, so
 * nothing is stored between draws.
 */
#include "vornshared/illustrations/hub.h"

#include "vornshared/phonekit/illustration_design.h"
#include "vornshared/phonekit/kinds.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/sheet.h"
#include "vornshared/phonekit/type.h"

#include <algorithm>

namespace VornShared {

using namespace views;
using illustrations::DesignBox;

namespace {

constexpr Point hub{320, 360};

struct Ring {
  double radius, width, opacity;
};
// From the outside in: a stroke 30 wide at radius 252 covers 237 to 267, and one 26 wide at 200
// covers 187 to 213, which leaves a gap of 24.
constexpr Ring rings[] = {{252, 30, 0.72}, {200, 26, 0.74}, {148, 22, 0.76}};

struct Link {
  Point c1, c2;
};
// Entry i bends the link from spot i, so these must keep the order and count of spots().
constexpr Link links[] = {
    {{208, 264}, {190, 360}}, {{230, 254}, {270, 272}}, {{410, 254}, {370, 272}}, {{432, 264}, {450, 360}}};

Path linkPath(std::size_t i) {
  Path p;
  p.push_back({PathSegment::Kind::move, {}, {}, HubIllustration::spots()[i].point});
  p.push_back({PathSegment::Kind::cubic, links[i].c1, links[i].c2, hub});
  return p;
}

double signalOpacity(double l) {
  if (l < 0.1) return l / 0.1;
  if (l > 0.82) return std::max(0.0, (1 - l) / 0.18);
  return 1;
}

Node canvas(const Environment& env, const DesignBox& d, HubIllustration::State state) {
  using S = HubIllustration::State;
  std::vector<Node> layers;
  for (const Ring& r : rings) {
    Path half;
    illustrations::addArc(half, {320, 410}, r.radius, 180, 180);
    layers.push_back(
        d.path(std::move(half), {.stroke = PhoneColour::hairline.withOpacity(r.opacity), .lineWidth = d(r.width)}));
  }
  bool moving = env.motionAllowed();
  for (std::size_t i = 0; i < 4; ++i) {
    if (state == S::lost) {
      layers.push_back(
          d.path(linkPath(i),
                 {.stroke = PhoneColour::muted.withOpacity(0.5), .lineWidth = 1.5, .roundCaps = true, .dash = {3, 6}}));
      continue;
    }
    layers.push_back(
        d.path(linkPath(i), {.stroke = PhoneColour::working.withOpacity(0.35), .lineWidth = 1.5, .roundCaps = true}));
    if (state != S::live) continue;
    // Without motion a live link still differs from a quiet one, by fixed short dashes laid over
    // it.
    if (!moving) {
      layers.push_back(d.path(
          linkPath(i),
          {.stroke = PhoneColour::working.withOpacity(0.7), .lineWidth = 3, .roundCaps = true, .dash = {4, 22}}));
      continue;
    }
    // Each link's offset is 1.35 more than the one before, from 0 to 4.05, which staggers the
    // signals.
    double l = Motion::loop(illustrations::dateOf(env), Motion::signal, 1.35 * static_cast<double>(i));
    // The signal is the stretch of curve just behind l, such as 0.47 to 0.5. Near the start its
    // tail is held at 0, so it grows out of the spot.
    Path signal = illustrations::trimmed(HubIllustration::spots()[i].point, links[i].c1, links[i].c2, hub,
                                         std::max(0.0, l - 0.03), l);
    if (!signal.empty())
      layers.push_back(
          d.path(std::move(signal),
                 {.stroke = PhoneColour::working.withOpacity(signalOpacity(l)), .lineWidth = 3, .roundCaps = true}));
  }
  return zstack(std::move(layers), {HAlign::leading, VAlign::top});
}

Node spotMark(const HubIllustration::Spot& spot, const DesignBox& d, bool lost) {
  double side = d(80);
  Node mark = symbol(spot.systemImage)
                  .font(systemFont(d(33), Weight::medium))
                  .foreground(lost ? PhoneColour::muted : PhoneColour::text)
                  .frame({.width = side, .height = side})
                  .background(circle({.fill = PhoneColour::background}))
                  .overlay(circle({.stroke = PhoneColour::hairline, .lineWidth = 1, .strokeInside = true}));
  return d.place(std::move(mark), spot.point, {side, side});
}

Node disc(Node content, double padding, double edge) {
  return std::move(content)
      .padding(padding)
      .background(circle({.fill = PhoneColour::background.withOpacity(0.8)}))
      .overlay(circle({.stroke = PhoneColour::working.withOpacity(edge), .lineWidth = 1, .strokeInside = true}));
}

// The brand tile is ink with a white face, already without colour: the
// lost look greys only the discs around it.
Node hubMark(const DesignBox& d, bool lost) {
  // The tile's 64 plus 8 on each side is 80, and 10 more on each side makes the 100 placed below,
  // so these numbers change together.
  Node tile = VornTile{d(64), false}.body();
  Node inner = disc(std::move(tile), d(8), lost ? 0.1 : 0.25);
  Node outer = disc(std::move(inner), d(10), lost ? 0.08 : 0.18);
  return d.place(std::move(outer), hub, {d(100), d(100)});
}

}  // namespace

const std::array<HubIllustration::Spot, 4>& HubIllustration::spots() {
  static const std::array<Spot, 4> all = {{{{115, 264}, AgentIcon::symbol("claude")},
                                           {{230, 134}, AgentIcon::symbol("codex")},
                                           {{410, 134}, AgentIcon::symbol("vibe")},
                                           {{525, 264}, AgentIcon::symbol("opencode")}}};
  return all;
}

Node HubIllustration::body() const {
  // Copied so that the drawing function does not depend on this object still existing when it
  // runs.
  State shown = state;
  return illustrations::fitted({640, 480}, [shown](const Environment& env, const DesignBox& d) {
    bool lost = shown == State::lost;
    std::vector<Node> layers{canvas(env, d, shown)};
    for (const Spot& spot : spots()) layers.push_back(spotMark(spot, d, lost));
    layers.push_back(hubMark(d, lost));
    return zstack(std::move(layers), {HAlign::leading, VAlign::top});
  });
}

}  // namespace VornShared
