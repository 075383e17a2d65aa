/*
 * Each struct builds its node from its own fields and keeps nothing between builds. Changes are
 * animated by giving the animation a value to watch: the text itself for the rolling line, and a
 * word for the checked state of the key badge. The line counts are assembled from the monospaced
 * figure.
 */
#include "vornshared/phonekit/figures.h"

#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

Node RollingText::body() const {
  Node line = views::text(text).font(font).foreground(colour);
  line.environment.lineLimit = LineLimit{1};
  // The new text rises from 14 below, the old one leaves 14 above, both
  // fading and blurring on the way.
  line.transition = Transition{{.opacity = 0, .offsetY = 14, .blur = 2}, {.opacity = 0, .offsetY = -14, .blur = 2}};
  // The clip hides the parts of the arriving and leaving lines that lie outside the row while they
  // are offset by 14. The frame takes the full width, so the clip doesn't follow the length of the
  // text.
  Node stack = zstack({std::move(line)}, {HAlign::leading, VAlign::center})
                   .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
                   .clip();
  return vornAnimation(std::move(stack), Motion::roll, text);
}

Node RowFigure::body() const {
  return views::text(text)
      .font(systemFont(TextStyle::footnote, Weight::regular, Design::monospaced))
      .foreground(colour);
}

Node LineCounts::body() const {
  std::vector<Node> figures;
  // No change at all still shows a figure: 0 and 0 give "+0", while 0 added and 5 removed give
  // just "−5", and 3 and 2 give both.
  if (added > 0 || removed == 0) figures.push_back(RowFigure{"+" + std::to_string(added), PhoneColour::added}.body());
  if (removed > 0) figures.push_back(RowFigure{"\u2212" + std::to_string(removed), PhoneColour::removed}.body());
  return hstack(std::move(figures), 4, VAlign::center);
}

Node ToneChip::body() const {
  std::vector<Node> parts;
  if (dot) parts.push_back(circle({.fill = tint}).frame({.width = 6, .height = 6}));
  Node words = views::text(text);
  words.environment.lineLimit = LineLimit{1};
  parts.push_back(std::move(words));
  return hstack(std::move(parts), 5, VAlign::center)
      .font(systemFont(TextStyle::footnote, Weight::medium))
      .foreground(tint)
      .padding({3, 9, 3, 9})
      .background(capsule(tint.withOpacity(0.1)))
      .overlay(
          shape({Shape::Form::capsule}, Paint{.stroke = tint.withOpacity(0.25), .lineWidth = 1, .strokeInside = true}));
}

Node KeyBadge::body() const {
  const double side = PhoneTokens::Size::key;
  Node edge =
      shape({Shape::Form::roundedRect, PhoneTokens::Radius::key},
            Paint{.stroke = checked ? PhoneColour::text : PhoneColour::edge, .lineWidth = 1, .strokeInside = true});
  Node inside;
  if (checked) {
    inside = symbol("checkmark").font(systemFont(12, Weight::bold)).foreground(PhoneColour::text);
    // The tick fades and scales from 0.7 on its way in, and goes out the same way.
    TransitionState faded{.opacity = 0, .scale = 0.7};
    inside.transition = Transition{faded, faded};
  } else {
    inside = phoneFont(views::text(std::to_string(key)), PhoneType::key).foreground(PhoneColour::secondary);
    // A key of several digits shrinks to as little as 60% to fit the fixed square.
    inside.environment.lineLimit = LineLimit{.lines = 1, .leastScale = 0.6};
  }
  Node badge = zstack({std::move(edge), std::move(inside)}).frame({.width = side, .height = side});
  // The animation watches the checked state and not the key, so a changed number alone doesn't set
  // it off.
  return vornAnimation(std::move(badge), Motion::panel, checked ? "checked" : "unchecked").accessibilityHidden();
}

}  // namespace VornShared
