/*
 * Turns the list kit's values into node trees. SurfaceRows gathers its rows and dividers into one
 * list and hands it to PhoneSurface, which stacks them on the rounded panel; AgentRow goes through
 * PlainRow, so the two share one layout. Nothing is kept from one build to the next: a body reads
 * its own fields and the shared tokens and returns fresh nodes.
 */
#include "vornshared/phonekit/rows.h"

#include "vornshared/phonekit/cards.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

Node coloured(std::string words, PhoneType type, Colour colour) {
  return phoneFont(text(std::move(words)), type).foreground(colour);
}

}  // namespace

Node PhoneSurface::body() const {
  const double radius = PhoneTokens::Radius::surface;
  // The gap is 0 so that rows and dividers touch. The frame widens the stack before the background
  // goes on, so the panel fills the offered width even when its rows are narrow.
  return vstack(content, 0, HAlign::center)
      .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
      .background(roundedRect(radius, PhoneColour::surface))
      .clip(radius);
}

Node SurfaceRows::body() const {
  std::vector<Node> entries;
  for (const Item& item : items) {
    // The constructor sets the flag on the item added to an empty list, so three items give row,
    // divider, row, divider, row.
    if (!item.first) entries.push_back(SurfaceDivider{}.body());
    entries.push_back(item.row);
  }
  return PhoneSurface{std::move(entries)}.body();
}

Node SurfaceDivider::body() const {
  return shape({Shape::Form::rectangle}, Paint{.fill = PhoneColour::divider})
      .frame({.height = PhoneTokens::Size::divider, .maxWidth = infinity})
      .accessibilityHidden();
}

Node PlainRow::body() const {
  // One line each unless the row wraps; the limit is lifted at the accessibility sizes.
  auto limited = [&](Node words) {
    return phoneLineLimit(std::move(words), wraps ? std::nullopt : std::optional<int>(1));
  };
  std::vector<Node> texts{limited(coloured(title, PhoneType::rowTitle, PhoneColour::text))};
  // An empty line is dropped like an absent one, so no gap is left under the title.
  if (line && !line->empty()) texts.push_back(limited(coloured(*line, PhoneType::line, lineColour)));
  std::vector<Node> parts;
  if (leading) parts.push_back(*leading);
  // The texts take the width left over, which keeps the trailing item at the row's far edge
  // however short the title is.
  parts.push_back(vstack(std::move(texts), PhoneTokens::Size::rowLineGap, HAlign::leading)
                      .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}}));
  if (trailing) parts.push_back(*trailing);
  return phoneRow(hstack(std::move(parts), PhoneTokens::Size::rowGap, VAlign::center));
}

// The false is `wraps`, so an agent's title and line follow the one-line rule.
Node AgentRow::body() const { return PlainRow{title, line, lineColour, false, LogoTile{kind}.body(), trailing}.body(); }

Node RowTime::body() const { return coloured(text, PhoneType::line, PhoneColour::secondary); }

Node DoneCheck::body() const {
  Node tick = symbol("checkmark")
                  .font(systemFont(0.8 * PhoneTokens::Size::check, Weight::bold))
                  .foreground(PhoneColour::done)
                  .frame({.width = PhoneTokens::Size::check, .height = PhoneTokens::Size::check});
  // Only an absent label hides the tick; an empty one still counts as a label.
  if (!label) return std::move(tick).accessibilityHidden();
  return std::move(tick).accessibilityLabel(*label);
}

Node RowChevron::body() const {
  return symbol("chevron.right")
      .font(systemFont(0.85 * PhoneTokens::Size::chevron, Weight::semibold))
      .foreground(PhoneColour::tertiary)
      .frame({.width = PhoneTokens::Size::chevron})
      .accessibilityHidden();
}

Node SectionLabel::body() const {
  Node label = coloured(text, PhoneType::label, PhoneColour::secondary)
                   .padding(EdgeInsets::horizontal(4))
                   .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}});
  // Added with |= so that traits the node already carries stay.
  label.traits |= Trait::header;
  return label;
}

Node PhoneSection::body() const {
  std::vector<Node> parts;
  if (label) parts.push_back(SectionLabel{*label}.body().padding({6, 0, 0, 0}));
  for (const Node& n : content) parts.push_back(n);
  return vstack(std::move(parts), PhoneTokens::Size::labelGap, HAlign::leading);
}

Node PhoneFootnote::body() const {
  std::vector<Node> parts;
  // Hidden because the whole stack is labelled with the text below.
  if (systemImage) parts.push_back(symbol(*systemImage).accessibilityHidden());
  // The qualifier is needed: inside this struct a plain `text` is the member string, which hides
  // the function.
  parts.push_back(views::text(this->text));
  Node stack = phoneFont(hstack(std::move(parts), 8, VAlign::top), PhoneType::footnote).foreground(tint);
  stack.environment.lineSpacing = 3;
  // Centring takes two settings: this one for wrapped lines among themselves, the frame's
  // alignment for the block within the full width.
  stack.environment.centredLines = centred;
  return std::move(stack)
      .frame({.maxWidth = infinity, .alignment = {centred ? HAlign::center : HAlign::leading, VAlign::center}})
      .accessibilityLabel(this->text);
}

}  // namespace VornShared
