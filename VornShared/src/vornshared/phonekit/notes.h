// Remarks, code and empty screens: a one-line note with an icon coloured by
// its tone, the same on a card, a block of code with an optional icon and
// "$" prompt, a symbol in a filled circle, the done mark that pops in once,
// and the art, title and explanation of a screen with nothing to show.
// Texts are shown as given.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <optional>
#include <string>

namespace VornShared {

struct PhoneNote {
  enum class Tone { plain, problem, good };
  std::string text;
  std::string systemImage;
  Tone tone = Tone::plain;
  views::Node body() const;
};

struct NotePanel {
  std::string text;
  std::string systemImage;
  PhoneNote::Tone tone = PhoneNote::Tone::plain;
  views::Node body() const;
};

// Screen readers hear only the code.
struct CodeBlock {
  std::string text;
  std::optional<std::string> systemImage;
  bool prompt = false;
  bool plain = false;  // no rounded background (the padding stays)
  views::Node body() const;
};

struct IconBubble {
  std::string systemName;
  double size = 40;
  std::optional<views::Colour> tint;  // absent: PhoneColour::text
  views::Node body() const;
};

// Grows from 40 %, turns upright from −12° and fades in with the bounce
// spring when it comes on screen; drawn in full at once when motion is off.
struct SuccessMark {
  double size = 56;
  views::Node body() const;
};

struct PhoneEmptyState {
  std::string title;
  std::string text;  // empty: none
  views::Node art;
  views::Node body() const;
};

}  // namespace VornShared
