#include "vornshared/illustrations/notifications.h"

#include "vornshared/phonekit/illustration_design.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/sheet.h"
#include "vornshared/phonekit/type.h"

#include <algorithm>
#include <cmath>

namespace VornShared {

using namespace views;

namespace {

constexpr double referenceDate = 978307200;  // 2001-01-01T00:00:00Z in Unix seconds

// Whole periods of the cycle from the reference date to `unixSeconds`,
// rounded down (also before it).
double periodsAt(double unixSeconds) { return std::floor((unixSeconds - referenceDate) / Motion::cycle); }

std::size_t modulo(double periods, std::size_t count) {
  if (!std::isfinite(periods)) return 0;
  double index = std::fmod(periods, static_cast<double>(count));
  if (index < 0) index += static_cast<double>(count);
  return static_cast<std::size_t>(index) % count;
}

}  // namespace

std::size_t NotificationStack::frontIndex(Date date, std::size_t count, bool moving) {
  if (!moving || count == 0) return 0;
  return modulo(periodsAt(std::chrono::duration<double>(date.time_since_epoch()).count()), count);
}

namespace {

// The card's height: the tile (34) within its 10-point padding; the two
// footnote lines beside it are lower.
constexpr double cardHeight = 54;

// How a card stands at a depth: its scale about its top centre, its rise,
// its opacity and its contents' opacity.
struct Look {
  double scale, rise, opacity, contents;
};

Look lookAt(std::size_t depth) {
  double d = static_cast<double>(depth);
  return {1 - 0.06 * d, 14 * d, depth <= 2 ? 1 - 0.25 * d : 0, depth == 0 ? 1.0 : 0.0};
}

Look mix(const Look& from, const Look& to, double p) {
  auto m = [p](double a, double b) { return a + (b - a) * p; };
  return {m(from.scale, to.scale), m(from.rise, to.rise), m(from.opacity, to.opacity), m(from.contents, to.contents)};
}

Node card(const NotificationStack::Item& item, const Look& look) {
  Node words = vstack(
      {text("Vorn").font(systemFont(TextStyle::footnote, Weight::semibold)).foreground(PhoneColour::text),
       phoneLineLimit(text(item.text).font(systemFont(TextStyle::footnote)).foreground(PhoneColour::secondary), 1)},
      1, HAlign::leading);
  Node mark = symbol(item.systemImage)
                  .font(systemFont(13, Weight::semibold))
                  .foreground(item.tint)
                  .frame({.width = 28, .height = 28})
                  .background(circle({.fill = item.tint.withOpacity(0.12)}));
  Node row = hstack({VornTile{34, false}.body(), std::move(words), spacer(8), std::move(mark)}, 10);
  row.opacity = std::clamp(look.contents, 0.0, 1.0);
  // The frame around the row stays when its contents are hidden.
  return zstack({std::move(row)})
      .padding({10, 12, 10, 12})
      .background(roundedRect(18, PhoneColour::card))
      .overlay(shape({Shape::Form::roundedRect, 18},
                     {.stroke = PhoneColour::hairline, .lineWidth = 1, .strokeInside = true}))
      .padding(EdgeInsets::horizontal(22));
}

}  // namespace

Node NotificationStack::body() const {
  std::vector<Item> shown = items;
  return environmentReader([shown](const Environment& env) {
           std::size_t n = shown.size();
           bool moving = env.motionAllowed();
           std::size_t front = frontIndex(illustrations::dateOf(env), n, moving);
           // A change of front card made since the screen came on is still
           // moving the cards to their new depths.
           double progress = 1;
           if (moving && n > 0) {
             double began = referenceDate + periodsAt(env.now()) * Motion::cycle;
             if (began > env.startedAt) progress = Motion::layout.progress(env.now() - began);
           }
           // Drawn from the deepest card up, the front card last.
           std::vector<Node> cards;
           for (std::size_t depth = n; depth-- > 0;) {
             std::size_t i = (front + depth) % n;
             Look look = mix(lookAt((depth + 1) % n), lookAt(depth), progress);
             Node c = card(shown[i], look);
             c.scale = look.scale;
             // Scaled about its top centre: the centre follows the top down.
             c.offset.y = -look.rise + cardHeight * (1 - look.scale) / 2;
             c.opacity = std::clamp(look.opacity, 0.0, 1.0);
             cards.push_back(std::move(c));
           }
           Node stack = zstack(std::move(cards));
           stack.offset.y = 12;
           return vornAnimation(std::move(stack), Motion::layout, std::to_string(front));
         })
      .accessibilityHidden();
}

}  // namespace VornShared
