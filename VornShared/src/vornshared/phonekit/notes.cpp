/*
 * Builds small display nodes from plain values, keeping nothing between calls. Icons are coloured
 * by tone or use and hidden from screen readers, which leaves the words to be read. Where a piece
 * has a ground, it is added after the padding and frame, so it fills the whole box and not just
 * the glyphs.
 */
#include "vornshared/phonekit/notes.h"

#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

Colour iconColour(PhoneNote::Tone tone) {
  switch (tone) {
    case PhoneNote::Tone::plain:
      return PhoneColour::secondary;
    case PhoneNote::Tone::problem:
      return PhoneColour::failed;
    case PhoneNote::Tone::good:
      return PhoneColour::done;
  }
  // Reached only by a tone outside the enum; the switch has no default, so a compiler can warn
  // when a new tone is not handled.
  return PhoneColour::secondary;
}

}  // namespace

Node PhoneNote::body() const {
  // The platform's label: the icon, then the title that wraps.
  return phoneFont(hstack({symbol(systemImage).accessibilityHidden(), views::text(text)}, 6, VAlign::top),
                   PhoneType::line)
      .foreground(iconColour(tone));
}

Node NotePanel::body() const {
  // A toned panel colours only its icon; its words take the main text colour, while a plain panel
  // keeps both secondary.
  Colour words = tone == PhoneNote::Tone::plain ? PhoneColour::secondary : PhoneColour::text;
  Node stack = phoneFont(hstack({symbol(systemImage).foreground(iconColour(tone)).accessibilityHidden(),
                                 views::text(text).foreground(words), spacer()},
                                10, VAlign::top),
                         PhoneType::line);
  // The 0 is the length phoneCard ignores; only the card padding counts.
  return phoneCard(std::move(stack), 0, PhoneTokens::Size::cardPadding);
}

Node CodeBlock::body() const {
  std::vector<Node> parts;
  if (systemImage) parts.push_back(symbol(*systemImage).foreground(PhoneColour::secondary).accessibilityHidden());
  if (prompt) parts.push_back(views::text("$").foreground(PhoneColour::muted).accessibilityHidden());
  parts.push_back(views::text(text).foreground(PhoneColour::text));
  Node stack = phoneFont(hstack(std::move(parts), 8, VAlign::top), PhoneType::code);
  stack.environment.lineSpacing = 3;
  Node block = std::move(stack)
                   .padding({PhoneTokens::Size::codePaddingY, 16, PhoneTokens::Size::codePaddingY, 16})
                   .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}});
  // Returned after padding and frame, so a plain block lines up with one that has a ground.
  if (plain) return block;
  return std::move(block).background(roundedRect(PhoneTokens::Radius::surface, PhoneColour::surface));
}

Node IconBubble::body() const {
  // The glyph scales with the bubble: the default size of 40 gives a 16-point symbol.
  return symbol(systemName)
      .font(systemFont(0.4 * size, Weight::medium))
      .foreground(tint.value_or(PhoneColour::text))
      .frame({.width = size, .height = size})
      .background(circle({.fill = PhoneColour::control}))
      .accessibilityHidden();
}

Node SuccessMark::body() const {
  Node mark = symbol("checkmark")
                  .font(systemFont(0.44 * size, Weight::bold))
                  .foreground(PhoneColour::inverse)
                  .frame({.width = size, .height = size})
                  .background(circle({.fill = PhoneColour::done}));
  // The appearing plays only while motion is allowed (views/display.h).
  mark.appear = Appear{.animation = Motion::bounce, .opacity = 0, .scale = 0.4, .rotation = -12};
  return std::move(mark).accessibilityHidden();
}

Node PhoneEmptyState::body() const {
  Node heading = views::text(title).font(systemFont(TextStyle::title3, Weight::semibold)).foreground(PhoneColour::text);
  heading.environment.centredLines = true;
  // The stack has no spacing of its own, so each gap belongs to a part: 20 with the art, 6 with
  // the explanation. Without an explanation its gap goes too. The art is copied because body() is
  // const and must leave the member as it is.
  std::vector<Node> parts{Node(art).padding({0, 0, 20, 0}), std::move(heading)};
  if (!text.empty()) {
    Node words = views::text(text).font(systemFont(TextStyle::subheadline)).foreground(PhoneColour::secondary);
    words.environment.centredLines = true;
    words.environment.lineSpacing = 2;
    parts.push_back(std::move(words).frame({.maxWidth = 300}).padding({6, 0, 0, 0}));
  }
  return vstack(std::move(parts), 0, HAlign::center)
      .frame({.maxWidth = infinity, .alignment = {HAlign::center, VAlign::center}});
}

}  // namespace VornShared
