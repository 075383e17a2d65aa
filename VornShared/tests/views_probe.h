// What the views' tests ask of a screen besides what the gallery and the
// phone's page do: a node by its text or label, a tap at a point, time
// moved on, the animation a node changes with, and what is wrong with the
// geometry of a placed screen.
#pragma once

#include "vornshared/views/harness.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace VornShared::views {

inline const Laid* findText(const Harness& screen, const std::string& text) {
  return firstWhere(screen.screen(),
                    [&](const Laid& l) { return l.node->kind == Node::Kind::text && l.node->text == text; });
}

inline const Laid* findLabel(const Harness& screen, const std::string& label) {
  return firstWhere(screen.screen(), [&](const Laid& l) { return l.node->label == label; });
}

namespace probe {

// The area a tap lands on: the whole rectangle of a level marked for it or
// filled behind, else what the node's content draws.
inline bool insideRound(const Rect& r, Point p) {
  if (!r.contains(p)) return false;
  double radius = std::min(r.width, r.height) / 2;
  double cx = std::clamp(p.x, r.x + radius, r.maxX() - radius);
  double cy = std::clamp(p.y, r.y + radius, r.maxY() - radius);
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

inline bool hit(const Laid& laid, Point p) {
  const Node& n = *laid.node;
  for (std::size_t k = n.modifiers.size(); k-- > 0;)
    if (const auto* shape = std::get_if<HitRectangle>(&n.modifiers[k])) {
      const Rect& r = laid.levels[k + 1];
      return shape->round ? insideRound(r, p) : r.contains(p);
    }
  for (std::size_t k = 0; k < n.modifiers.size(); ++k)
    if (laid.layers[k].node && hit(laid.layers[k], p)) return true;
  switch (n.kind) {
    case Node::Kind::text:
    case Node::Kind::symbol:
    case Node::Kind::shape:
    case Node::Kind::image:
      return laid.content().contains(p);
    case Node::Kind::spacer:
      return false;
    case Node::Kind::stack:
    case Node::Kind::reader:
      for (const Laid& child : laid.children)
        if (hit(child, p)) return true;
      return false;
  }
  return false;
}

inline const Laid* tapTarget(const Laid& laid, Point p) {
  for (auto it = laid.children.rbegin(); it != laid.children.rend(); ++it)
    if (const Laid* inner = tapTarget(*it, p)) return inner;
  if (laid.node->onTap && hit(laid, p)) return &laid;
  return nullptr;
}

inline std::string where(const Laid& laid) {
  const Node& n = *laid.node;
  std::string name = !n.identifier.empty() ? n.identifier : !n.text.empty() ? "\"" + n.text + "\"" : "node";
  const Rect& r = laid.frame;
  return fmt::format("{} ({} {} {}x{})", name, number(r.x), number(r.y), number(r.width), number(r.height));
}

inline void check(const Laid& laid, const TextMetrics& metrics, std::vector<std::string>& problems) {
  const Node& n = *laid.node;
  auto pulledOut = [&](std::size_t k) {  // a negative padding moves content out on purpose
    const auto* pad = std::get_if<Padding>(&n.modifiers[k]);
    return pad &&
           (pad->insets.top < 0 || pad->insets.leading < 0 || pad->insets.bottom < 0 || pad->insets.trailing < 0);
  };
  for (std::size_t k = 0; k + 1 < laid.levels.size(); ++k)
    if (!pulledOut(k) && !laid.levels[k].inside(laid.levels[k + 1]))
      problems.push_back(where(laid) + " overflows its frame");
  for (std::size_t k = 0; k < laid.layers.size(); ++k)
    if (laid.layers[k].node && !laid.layers[k].frame.inside(laid.levels[k + 1]))
      problems.push_back(where(laid.layers[k]) + " overflows the layer's place");
  for (const Laid& child : laid.children)
    if (!child.frame.inside(laid.content())) problems.push_back(where(child) + " lies outside " + where(laid));
  if (n.axis != Axis::overlay)
    for (std::size_t i = 1; i < laid.children.size(); ++i) {
      const Rect& a = laid.children[i - 1].frame;
      const Rect& b = laid.children[i].frame;
      bool overlap = n.axis == Axis::vertical ? b.y < a.maxY() - 0.01 : b.x < a.maxX() - 0.01;
      if (overlap) problems.push_back(where(laid.children[i]) + " overlaps " + where(laid.children[i - 1]));
    }
  if (n.kind == Node::Kind::text) {
    const Rect& box = laid.content();
    for (const auto& line : laid.lines)
      if (metrics.width(line, laid.env.font, laid.font.size) > box.width + 0.01)
        problems.push_back(where(laid) + " line \"" + line + "\" is wider than its box");
    if (static_cast<double>(laid.lines.size()) * metrics.lineHeight(laid.env.font, laid.font.size) > box.height + 0.01)
      problems.push_back(where(laid) + " is taller than its box");
  }
  if ((n.onTap || n.onText) && laid.env.enabled) {
    if (n.identifier.empty()) problems.push_back(where(laid) + " is a control without an identifier");
    if (wordsOf(laid).empty()) problems.push_back(where(laid) + " is a control without a label");
  }
  for (const Laid& child : laid.children) check(child, metrics, problems);
  for (const Laid& layer : laid.layers)
    if (layer.node) check(layer, metrics, problems);
}

}  // namespace probe

// Taps whatever takes taps at the point: the innermost enabled node with a
// tap action whose hit area holds it; false when none does.
inline bool tapAt(Harness& screen, Point point) {
  const Laid* target = probe::tapTarget(screen.screen(), point);
  if (!target || !target->env.enabled) return false;
  auto action = target->node->onTap;
  action();
  screen.rebuild();
  return true;
}

// Moves the screen's time on by that many seconds.
inline void advance(Harness& screen, double seconds) {
  screen.environment().seconds += seconds;
  screen.rebuild();
}

// The animation a change of the node's animated value runs with: none when
// motion is off (the change then shows at once).
inline std::optional<Animation> animationOf(const Laid& laid) {
  if (!laid.env.motionAllowed()) return std::nullopt;
  return laid.node->animation;
}

// The period of the undamped spring, in seconds.
inline double response(const Spring& spring) {
  return 2 * std::numbers::pi * std::sqrt(spring.mass / spring.stiffness);
}

// What is wrong with a placed screen: children outside their parents (and
// content outside its own frame or a layer outside its place), siblings of
// a stack overlapping, text lines wider than their box when measured with
// `metrics`, enabled controls without an identifier or label.
inline std::vector<std::string> geometryProblems(const Laid& root, const TextMetrics& metrics) {
  std::vector<std::string> problems;
  probe::check(root, metrics, problems);
  return problems;
}

}  // namespace VornShared::views
