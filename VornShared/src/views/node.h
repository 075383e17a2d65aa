// The node tree: what a view is once built, a plain value. A node is a
// stack (vertical, horizontal or overlay) of children, a text, a shape, a
// symbol or a spacer; modifiers (padding, frames, backgrounds, overlays,
// hit shapes) wrap its content in the order they were added, innermost
// first; environment changes flow down to its descendants; accessibility
// and the actions a tap or typing fires ride on the node.
//
//   Node row = hstack({text("Codex"), spacer(), symbol("chevron.right")})
//                  .padding(EdgeInsets::horizontal(16))
//                  .frame({.maxWidth = infinity, .minHeight = 64});
#pragma once

#include "views/animation.h"
#include "views/colour.h"
#include "views/geometry.h"
#include "views/path.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VornShared::views {

enum class Weight { regular, medium, semibold, bold };
enum class Design { standard, monospaced };

struct Font {
  double size = 17;  // at a text size of 1
  Weight weight = Weight::regular;
  Design design = Design::standard;
  double tracking = 0;  // points added after each character
  bool operator==(const Font&) const = default;
};

// A line limit that may be lifted at the accessibility text sizes.
struct LineLimit {
  std::optional<int> lines;
  bool liftedAtAccessibilitySizes = false;
  bool operator==(const LineLimit&) const = default;
};

// The smallest text-size factor of the accessibility sizes (the first of
// them sets body text at 28 points rather than 17).
inline constexpr double accessibilityTextSize = 28.0 / 17.0;

struct Environment {
  bool phoneStyled = false;
  bool motionStill = false;
  bool reduceMotion = false;
  bool dark = false;
  double textSize = 1;  // dynamic type: every font size is multiplied by it
  Font font;
  Colour foreground = Colour::pair(0x000000, 0xFFFFFF);
  LineLimit lineLimit;
  bool enabled = true;
  double seconds = 0;  // the clock: time since the screen came on screen

  bool accessibilitySize() const { return textSize >= accessibilityTextSize; }
  bool motionAllowed() const { return !motionStill && !reduceMotion; }
  double fontSize() const { return font.size * textSize; }
};

// What a node changes in the environment of itself and its descendants.
struct EnvironmentChange {
  std::optional<bool> phoneStyled, motionStill, reduceMotion, dark;
  std::optional<double> textSize;
  std::optional<Font> font;
  std::optional<double> tracking;
  std::optional<Colour> foreground;
  std::optional<LineLimit> lineLimit;

  void applyTo(Environment& env) const;
};

enum class Axis { vertical, horizontal, overlay };

struct Paint {
  std::optional<Colour> fill;
  bool evenOdd = false;
  std::optional<Colour> stroke;
  double lineWidth = 0;
  bool strokeInside = false;  // the stroke inset to stay within the shape
  bool roundCaps = false;
  bool operator==(const Paint&) const = default;
};

struct Shape {
  enum class Form { rectangle, roundedRect, capsule, circle, path } form = Form::rectangle;
  double radius = 0;
  Path path;         // for `path`: drawn in a `box` × `box` square fitted into the frame
  double box = 256;
};

struct Frame {
  std::optional<double> width, height;
  std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
  Alignment alignment;
};

struct Node;

struct Padding {
  EdgeInsets insets;
};
struct Layer {
  std::shared_ptr<const Node> node;
  bool behind = true;  // a background; false: an overlay
  Alignment alignment;
};
// Taps anywhere in the rectangle at this level reach the node.
struct HitRectangle {};

using Modifier = std::variant<Padding, Frame, Layer, HitRectangle>;

// Accessibility traits, a set of bits.
struct Trait {
  static constexpr unsigned button = 1, header = 2, selected = 4, image = 8, staticText = 16;
};

// Appearing: drawn from these values towards none with `animation` once the
// screen is on, unless motion is off.
struct Appear {
  Animation animation;
  double opacity = 0;
  double offsetY = 0;
  double blur = 0;
};

struct Node {
  enum class Kind { stack, text, shape, symbol, spacer } kind = Kind::stack;

  Axis axis = Axis::vertical;
  Alignment alignment;
  double spacing = 0;
  std::vector<Node> children;

  std::string text;  // a text's words, a symbol's name
  Shape shape;
  Paint paint;

  std::vector<Modifier> modifiers;
  EnvironmentChange environment;

  std::string identifier;
  std::optional<std::string> label;
  std::string hint;
  unsigned traits = 0;
  bool hidden = false;  // from accessibility
  bool enabled = true;
  std::function<void()> onTap;
  std::function<void(const std::string&)> onText;

  double opacity = 1;
  double scale = 1;  // about the centre
  Point offset;
  double blur = 0;
  std::optional<Appear> appear;
  // Changes of `animatedValue` move with this animation (none when motion is off).
  std::optional<Animation> animation;
  std::string animatedValue;

  // Modifiers, in the order a declarative chain adds them.
  Node&& padding(EdgeInsets insets) &&;
  Node&& padding(double all) && { return std::move(*this).padding(EdgeInsets::all(all)); }
  Node&& frame(Frame f) &&;
  Node&& background(Node layer, Alignment alignment = {}) &&;
  Node&& overlay(Node layer, Alignment alignment = {}) &&;
  Node&& hitRectangle() &&;
  Node&& font(Font f) &&;
  Node&& foreground(Colour c) &&;
  Node&& id(std::string identifier) &&;
  Node&& accessibilityLabel(std::string text) &&;
  Node&& accessibilityHint(std::string text) &&;
  Node&& accessibilityHidden(bool yes = true) &&;
  Node&& disabled(bool yes = true) &&;
};

Node vstack(std::vector<Node> children, double spacing = 0, HAlign alignment = HAlign::center);
Node hstack(std::vector<Node> children, double spacing = 0, VAlign alignment = VAlign::center);
Node zstack(std::vector<Node> children, Alignment alignment = {});
Node text(std::string words);
Node spacer();
Node shape(Shape s, Paint paint);
Node roundedRect(double radius, Colour fill);
Node capsule(Colour fill);
Node pathShape(Path path, double box, Paint paint);
// A system symbol by name, a square as high as the font size.
Node symbol(std::string name);
// A control: `label` is its content, `action` fires on a tap.
Node button(Node label, std::function<void()> action);

}  // namespace VornShared::views
