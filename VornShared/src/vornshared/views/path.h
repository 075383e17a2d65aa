// Vector outlines: subpaths of moves, straight lines and cubic curves, read
// from a compact path text and fitted into a rectangle.
//
// The path text: every letter is a command (M move, L line, C cubic curve,
// Z close; any other letter, lower case included, draws nothing), numbers
// are separated by spaces or commas and read in the C locale; numbers
// before the first letter belong to a move; a command takes its first two
// (M, L) or six (C) numbers and ignores the rest; a number that doesn't
// read whole is dropped.
//
//   Path mark = readPath("M10 10 L20 20 Z");
//   Path drawn = fitted(mark, 256, {0, 0, 200, 100});  // 100 x 100 at x 50
#pragma once

#include "vornshared/views/geometry.h"

#include <string_view>
#include <vector>

namespace VornShared::views {

struct PathSegment {
  enum class Kind { move, line, cubic, close } kind;
  Point c1, c2, to;  // c1 and c2 for cubic only
  bool operator==(const PathSegment&) const = default;
};

using Path = std::vector<PathSegment>;

Path readPath(std::string_view text);

// The path drawn in a box of `box` × `box` units put into the largest
// square centred in `rect`.
Path fitted(const Path& path, double box, const Rect& rect);
// The path drawn in a box of `box` units put into the largest box of its
// shape centred in `rect`: one scale across and down.
Path fitted(const Path& path, Size box, const Rect& rect);

}  // namespace VornShared::views
