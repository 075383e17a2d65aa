/*
 * Builds node trees and applies a node's environment changes. The free functions at the end each
 * start from a default Node and fill in the fields their kind needs; the chained methods then
 * alter that same node in place and hand it on as an rvalue. Padding, frames, layers and hit
 * shapes are appended to `modifiers`, so their call order counts; the other methods set plain
 * fields, where the last call wins.
 */
#include "vornshared/views/node.h"

namespace VornShared::views {

// Unset fields leave the inherited value alone. For `openLink` the test is on the optional, so a
// set but empty function still replaces the parent's action.
void EnvironmentChange::applyTo(Environment& env) const {
  if (phoneStyled) env.phoneStyled = *phoneStyled;
  if (motionStill) env.motionStill = *motionStill;
  if (reduceMotion) env.reduceMotion = *reduceMotion;
  if (dark) env.dark = *dark;
  if (textSize) env.textSize = *textSize;
  if (font) env.font = *font;
  // Must follow the font line, which replaces the whole font, tracking included: a font with
  // tracking 0 and a change of 0.5 end at 0.5. Set alone, it keeps the inherited size and weight.
  if (tracking) env.font.tracking = *tracking;
  if (foreground) env.foreground = *foreground;
  if (lineLimit) env.lineLimit = *lineLimit;
  if (lineSpacing) env.lineSpacing = *lineSpacing;
  if (centredLines) env.centredLines = *centredLines;
  if (openLink) env.openLink = *openLink;
}

// Returns a reference to the node it was called on, so a chain that starts from a temporary must
// end in a Node held by value; a reference kept to it would dangle.
Node&& Node::padding(EdgeInsets insets) && {
  modifiers.emplace_back(Padding{insets});
  return std::move(*this);
}

Node&& Node::frame(Frame f) && {
  modifiers.emplace_back(f);
  return std::move(*this);
}

// The layer is held through a shared pointer to const, so copies of this node share one layer.
Node&& Node::background(Node layer, Alignment alignment) && {
  modifiers.emplace_back(Layer{std::make_shared<const Node>(std::move(layer)), true, alignment});
  return std::move(*this);
}

Node&& Node::overlay(Node layer, Alignment alignment) && {
  modifiers.emplace_back(Layer{std::make_shared<const Node>(std::move(layer)), false, alignment});
  return std::move(*this);
}

Node&& Node::hitRectangle(bool round) && {
  modifiers.emplace_back(HitRectangle{round});
  return std::move(*this);
}

Node&& Node::clip(double radius) && {
  clipped = true;
  clipRadius = radius;
  return std::move(*this);
}

Node&& Node::font(Font f) && {
  environment.font = f;
  return std::move(*this);
}

Node&& Node::foreground(Colour c) && {
  environment.foreground = c;
  return std::move(*this);
}

Node&& Node::id(std::string value) && {
  identifier = std::move(value);
  return std::move(*this);
}

// The parameter hides the member `value`, which accessibilityValue sets.
Node&& Node::accessibilityLabel(std::string value) && {
  label = std::move(value);
  return std::move(*this);
}

Node&& Node::accessibilityHint(std::string value) && {
  hint = std::move(value);
  return std::move(*this);
}

Node&& Node::accessibilityValue(std::string text) && {
  value = std::move(text);
  return std::move(*this);
}

Node&& Node::accessibilityHidden(bool yes) && {
  hidden = yes;
  return std::move(*this);
}

Node&& Node::disabled(bool yes) && {
  enabled = !yes;
  return std::move(*this);
}

// Only the horizontal half of the alignment is set; hstack sets only the vertical half.
Node vstack(std::vector<Node> children, double spacing, HAlign alignment) {
  Node n;
  n.axis = Axis::vertical;
  n.alignment.h = alignment;
  n.spacing = spacing;
  n.children = std::move(children);
  return n;
}

Node hstack(std::vector<Node> children, double spacing, VAlign alignment) {
  Node n;
  n.axis = Axis::horizontal;
  n.alignment.v = alignment;
  n.spacing = spacing;
  n.children = std::move(children);
  return n;
}

Node zstack(std::vector<Node> children, Alignment alignment) {
  Node n;
  n.axis = Axis::overlay;
  n.alignment = alignment;
  n.children = std::move(children);
  return n;
}

Node text(std::string words) {
  Node n;
  n.kind = Node::Kind::text;
  n.text = std::move(words);
  n.traits = Trait::staticText;
  return n;
}

Node styledText(StyledText runs) {
  // The text is joined before the runs are moved away; the other way round it would be empty. "See
  // " and "the docs" give "See the docs".
  Node n = text(plainText(runs));
  n.runs = std::move(runs);
  return n;
}

Node spacer(double minLength) {
  Node n;
  n.kind = Node::Kind::spacer;
  // A spacer's least length travels in `spacing`.
  n.spacing = minLength;
  return n;
}

Node environmentReader(std::function<Node(const Environment&)> read) {
  Node n;
  n.kind = Node::Kind::reader;
  n.read = std::move(read);
  return n;
}

Node geometryReader(std::function<Node(const Environment&, Size)> read, double aspect) {
  Node n;
  n.kind = Node::Kind::reader;
  n.readSized = std::move(read);
  n.aspect = aspect;
  return n;
}

Node image(std::string address) {
  Node n;
  n.kind = Node::Kind::image;
  n.text = std::move(address);
  n.traits = Trait::image;
  return n;
}

Node shape(Shape s, Paint paint) {
  Node n;
  n.kind = Node::Kind::shape;
  n.shape = std::move(s);
  n.paint = paint;
  return n;
}

Node roundedRect(double radius, Colour fill) { return shape({Shape::Form::roundedRect, radius}, Paint{.fill = fill}); }

Node capsule(Colour fill) { return shape({Shape::Form::capsule}, Paint{.fill = fill}); }

Node circle(Paint paint) { return shape({Shape::Form::circle}, paint); }

// With 0 at the right and 90 at the bottom, a trim of 0.25 from turn 270 runs from the top to the
// right.
Node arc(double trim, double turn, Paint paint) {
  paint.strokeInside = true;
  Shape s{Shape::Form::circle};
  s.trim = trim;
  s.turn = turn;
  return shape(std::move(s), paint);
}

Node pathShape(Path path, double box, Paint paint) {
  // The values fill Shape's members by position (form, radius, path, box), so reordering those
  // members breaks this call.
  return shape({Shape::Form::path, 0, std::move(path), box}, paint);
}

Node symbol(std::string name) {
  Node n;
  n.kind = Node::Kind::symbol;
  n.text = std::move(name);
  n.traits = Trait::image;
  return n;
}

Node button(Node label, std::function<void()> action) {
  // The label gets a node around it, so the button's trait and action don't overwrite the label's
  // own.
  Node n = zstack({std::move(label)});
  n.traits = Trait::button;
  n.onTap = std::move(action);
  return n;
}

}  // namespace VornShared::views
