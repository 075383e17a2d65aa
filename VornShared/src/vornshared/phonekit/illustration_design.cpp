/*
 * Maps a fixed design box onto whatever space a layout offers, and builds outlines in that box's
 * units. `fitted` works out the scale and hands it to the drawing function, which uses the box to
 * turn units into points. The path builders append to a path the caller owns, so several outlines
 * can share one path, while `trimmed` returns a new one.
 */
#include "vornshared/phonekit/illustration_design.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VornShared::illustrations {

using namespace views;

namespace {

constexpr double pi = 3.14159265358979323846;
// The control-point distance, as a share of the radius, at which one cubic closely follows a
// quarter circle.
constexpr double kappa = 0.5522847498;

// The four weights add up to 1, so `t` of 0 gives `a` and 1 gives `d`.
Point cubicAt(Point a, Point b, Point c, Point d, double t) {
  double u = 1 - t;
  double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y};
}

}  // namespace

Node DesignBox::path(Path outline, Paint paint) const {
  Shape s{Shape::Form::path};
  s.path = std::move(outline);
  // The shape carries the design box's dimensions along with the outline, whose points stay in
  // design units; the frame alone is in points.
  s.box = box.width;
  s.boxHeight = box.height;
  return shape(std::move(s), std::move(paint)).frame({.width = box.width * scale, .height = box.height * scale});
}

// `centre` is scaled here but `size` is already in points, so callers scale the size themselves.
// At scale 2, a view of 132 by 128 centred on (60, 46) gets 54 of leading padding and 28 of top
// padding. A view that would cross the top or leading edge is held at that edge and is then no
// longer centred on the point.
Node DesignBox::place(Node content, Point centre, Size size) const {
  double top = std::max(0.0, centre.y * scale - size.height / 2);
  double leading = std::max(0.0, centre.x * scale - size.width / 2);
  return std::move(content).frame({.width = size.width, .height = size.height}).padding({top, leading, 0, 0});
}

Node fitted(Size box, std::function<Node(const Environment&, const DesignBox&)> draw) {
  return geometryReader(
             [box, draw = std::move(draw)](const Environment& env, Size size) {
               // Written as a negated comparison so that a NaN size also draws nothing, as a zero
               // or negative one does.
               if (!(size.width > 0) || !(size.height > 0)) return vstack({});
               // The tighter side decides: a box of 120 by 88 in a space of 240 by 200 gets scale
               // 2, not 2.27. Both sides of the box must be above zero, as they are divisors.
               DesignBox design{box, std::min(size.width / box.width, size.height / box.height)};
               return zstack({draw(env, design)}, {HAlign::leading, VAlign::top});
             },
             box.width / box.height)
      .accessibilityHidden();
}

Date dateOf(const Environment& env) {
  return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(env.now()));
}

void addLine(Path& path, Point from, Point to) {
  path.push_back({PathSegment::Kind::move, {}, {}, from});
  path.push_back({PathSegment::Kind::line, {}, {}, to});
}

void addArc(Path& path, Point centre, double radius, double from, double sweep) {
  auto at = [&](double degrees) {
    return Point{centre.x + radius * std::cos(degrees * pi / 180), centre.y + radius * std::sin(degrees * pi / 180)};
  };
  Point start = at(from);
  // A line joins the arc to an open outline. After a close, or in an empty path, a move starts a
  // new one.
  if (path.empty() || path.back().kind == PathSegment::Kind::close)
    path.push_back({PathSegment::Kind::move, {}, {}, start});
  else
    path.push_back({PathSegment::Kind::line, {}, {}, start});
  // One cubic covers at most a quarter turn, so 100 degrees becomes two pieces of 50. The small
  // subtraction keeps rounding error from adding a piece to an exact multiple of 90, and a sweep
  // of 0 still gives one piece.
  int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / 90 - 1e-9)));
  double step = sweep / pieces;
  for (int i = 0; i < pieces; ++i) {
    double a = from + step * i, b = a + step;
    // The control distance follows the piece's angle: about 0.552 of the radius for 90 degrees. A
    // negative sweep makes it negative too, which turns the control points round for an arc
    // running the other way.
    double k = 4.0 / 3 * std::tan(step * pi / 180 / 4) * radius;
    Point p0 = at(a), p3 = at(b);
    double ra = a * pi / 180, rb = b * pi / 180;
    Point c1{p0.x - k * std::sin(ra), p0.y + k * std::cos(ra)};
    Point c2{p3.x + k * std::sin(rb), p3.y - k * std::cos(rb)};
    path.push_back({PathSegment::Kind::cubic, c1, c2, p3});
  }
}

void addRoundedRect(Path& path, Point o, Size size, double radius) {
  // The radius is cut to half the shorter side so that opposite corners can't overlap. `q` is how
  // far the control points lie from the square corner: about 4.48 for a radius of 10.
  double r = std::min({radius, size.width / 2, size.height / 2}), q = r * (1 - kappa);
  double x0 = o.x, y0 = o.y, x1 = o.x + size.width, y1 = o.y + size.height;
  using K = PathSegment::Kind;
  path.push_back({K::move, {}, {}, {x0 + r, y0}});
  path.push_back({K::line, {}, {}, {x1 - r, y0}});
  path.push_back({K::cubic, {x1 - q, y0}, {x1, y0 + q}, {x1, y0 + r}});
  path.push_back({K::line, {}, {}, {x1, y1 - r}});
  path.push_back({K::cubic, {x1, y1 - q}, {x1 - q, y1}, {x1 - r, y1}});
  path.push_back({K::line, {}, {}, {x0 + r, y1}});
  path.push_back({K::cubic, {x0 + q, y1}, {x0, y1 - q}, {x0, y1 - r}});
  path.push_back({K::line, {}, {}, {x0, y0 + r}});
  path.push_back({K::cubic, {x0, y0 + q}, {x0 + q, y0}, {x0 + r, y0}});
  path.push_back({K::close, {}, {}, {}});
}

// Equal steps of a cubic's parameter don't cover equal distances, so the curve is sampled and the
// distance travelled up to each sample is kept in `length`. Fractions of the length are then
// looked up in that table.
Path trimmed(Point start, Point c1, Point c2, Point end, double from, double to) {
  constexpr int samples = 96;
  std::array<Point, samples + 1> points;
  std::array<double, samples + 1> length{};
  for (int i = 0; i <= samples; ++i) {
    points[i] = cubicAt(start, c1, c2, end, static_cast<double>(i) / samples);
    if (i > 0) length[i] = length[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  }
  double total = length[samples];
  // From here on `from` and `to` are distances along the curve: 0.25 and 0.75 of a curve 40 long
  // become 10 and 30.
  from = std::clamp(from, 0.0, 1.0) * total;
  to = std::clamp(to, 0.0, 1.0) * total;
  Path out;
  // An empty or reversed stretch, or a curve with no length, gives an empty path.
  if (!(to > from)) return out;
  auto pointAt = [&](double d) {
    int i = static_cast<int>(std::lower_bound(length.begin(), length.end(), d) - length.begin());
    // Distance 0 finds sample 0, which has none before it, so the index is raised to 1 to leave a
    // pair to interpolate between.
    i = std::clamp(i, 1, samples);
    double span = length[i] - length[i - 1];
    double t = span > 0 ? (d - length[i - 1]) / span : 0;
    return Point{points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                 points[i - 1].y + (points[i].y - points[i - 1].y) * t};
  };
  out.push_back({PathSegment::Kind::move, {}, {}, pointAt(from)});
  for (int i = 1; i < samples; ++i)
    if (length[i] > from && length[i] < to) out.push_back({PathSegment::Kind::line, {}, {}, points[i]});
  out.push_back({PathSegment::Kind::line, {}, {}, pointAt(to)});
  return out;
}

}  // namespace VornShared::illustrations
