// A stack of notification cards: one in front, up to two more peeking out
// above it, smaller and fainter, their contents hidden. While motion is
// allowed the front card moves on to the next item every 3.2 s on the wall
// clock, so every stack with the same items shows the same card.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/views/node.h"

#include <cstddef>
#include <string>
#include <vector>

namespace VornShared {

struct NotificationStack {
  struct Item {
    std::string text;  // shown as it is
    std::string systemImage;
    views::Colour tint;
  };
  std::vector<Item> items;

  // Which item is in front at `date`: the whole periods of 3.2 s since
  // 1 January 2001 (rounded down, also before it) modulo `count`; 0 when
  // there are no items or motion is not allowed.
  static std::size_t frontIndex(Date date, std::size_t count, bool moving);
  views::Node body() const;
};

}  // namespace VornShared
