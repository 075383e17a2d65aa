/*
 * Draws a stack of notification cards that take turns at the front. The front card is worked out
 * from the environment's date, so no position is stored between draws, and with motion off it
 * stays the first item. body() asks frontIndex for that card and builds the others behind it with
 * their contents hidden.
 */
#include "illustrations/notifications.h"

#include "illustrations/internal/design.h"
#include "phonekit/motion.h"
#include "phonekit/palette.h"
#include "phonekit/sheet.h"
#include "phonekit/type.h"

#include <cmath>

namespace VornShared {

using namespace views;

std::size_t NotificationStack::frontIndex(Date date, std::size_t count, bool moving) {
  if (!moving || count == 0) return 0;
  constexpr double referenceDate = 978307200;  // 2001-01-01T00:00:00Z in Unix seconds
  double seconds = std::chrono::duration<double>(date.time_since_epoch()).count() - referenceDate;
  // Floor rather than truncation gives dates before the reference whole periods too: half a cycle
  // before it is period -1, not 0.
  double periods = std::floor(seconds / Motion::cycle);
  if (!std::isfinite(periods)) return 0;
  double index = std::fmod(periods, static_cast<double>(count));
  // fmod keeps the sign of its first argument: with 3 cards, period 7 gives 1, but period -1 gives
  // -1 and becomes 2.
  if (index < 0) index += static_cast<double>(count);
  return static_cast<std::size_t>(index) % count;
}

namespace {

// The card's height: the tile (34) within its 10-point padding; the two
// footnote lines beside it are lower.
constexpr double cardHeight = 54;

Node card(const NotificationStack::Item& item, bool hidden) {
  Node words = vstack({text("Vorn").font(systemFont(TextStyle::footnote, Weight::semibold)).foreground(PhoneColour::text),
                       phoneLineLimit(text(item.text).font(systemFont(TextStyle::footnote)).foreground(PhoneColour::secondary), 1)},
                      1, HAlign::leading);
  Node mark = symbol(item.systemImage)
                  .font(systemFont(13, Weight::semibold))
                  .foreground(item.tint)
                  .frame({.width = 28, .height = 28})
                  .background(circle({.fill = item.tint.withOpacity(0.12)}));
  Node row = hstack({VornTile{34, false}.body(), std::move(words), spacer(8), std::move(mark)}, 10);
  row.opacity = hidden ? 0 : 1;
  // The frame around the row stays when its contents are hidden.
  return zstack({std::move(row)})
      .padding({10, 12, 10, 12})
      .background(roundedRect(18, PhoneColour::card))
      .overlay(shape({Shape::Form::roundedRect, 18}, {.stroke = PhoneColour::hairline, .lineWidth = 1, .strokeInside = true}))
      .padding(EdgeInsets::horizontal(22));
}

}  // namespace

Node NotificationStack::body() const {
  // The reader's function gets its own copy of the items, so it does not depend on this object
  // still existing when it runs.
  std::vector<Item> shown = items;
  return environmentReader([shown](const Environment& env) {
           std::size_t n = shown.size();
           std::size_t front = frontIndex(illustrations::dateOf(env), n, env.motionAllowed());
           // Drawn from the deepest card up, the front card last.
           std::vector<Node> cards;
           // With 3 cards and front 1, the depths 2, 1, 0 take items 0, 2, 1. With no cards the
           // loop never runs, so the remainder by n is never taken.
           for (std::size_t depth = n; depth-- > 0;) {
             std::size_t i = (front + depth) % n;
             double d = static_cast<double>(depth);
             Node c = card(shown[i], depth > 0);
             c.scale = 1 - 0.06 * d;
             // Scaled about its top centre: the centre follows the top down.
             c.offset.y = -14 * d + cardHeight * (1 - c.scale) / 2;
             // Gives 1, 0.75 and 0.5 for the first three depths; deeper cards are built but
             // invisible.
             c.opacity = depth <= 2 ? 1 - 0.25 * d : 0;
             cards.push_back(std::move(c));
           }
           Node stack = zstack(std::move(cards));
           stack.offset.y = 12;
           return vornAnimation(std::move(stack), Motion::layout, std::to_string(front));
         })
      .accessibilityHidden();
}

}  // namespace VornShared
