/*
 * Builds a node tree from a stored function, lays it out and answers questions about the result:
 * lookup by identifier, reading order and SVG. Taps and typing find their node in the current
 * layout, run its callback and then build and lay out the tree again. A pointer obtained from a
 * lookup is therefore good only until the next rebuild. The reading order and the search are plain
 * recursions over the placed tree, which the class calls on its own layout.
 */
#include "vornshared/views/harness.h"

namespace VornShared::views {

namespace {

bool isControl(const Laid& laid) { return laid.node->onTap || laid.node->onText; }

}  // namespace

// Hidden is tested before the label, so a hidden node adds nothing even when labelled. Children
// without words add no extra space: "Total", a hidden node and "5" give "Total 5".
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

namespace {

void speak(const Laid& laid, std::vector<std::string>& out) {
  const Node& n = *laid.node;
  if (n.hidden) return;
  // An empty text is kept when it has a label or is a control, because it can then still be named
  // or operated.
  if (n.kind == Node::Kind::text && n.text.empty() && !n.label && !isControl(laid)) return;  // nothing to read
  bool element = n.label || isControl(laid) || n.kind == Node::Kind::text || n.kind == Node::Kind::symbol;
  if (element) {
    // An unlabelled symbol must supply its own `text` here, as `wordsOf` takes that field only
    // from text nodes. The parts then follow in fixed order, for example "Volume, 40%, button,
    // dimmed".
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
  // The last modifier is the outermost, so layers behind are read from the outermost inwards, then
  // the content, then layers in front from the innermost outwards. The test of `node` comes first
  // because only a Layer modifier fills its slot; `std::get` would throw for another kind.
  for (std::size_t k = n.modifiers.size(); k-- > 0;)
    if (laid.layers[k].node && std::get<Layer>(n.modifiers[k]).behind) speak(laid.layers[k], out);
  for (const Laid& child : laid.children) speak(child, out);
  for (std::size_t k = 0; k < n.modifiers.size(); ++k)
    if (laid.layers[k].node && !std::get<Layer>(n.modifiers[k]).behind) speak(laid.layers[k], out);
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
  // `laid_` points into `root_`, so the tree is stored in its member before it is laid out, and a
  // new tree needs a new layout at once.
  root_ = build_();
  laid_ = layout(root_, env_, *metrics_, {width_, std::nullopt});
}

const Laid* firstWhere(const Laid& laid, const std::function<bool(const Laid&)>& match) {
  if (match(laid)) return &laid;
  for (const Laid& child : laid.children)
    if (const Laid* found = firstWhere(child, match)) return found;
  // There is one slot per modifier, and those that are not layers have a null node, which a
  // predicate reading `node` must not be given.
  for (const Laid& layer : laid.layers)
    if (layer.node)
      if (const Laid* found = firstWhere(layer, match)) return found;
  return nullptr;
}

const Laid* Harness::find(const std::string& identifier) const {
  return firstWhere(laid_, [&](const Laid& l) { return l.node->identifier == identifier; });
}

bool Harness::tap(const std::string& identifier) {
  const Laid* target = find(identifier);
  if (!target || !target->node->onTap || !target->env.enabled) return false;
  // The action is copied because it may itself cause a rebuild, which would destroy the node's
  // function while it runs.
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
    // `seen` advances only on runs with a link. For plain, link A, plain, link B, index 1 picks B.
    if (!run.link || seen++ != index) continue;
    LinkResult result = target->env.openLink ? target->env.openLink(*run.link) : LinkResult::systemAction;
    if (result == LinkResult::systemAction) systemOpener(*run.link);
    return result;
  }
  return LinkResult::discarded;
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

}  // namespace VornShared::views
