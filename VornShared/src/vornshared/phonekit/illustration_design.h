// What the illustrations share: outlines built in a design box and drawn
// scaled into the box's place, views placed by their centre in design
// units, and the wall-clock date of an environment's time.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/views/node.h"

namespace VornShared::illustrations {

// A design box of `box` units drawn at `scale` points a unit from the
// top-leading corner of the space it is laid out in.
struct DesignBox {
  views::Size box;
  double scale = 1;

  // The outline, in design units, drawn over the whole box.
  views::Node path(views::Path outline, views::Paint paint) const;
  // `content`, `size` points across and down, centred on the design point.
  views::Node place(views::Node content, views::Point centre, views::Size size) const;
  double operator()(double units) const { return units * scale; }
};

// The illustration drawn by `draw` in its design box, the largest box of its
// shape that fits the space offered, and hidden from accessibility.
views::Node fitted(views::Size box, std::function<views::Node(const views::Environment&, const DesignBox&)> draw);

Date dateOf(const views::Environment& env);

// Outlines in design units.
void addLine(views::Path& path, views::Point from, views::Point to);
// An arc about `centre` from `from` degrees `sweep` degrees clockwise on
// screen (0 at the right, 90 at the bottom), continuing the path when it
// has begun.
void addArc(views::Path& path, views::Point centre, double radius, double from, double sweep);
// A rounded rectangle with continuous-looking corners.
void addRoundedRect(views::Path& path, views::Point origin, views::Size size, double radius);

// The stretch of a cubic curve from `from` to `to` of its length (0 to 1),
// as a line through points along it.
views::Path trimmed(views::Point start, views::Point c1, views::Point c2, views::Point end, double from, double to);

}  // namespace VornShared::illustrations
