#include "vornshared/views/harness.h"

#include <fmt/format.h>

#include <algorithm>

namespace VornShared::views {

namespace {

template <class Match>
const Laid* search(const Laid& laid, const Match& match) {
  if (match(laid)) return &laid;
  for (const Laid& child : laid.children)
    if (const Laid* found = search(child, match)) return found;
  for (const Laid& layer : laid.layers)
    if (layer.node)
      if (const Laid* found = search(layer, match)) return found;
  return nullptr;
}

bool isControl(const Laid& laid) { return laid.node->onTap || laid.node->onText; }

// The words of a subtree's texts, joined by spaces.
std::string wordsOf(const Laid& laid) {
  if (laid.node->hidden) return "";
  if (laid.node->label) return *laid.node->label;
  if (laid.node->kind == Node::Kind::text) return laid.node->text;
  std::string out;
  for (const Laid& child : laid.children) {
    std::string w = wordsOf(child);
    if (w.empty()) continue;
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

void speak(const Laid& laid, std::vector<std::string>& out) {
  const Node& n = *laid.node;
  if (n.hidden) return;
  if (n.kind == Node::Kind::text && n.text.empty() && !n.label && !isControl(laid)) return;  // nothing to read
  bool element = n.label || isControl(laid) || n.kind == Node::Kind::text || n.kind == Node::Kind::symbol;
  if (element) {
    std::string line = n.kind == Node::Kind::symbol && !n.label ? n.text : wordsOf(laid);
    if (!n.value.empty()) line += ", " + n.value;
    if (n.traits & Trait::button) line += ", button";
    if (n.traits & Trait::header) line += ", heading";
    if (n.traits & Trait::selected) line += ", selected";
    if (isControl(laid) && !laid.env.enabled) line += ", dimmed";
    if (!n.hint.empty()) line += ", " + n.hint;
    out.push_back(line);
    return;
  }
  for (std::size_t k = n.modifiers.size(); k-- > 0;)
    if (laid.layers[k].node && std::get<Layer>(n.modifiers[k]).behind) speak(laid.layers[k], out);
  for (const Laid& child : laid.children) speak(child, out);
  for (std::size_t k = 0; k < n.modifiers.size(); ++k)
    if (laid.layers[k].node && !std::get<Layer>(n.modifiers[k]).behind) speak(laid.layers[k], out);
}

// The area a tap lands on: the whole rectangle of a level marked for it or
// filled behind, else what the node's content draws.
bool insideRound(const Rect& r, Point p) {
  if (!r.contains(p)) return false;
  double radius = std::min(r.width, r.height) / 2;
  double cx = std::clamp(p.x, r.x + radius, r.maxX() - radius);
  double cy = std::clamp(p.y, r.y + radius, r.maxY() - radius);
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

bool hit(const Laid& laid, Point p) {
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

const Laid* tapTarget(const Laid& laid, Point p) {
  for (auto it = laid.children.rbegin(); it != laid.children.rend(); ++it)
    if (const Laid* inner = tapTarget(*it, p)) return inner;
  if (laid.node->onTap && hit(laid, p)) return &laid;
  return nullptr;
}

std::string where(const Laid& laid) {
  const Node& n = *laid.node;
  std::string name = !n.identifier.empty() ? n.identifier : !n.text.empty() ? "\"" + n.text + "\"" : "node";
  const Rect& r = laid.frame;
  return fmt::format("{} ({} {} {}x{})", name, number(r.x), number(r.y), number(r.width), number(r.height));
}

void check(const Laid& laid, const TextMetrics& metrics, std::vector<std::string>& problems) {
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
  if (isControl(laid) && laid.env.enabled) {
    if (n.identifier.empty()) problems.push_back(where(laid) + " is a control without an identifier");
    if (wordsOf(laid).empty()) problems.push_back(where(laid) + " is a control without a label");
  }
  for (const Laid& child : laid.children) check(child, metrics, problems);
  for (const Laid& layer : laid.layers)
    if (layer.node) check(layer, metrics, problems);
}

}  // namespace

Environment Harness::testEnvironment() {
  Environment env;
  env.motionStill = true;
  return env;
}

Harness::Harness(Build build, Environment env, double width, std::shared_ptr<const TextMetrics> metrics)
    : build_(std::move(build)), env_(env), width_(width), metrics_(std::move(metrics)) {
  rebuild();
}

void Harness::rebuild() {
  root_ = build_();
  laid_ = layout(root_, env_, *metrics_, {width_, std::nullopt});
}

const Laid* Harness::find(const std::string& identifier) const {
  return search(laid_, [&](const Laid& l) { return l.node->identifier == identifier; });
}

const Laid* Harness::findText(const std::string& text) const {
  return search(laid_, [&](const Laid& l) { return l.node->kind == Node::Kind::text && l.node->text == text; });
}

const Laid* Harness::findLabel(const std::string& label) const {
  return search(laid_, [&](const Laid& l) { return l.node->label == label; });
}

bool Harness::tap(const std::string& identifier) {
  const Laid* target = find(identifier);
  if (!target || !target->node->onTap || !target->env.enabled) return false;
  auto action = target->node->onTap;
  action();
  rebuild();
  return true;
}

bool Harness::tapAt(Point point) {
  const Laid* target = tapTarget(laid_, point);
  if (!target || !target->env.enabled) return false;
  auto action = target->node->onTap;
  action();
  rebuild();
  return true;
}

bool Harness::type(const std::string& identifier, const std::string& text) {
  const Laid* target = find(identifier);
  if (!target || !target->node->onText || !target->env.enabled) return false;
  auto action = target->node->onText;
  action(text);
  rebuild();
  return true;
}

LinkResult Harness::activateLink(const std::string& identifier, std::size_t index) {
  const Laid* target = find(identifier);
  if (!target) return LinkResult::discarded;
  std::size_t seen = 0;
  for (const TextRun& run : target->node->runs) {
    if (!run.link || seen++ != index) continue;
    LinkResult result = target->env.openLink ? target->env.openLink(*run.link) : LinkResult::systemAction;
    if (result == LinkResult::systemAction) openWithSystem(*run.link);
    return result;
  }
  return LinkResult::discarded;
}

void Harness::advance(double seconds) {
  env_.seconds += seconds;
  rebuild();
}

std::vector<std::string> Harness::spoken() const { return spokenList(laid_); }

std::string Harness::svg() const {
  return views::svg(displayList(laid_), laid_.frame.size(), Colour::pair(0xFFFFFF, 0x000000).resolved(env_.dark));
}

std::vector<std::string> spokenList(const Laid& root) {
  std::vector<std::string> out;
  speak(root, out);
  return out;
}

std::vector<std::string> geometryProblems(const Laid& root, const TextMetrics& metrics) {
  std::vector<std::string> problems;
  check(root, metrics, problems);
  return problems;
}

}  // namespace VornShared::views
