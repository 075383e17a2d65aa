// Points, sizes, rectangles and insets in points, y downward.
#pragma once

#include <algorithm>
#include <limits>

namespace VornShared::views {

// Used as a frame's maximum it makes the frame take the whole side it is offered: the smaller of
// 300 and infinity is 300.
inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  Size size() const { return {width, height}; }
  // Both edges count as inside, so a point on the border that two touching rectangles share is in
  // each of them.
  bool contains(Point p) const { return p.x >= x && p.x <= maxX() && p.y >= y && p.y <= maxY(); }
  // Within `outer`, allowing for rounding of a hundredth of a point.
  bool inside(const Rect& outer) const {
    // With an outer right edge at 100, a box ending at 100.005 still counts as inside and one
    // ending at 100.02 does not.
    constexpr double slack = 0.01;
    return x >= outer.x - slack && y >= outer.y - slack && maxX() <= outer.maxX() + slack &&
           maxY() <= outer.maxY() + slack;
  }
  bool operator==(const Rect&) const = default;
};

// The field order matters, since the factories below fill it by position: top, leading, bottom,
// trailing.
struct EdgeInsets {
  double top = 0, leading = 0, bottom = 0, trailing = 0;

  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets horizontal(double v) { return {0, v, 0, v}; }
  static EdgeInsets vertical(double v) { return {v, 0, v, 0}; }
  double width() const { return leading + trailing; }
  double height() const { return top + bottom; }
  bool operator==(const EdgeInsets&) const = default;
};

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom };

struct Alignment {
  HAlign h = HAlign::center;
  VAlign v = VAlign::center;
  bool operator==(const Alignment&) const = default;
};

// Where a box of `size` goes inside `outer` by `alignment`.
inline Rect aligned(Size size, const Rect& outer, Alignment alignment) {
  // The box keeps its size even when it is larger than `outer`, and then hangs over. A box 120
  // wide centred in a width of 100 starting at 0 gets x = -10 and sticks out by 10 on both sides.
  double x = alignment.h == HAlign::leading  ? outer.x
             : alignment.h == HAlign::center ? outer.x + (outer.width - size.width) / 2
                                             : outer.maxX() - size.width;
  double y = alignment.v == VAlign::top      ? outer.y
             : alignment.v == VAlign::center ? outer.y + (outer.height - size.height) / 2
                                             : outer.maxY() - size.height;
  return {x, y, size.width, size.height};
}

}  // namespace VornShared::views
