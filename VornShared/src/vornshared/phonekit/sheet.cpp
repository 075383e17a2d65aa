#include "vornshared/phonekit/sheet.h"

#include "vornshared/phonekit/brand.h"
#include "vornshared/phonekit/motion.h"

#include <cmath>

namespace VornShared {

using namespace views;

namespace {

// A circle of diameter `d` about `c` as four quarter curves.
void addCircle(Path& path, Point c, double d) {
  constexpr double k = 0.5522847498;
  double r = d / 2, q = r * k;
  path.push_back({PathSegment::Kind::move, {}, {}, {c.x + r, c.y}});
  path.push_back({PathSegment::Kind::cubic, {c.x + r, c.y + q}, {c.x + q, c.y + r}, {c.x, c.y + r}});
  path.push_back({PathSegment::Kind::cubic, {c.x - q, c.y + r}, {c.x - r, c.y + q}, {c.x - r, c.y}});
  path.push_back({PathSegment::Kind::cubic, {c.x - r, c.y - q}, {c.x - q, c.y - r}, {c.x, c.y - r}});
  path.push_back({PathSegment::Kind::cubic, {c.x + q, c.y - r}, {c.x + r, c.y - q}, {c.x + r, c.y}});
  path.push_back({PathSegment::Kind::close, {}, {}, {}});
}

// A rectangle of `size` whose two top corners are rounded by `radius`.
Path topRounded(Size size, double radius) {
  constexpr double k = 0.5522847498;
  double w = size.width, h = size.height, r = std::min({radius, w / 2, h}), q = r * (1 - k);
  return {{PathSegment::Kind::move, {}, {}, {0, h}},
          {PathSegment::Kind::line, {}, {}, {0, r}},
          {PathSegment::Kind::cubic, {0, q}, {q, 0}, {r, 0}},
          {PathSegment::Kind::line, {}, {}, {w - r, 0}},
          {PathSegment::Kind::cubic, {w - q, 0}, {w, q}, {w, r}},
          {PathSegment::Kind::line, {}, {}, {w, h}},
          {PathSegment::Kind::close, {}, {}, {}}};
}

// A path drawn in the points of a canvas of `size`.
Node canvas(Path path, Size size, Paint paint) {
  Shape s{Shape::Form::path};
  s.path = std::move(path);
  s.box = size.width;
  s.boxHeight = size.height;
  return shape(std::move(s), std::move(paint));
}

}  // namespace

Node PhoneSheet::body() const {
  Node top = Node(hero)
                 .frame({.maxWidth = infinity})
                 .padding({0, 24, 20, 24})
                 .frame({.maxWidth = infinity, .minHeight = 96, .alignment = {HAlign::center, VAlign::bottom}});
  Node ground = geometryReader([](const Environment&, Size size) {
    if (size.width <= 0 || size.height <= 0) return vstack({});
    return canvas(topRounded(size, 32), size, {.fill = PhoneColour::surface});
  });
  Node sheet =
      reveal(Node(content).padding({28, 24, 24, 24}).frame({.maxWidth = infinity}).background(std::move(ground)), 0);
  // At least as high as it is offered, content at the bottom: a short
  // screen keeps background above the hero and the sheet meets the bottom edge.
  return phoneBackground(
      vstack({std::move(top), std::move(sheet)}, 0)
          .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = {HAlign::center, VAlign::bottom}}));
}

Node VornTile::body() const {
  return VornFace(amber, 0.62 * size)
      .frame({.width = size, .height = size})
      .background(roundedRect(0.28 * size, VornColour::ink))
      .accessibilityHidden();
}

Path DotGrid::dots(Size size) const {
  Path path;
  // Beyond this many dots the grid is no pattern anyone could see.
  constexpr double most = 200000;
  double s = spacing;
  if (!(s > 0) || !std::isfinite(size.width) || !std::isfinite(size.height)) return path;
  if (std::ceil(size.width / s) * std::ceil(size.height / s) > most) return path;
  for (double y = s / 2; y < size.height; y += s)
    for (double x = s / 2; x < size.width; x += s) addCircle(path, {x, y}, 1.5);
  return path;
}

Node DotGrid::body() const {
  DotGrid grid = *this;
  return geometryReader([grid](const Environment&, Size size) {
           Path path = grid.dots(size);
           if (path.empty()) return vstack({});
           return canvas(std::move(path), size, {.fill = grid.colour.withOpacity(0.65)});
         })
      .accessibilityHidden();
}

Node IllustrationFrame::body() const {
  Node illustration = content;
  // The panel takes the width it is offered whatever the illustration's size;
  // what does not fit is cut off at the rounded edge.
  return geometryReader([illustration](const Environment&, Size size) {
           return zstack({shape({Shape::Form::rectangle}, {.fill = PhoneColour::surface}),
                          DotGrid{22, PhoneColour::edge}.body(), illustration})
               .frame({.width = size.width, .height = size.height});
         })
      .frame({.maxWidth = infinity})
      .frame({.height = height})
      .clip(22)
      .accessibilityHidden();
}

}  // namespace VornShared
