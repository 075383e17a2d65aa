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

#include "vornshared/views/animation.h"
#include "vornshared/views/colour.h"
#include "vornshared/views/geometry.h"
#include "vornshared/views/links.h"
#include "vornshared/views/path.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VornShared::views {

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
  bool cutsInTheMiddle = false;  // "…" in the middle of a one-line text rather than at its end
  double leastScale = 1;         // a text too wide shrinks down to this share of its size before it is cut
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
  double lineSpacing = 0;     // points between the lines of a text
  bool centredLines = false;  // a text's lines centred in its box, else from its leading edge
  bool enabled = true;
  double seconds = 0;    // the clock: time since the screen came on screen
  double startedAt = 0;  // the wall clock when it came on, in Unix seconds
  // What activating a link does; none: the system opens it.
  OpenLink openLink;
  Colour linkColour = Colour::pair(0x0A60D0, 0x5AA8FF);  // a link's words without a colour of their own

  bool accessibilitySize() const { return textSize >= accessibilityTextSize; }
  bool motionAllowed() const { return !motionStill && !reduceMotion; }
  double fontSize() const { return font.size * textSize; }
  double now() const { return startedAt + seconds; }
};

// What a node changes in the environment of itself and its descendants.
struct EnvironmentChange {
  std::optional<bool> phoneStyled, motionStill, reduceMotion, dark;
  std::optional<double> textSize;
  std::optional<Font> font;
  std::optional<double> tracking;
  std::optional<Colour> foreground;
  std::optional<LineLimit> lineLimit;
  std::optional<double> lineSpacing;
  std::optional<bool> centredLines;
  std::optional<OpenLink> openLink;

  void applyTo(Environment& env) const;
};

enum class Axis { vertical, horizontal, overlay };

struct Paint {
  std::optional<Colour> fill;
  std::optional<Colour> fillEnd;  // the fill runs from `fill` at the top to this at the bottom
  bool evenOdd = false;
  std::optional<Colour> stroke;
  double lineWidth = 0;
  bool strokeInside = false;  // the stroke inset to stay within the shape
  bool roundCaps = false;
  std::vector<double> dash;  // on and off lengths of a dashed stroke
  bool operator==(const Paint&) const = default;
};

struct Shape {
  enum class Form { rectangle, roundedRect, capsule, circle, path } form = Form::rectangle;
  double radius = 0;
  Path path;  // for `path`: drawn in a `box` × `box` square fitted into the frame
  double box = 256;
  double boxHeight = 0;  // a box `box` wide and this high; 0: square
  // For `circle`: the share of the outline drawn, clockwise from `turn`
  // degrees (0 at the right, 90 at the bottom).
  double trim = 1;
  double turn = 0;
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
// Taps anywhere in the rectangle at this level reach the node, and only
// there; `round`: only inside the capsule (or circle) the rectangle holds.
struct HitRectangle {
  bool round = false;
};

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
  double scale = 1;
  double rotation = 0;  // degrees, clockwise
};

// How a node comes in when it replaces another of a different identity, and
// how the one it replaces goes out: each state is blended towards none.
struct TransitionState {
  double opacity = 1, scale = 1, offsetY = 0, blur = 0;
  bool operator==(const TransitionState&) const = default;
};
struct Transition {
  TransitionState insertion, removal;
  bool operator==(const Transition&) const = default;
};

struct Node {
  // `reader`: its one child is made by `read` from the environment the
  // node sees, when it is laid out; `image`: the picture at `text`, an
  // address, stretched to the frame.
  enum class Kind { stack, text, shape, symbol, spacer, reader, image } kind = Kind::stack;

  Axis axis = Axis::vertical;
  Alignment alignment;
  double spacing = 0;
  std::vector<Node> children;

  std::string text;  // a text's words, a symbol's name
  StyledText runs;   // a styled text's runs (`text` then holds their characters)
  std::function<Node(const Environment&)> read;
  // A geometry reader's: its child made from the size it was given, which
  // is the proposal, or the largest of `aspect` (width over height) in it.
  std::function<Node(const Environment&, Size)> readSized;
  double aspect = 0;
  Shape shape;
  Paint paint;

  std::vector<Modifier> modifiers;
  EnvironmentChange environment;

  std::string identifier;
  std::optional<std::string> label;
  std::string hint;
  std::string value;  // what a control is set to ("Ticked"), read after its label
  unsigned traits = 0;
  bool hidden = false;  // from accessibility
  bool enabled = true;
  std::function<void()> onTap;
  std::function<void(const std::string&)> onText;

  double opacity = 1;
  double scale = 1;     // about the centre
  double rotation = 0;  // degrees clockwise about the centre
  Point offset;
  double blur = 0;
  bool clipped = false;  // nothing drawn outside its frame, rounded by `clipRadius`
  double clipRadius = 0;
  std::optional<Appear> appear;
  std::optional<Transition> transition;
  // Changes of `animatedValue` move with this animation (none when motion is off).
  std::optional<Animation> animation;
  std::string animatedValue;

  // Modifiers, in the order a declarative chain adds them.
  Node&& padding(EdgeInsets insets) &&;
  Node&& padding(double all) && { return std::move(*this).padding(EdgeInsets::all(all)); }
  Node&& frame(Frame f) &&;
  Node&& background(Node layer, Alignment alignment = {}) &&;
  Node&& overlay(Node layer, Alignment alignment = {}) &&;
  Node&& hitRectangle(bool round = false) &&;
  Node&& clip(double radius = 0) &&;
  Node&& font(Font f) &&;
  Node&& foreground(Colour c) &&;
  Node&& id(std::string identifier) &&;
  Node&& accessibilityLabel(std::string text) &&;
  Node&& accessibilityHint(std::string text) &&;
  Node&& accessibilityValue(std::string text) &&;
  Node&& accessibilityHidden(bool yes = true) &&;
  Node&& disabled(bool yes = true) &&;
};

Node vstack(std::vector<Node> children, double spacing = 0, HAlign alignment = HAlign::center);
Node hstack(std::vector<Node> children, double spacing = 0, VAlign alignment = VAlign::center);
Node zstack(std::vector<Node> children, Alignment alignment = {});
Node text(std::string words);
// A text of runs, each with its own link, weight and colour.
Node styledText(StyledText runs);
// A spacer of at least `minLength` along its stack.
Node spacer(double minLength = 0);
// A node made from the environment it is laid out in.
Node environmentReader(std::function<Node(const Environment&)> read);
// A node made from the environment and the size it is placed at: all it is
// offered, or with `aspect` (width over height) the largest box of that
// shape that fits (a missing side follows the other; none: no size).
Node geometryReader(std::function<Node(const Environment&, Size)> read, double aspect = 0);
// The picture at `address` (a file or data address), stretched to its frame.
Node image(std::string address);
Node shape(Shape s, Paint paint);
Node roundedRect(double radius, Colour fill);
Node capsule(Colour fill);
Node circle(Paint paint);
// The share `trim` of a circle's outline from `turn` degrees clockwise,
// stroked inside the circle's edge.
Node arc(double trim, double turn, Paint paint);
Node pathShape(Path path, double box, Paint paint);
// A system symbol by name, a square as high as the font size.
Node symbol(std::string name);
// A control: `label` is its content, `action` fires on a tap.
Node button(Node label, std::function<void()> action);

}  // namespace VornShared::views
