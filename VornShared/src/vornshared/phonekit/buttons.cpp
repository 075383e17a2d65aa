/*
 * Draws the capsule button and the tappable row. For the capsule, `lookOf` turns the kind into
 * colours and `measuresOf` turns the size into type, padding and height. Both bodies finish inside
 * an environment reader, because whether the button is enabled is only known from the surroundings
 * it is drawn in.
 */
#include "vornshared/phonekit/buttons.h"

#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

// In the initialisers `size` is the parameter, not the member. An explicit size wins, and `small`
// beats `full`: a button with both set is small yet still stretches, since `full` is stored
// separately.
PhoneButtonStyle::PhoneButtonStyle(Kind kind, bool full, bool small, std::optional<Size> size)
    : kind(kind),
      full(full),
      size(size    ? *size
           : small ? Size::small
           : full  ? Size::main
                   : Size::secondary) {}

namespace {

struct Look {
  Colour text;
  // Absent for kinds drawn as bare text, without a capsule behind them.
  std::optional<Colour> fill;
};

Look lookOf(PhoneButtonStyle::Kind kind) {
  using K = PhoneButtonStyle::Kind;
  switch (kind) {
    case K::primary:
      return {PhoneColour::onMain, PhoneColour::main};
    case K::secondary:
      return {PhoneColour::text, PhoneColour::control};
    case K::amber:
      return {PhoneColour::onAmber, PhoneColour::amber};
    case K::quiet:
      return {PhoneColour::secondary, std::nullopt};
    case K::stop:
      return {PhoneColour::stop, std::nullopt};
  }
  return {PhoneColour::text, std::nullopt};
}

struct Measures {
  PhoneType type;
  double paddingX, height;
};

Measures measuresOf(PhoneButtonStyle::Size size) {
  using S = PhoneButtonStyle::Size;
  using T = PhoneTokens::Size;
  switch (size) {
    case S::main:
      return {PhoneType::button, T::buttonPaddingX, T::mainButton};
    case S::secondary:
      return {PhoneType::button, T::buttonPaddingX, T::secondaryButton};
    case S::small:
      return {PhoneType::smallButton, T::smallButtonPaddingX, T::smallButton};
  }
  return {PhoneType::button, T::buttonPaddingX, T::secondaryButton};
}

}  // namespace

Node PhoneButtonStyle::body(Node label, bool pressed) const {
  Look look = lookOf(kind);
  Measures measures = measuresOf(size);
  bool wide = full;
  // Captures copies rather than `this`, since a style is often a temporary that is gone by the
  // time the reader runs.
  return environmentReader([label = std::move(label), pressed, look, measures, wide](const Environment& env) {
    // The captured label is const here, so it is copied, which also leaves it intact for another
    // run.
    Node content = phoneFont(Node(label), measures.type).foreground(look.text);
    content.environment.lineLimit = LineLimit{2};
    content.environment.centredLines = true;
    // Padding and frame come before the fill, so the capsule covers the full width and minimum
    // height, not just the words.
    Node drawn =
        std::move(content)
            .padding({6, measures.paddingX, 6, measures.paddingX})
            .frame({.maxWidth = wide ? std::optional<double>(infinity) : std::nullopt, .minHeight = measures.height});
    if (look.fill) drawn = Node(std::move(drawn).background(capsule(*look.fill)));
    drawn = Node(std::move(drawn).hitRectangle(true));
    // Disabled is tested first, so a disabled button stays at 0.4 even while pressed.
    drawn.opacity = !env.enabled ? 0.4 : pressed ? 0.8 : 1;
    return pressScale(std::move(drawn), pressed);
  });
}

Node PhoneRowButtonStyle::body(Node label, bool pressed) const {
  return environmentReader([label = std::move(label), pressed](const Environment& env) {
    Node row = Node(label);
    if (pressed)
      row = Node(std::move(row).background(shape({Shape::Form::rectangle}, Paint{.fill = PhoneColour::controlOn})));
    row = Node(std::move(row).hitRectangle());
    // Set on the finished row, so the opacity dims the pressed tint along with the label.
    if (!env.enabled) row.opacity = 0.4;
    return row;
  });
}

}  // namespace VornShared
