// Small blocks of the phone's screens: the needs-you card, the scrolling
// page of a detail screen, the 40-point tiles at a row's start (an agent's
// logo, a system symbol), the system's mark bare or on its tile, the stop
// symbol, and the round icon button's style.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct NeedsYouCard {
  std::vector<views::Node> content;
  views::Node body() const;
};

// A page with a bottom part that rests at the foot of the height the page
// is offered when the page is short, and follows it 48 below when long.
struct DetailScroll {
  views::Node content;
  views::Node bottom;
  views::Node body() const;
};

// An agent's logo (or its kind's symbol) on a white tile, bordered only in
// light appearance.
struct LogoTile {
  std::string kind;
  views::Node body() const;
};

struct IconTile {
  std::string systemName;
  std::optional<views::Colour> tint;  // absent: PhoneColour::text
  views::Node body() const;
};

// The mark in one colour, its eyes holes; the small outlines at 32 or less.
struct PhoneMark {
  double size = 0;
  views::Colour colour = PhoneColour::text;
  views::Node body() const;
};

struct MarkTile {
  views::Node body() const;
};

// A 10-point rounded square in the foreground colour around it.
struct StopMark {
  views::Node body() const;
};

// A round 44-point button showing only an icon; the circle is its tap area.
struct RoundIconButtonStyle {
  views::Node body(views::Node label, bool pressed) const;
};

}  // namespace VornShared
