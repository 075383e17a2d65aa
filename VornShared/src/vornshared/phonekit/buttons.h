// The two button styles of the phone's screens. A style turns a button's
// label and pressed state into what is drawn; the button's own action is
// the kit's `button`, and a disabled one (views::Node::disabled, on it or
// around it) is dimmed by the style and ignores taps.
//
//   button(PhoneButtonStyle(PhoneButtonStyle::Kind::primary, true, false, std::nullopt)
//              .body(text("Allow"), false),
//          allow).id("answer-1")
#pragma once

#include "vornshared/phonekit/palette.h"

#include <optional>

namespace VornShared {

struct PhoneButtonStyle {
  enum class Kind { primary, secondary, amber, quiet, stop };
  enum class Size { main, secondary, small };

  Kind kind = Kind::primary;
  bool full = false;
  Size size = Size::secondary;

  // The size given, else small when `small`, else main when `full`, else secondary.
  PhoneButtonStyle(Kind kind, bool full, bool small, std::optional<Size> size);

  // The capsule: at most two centred lines, dimmed to 0.4 while disabled,
  // else 0.8 and scaled to 0.97 while pressed; the capsule is the tap area.
  views::Node body(views::Node label, bool pressed) const;
};

// A whole row as one tap area, tinted while pressed (not animated, not
// scaled), dimmed to 0.4 while disabled.
struct PhoneRowButtonStyle {
  views::Node body(views::Node label, bool pressed) const;
};

}  // namespace VornShared
