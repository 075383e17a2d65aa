/*
 * Turns a laid-out view tree into a flat list of drawing items, and such a list into an SVG
 * document. displayList runs one Drawer over the tree, which settles colours for the light or dark
 * appearance and effects for the moment held in the environment, so svg works from the list alone.
 * List order is paint order, and a group item stays open until its matching end item. svg reads
 * the list front to back and writes gradients, clips and filters just ahead of the elements that
 * refer to them.
 */
#include "vornshared/views/display.h"

#include "vornshared/views/symbols.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace VornShared::views {

// Opacity and scale combine by multiplying, offset, blur and rotation by adding, so an entrance
// works on top of the node's own values and leaves them unchanged at progress 1. Where motion
// isn't allowed, the node's own values hold from the start.
Effects effectsOf(const Laid& laid) {
  const Node& n = *laid.node;
  Effects e{n.opacity, n.offset, n.scale, n.blur, n.rotation};
  if (n.appear && laid.env.motionAllowed()) {
    double p = n.appear->animation.progress(laid.env.seconds);
    // With an appear opacity of 0.2, progress 0 gives the factor 0.2, progress 0.5 gives 0.2 + 0.8
    // * 0.5 = 0.6, and progress 1 gives 1.
    e.opacity *= n.appear->opacity + (1 - n.appear->opacity) * p;
    e.offset.y += n.appear->offsetY * (1 - p);
    // A spring can carry p past 1, which turns a positive starting blur into a negative share;
    // svgNamed writes a filter only for a blur above 0.
    e.blur += n.appear->blur * (1 - p);
    e.scale *= n.appear->scale + (1 - n.appear->scale) * p;
    e.rotation += n.appear->rotation * (1 - p);
  }
  return e;
}

namespace {

// Picks one value of each light and dark pair, so later steps deal with plain RGB and an opacity.
// A fill or stroke the paint lacks stays unset, which is how the later steps know to leave it out.
DrawnPaint drawn(const Paint& paint, bool dark) {
  DrawnPaint d;
  if (paint.fill) {
    d.fill = paint.fill->resolved(dark);
    d.fillOpacity = paint.fill->opacity;
  }
  // The end colour counts only beside a fill, since gradient() reads both.
  if (paint.fill && paint.fillEnd) {
    d.fillEnd = paint.fillEnd->resolved(dark);
    d.fillEndOpacity = paint.fillEnd->opacity;
  }
  d.evenOdd = paint.evenOdd;
  if (paint.stroke) {
    d.stroke = paint.stroke->resolved(dark);
    d.strokeOpacity = paint.stroke->opacity;
  }
  d.lineWidth = paint.lineWidth;
  d.roundCaps = paint.roundCaps;
  d.dash = paint.dash;
  return d;
}

// A circle's arc from `from` degrees, `sweep` degrees clockwise, in cubic
// pieces of at most a quarter turn.
Path arcPath(Point centre, double radius, double from, double sweep) {
  constexpr double toRadians = 3.14159265358979323846 / 180;
  Path path;
  // Zero degrees is the circle's right-hand side, and as y grows downwards a growing angle turns
  // clockwise: around (0, 0) with radius 10, 0 gives (10, 0) and 90 gives (0, 10).
  auto at = [&](double degrees) {
    return Point{centre.x + radius * std::cos(degrees * toRadians), centre.y + radius * std::sin(degrees * toRadians)};
  };
  path.push_back({PathSegment::Kind::move, {}, {}, at(from)});
  // A sweep of 270 gives three pieces, 100 gives two of 50 degrees. The small subtraction keeps
  // rounding noise just above a multiple of 90 from adding a piece, and a sweep of 0 still gets
  // one, so the division below holds.
  int pieces = std::max(1, static_cast<int>(std::ceil(sweep / 90 - 1e-9)));
  double step = sweep / pieces;
  // How far the control points lie from the ends, along the tangent, for a cubic to follow the arc
  // closely: a quarter turn of radius 10 gives 4/3 * tan(22.5°) * 10, about 5.52.
  double k = 4.0 / 3 * std::tan(step * toRadians / 4) * radius;
  for (int i = 0; i < pieces; ++i) {
    double a = from + step * i, b = a + step;
    Point p0 = at(a), p1 = at(b);
    // c1 runs forward from the piece's start and c2 back from its end, both along the circle's
    // tangent, so neighbouring pieces join without a corner.
    Point c1{p0.x - k * std::sin(a * toRadians), p0.y + k * std::cos(a * toRadians)};
    Point c2{p1.x + k * std::sin(b * toRadians), p1.y - k * std::cos(b * toRadians)};
    path.push_back({PathSegment::Kind::cubic, c1, c2, p1});
  }
  return path;
}

// Walks the tree depth first and appends to `items`. Whatever is appended later is painted on top,
// so the order of calls below is the stacking order.
class Drawer {
 public:
  std::vector<DisplayItem> items;

  void draw(const Laid& laid) {
    const Node& n = *laid.node;
    Effects e = effectsOf(laid);
    // A plain node adds no group, which keeps the list short. The same flag decides the end item
    // below, so groups stay balanced.
    bool group = !n.identifier.empty() || n.label || n.hidden || n.clipped || e != Effects{};
    if (group) {
      DisplayItem g;
      g.id = n.identifier;
      g.label = n.label.value_or("");
      g.hidden = n.hidden;
      g.effects = e;
      g.pivot = {laid.frame.midX(), laid.frame.midY()};
      if (n.clipped) {
        g.clip = laid.frame;
        g.radius = n.clipRadius;
      }
      // The symbol's name rides on a group opened for one of the reasons above; being a symbol
      // doesn't open one.
      if (n.kind == Node::Kind::symbol) g.symbol = n.text;
      items.push_back(std::move(g));
    }
    level(laid, n.modifiers.size());
    if (group) items.push_back({.kind = DisplayItem::Kind::end});
  }

 private:
  // Draws the node with its first k modifiers, from the outermost inwards. With modifiers [A
  // behind, B in front] the order is A, content, B; with both behind it is B, A, content. `layers`
  // must have an entry for each modifier, as both are read at the same index.
  void level(const Laid& laid, std::size_t k) {
    if (k == 0) return content(laid);
    const Laid& layer = laid.layers[k - 1];
    // The node is tested first because std::get throws on a modifier that holds something other
    // than a Layer.
    bool behind = layer.node && std::get<Layer>(laid.node->modifiers[k - 1]).behind;
    if (layer.node && behind) draw(layer);
    level(laid, k - 1);
    if (layer.node && !behind) draw(layer);
  }

  void content(const Laid& laid) {
    const Node& n = *laid.node;
    const Rect& r = laid.content();
    bool dark = laid.env.dark;
    switch (n.kind) {
      case Node::Kind::stack:
      case Node::Kind::reader:
        for (const Laid& child : laid.children) draw(child);
        return;
      case Node::Kind::image:
        items.push_back({.kind = DisplayItem::Kind::image, .rect = r, .text = n.text});
        return;
      case Node::Kind::text: {
        double y = r.y;
        // Byte position in the node's text, carried from line to line by pieces(), so the lines
        // must be visited in order.
        std::size_t cursor = 0;
        for (std::size_t i = 0; i < laid.lines.size(); ++i) {
          const std::string& line = laid.lines[i];
          DisplayItem t{.kind = DisplayItem::Kind::text};
          t.text = line;
          double indent = laid.env.centredLines ? std::max(0.0, (r.width - laid.lineWidths[i]) / 2) : 0;
          // Text is placed by its baseline, so the ascent is added to the line's top.
          t.at = {r.x + indent, y + laid.ascent};
          t.font = laid.font;
          t.colour = laid.env.foreground.resolved(dark);
          t.colourOpacity = laid.env.foreground.opacity;
          if (!n.runs.empty()) t.pieces = pieces(n, line, cursor, laid.env);
          items.push_back(std::move(t));
          y += laid.lineHeight + laid.env.lineSpacing;
        }
        return;
      }
      case Node::Kind::shape:
        return shape(n.shape, n.paint, dark, r);
      case Node::Kind::symbol:
        return symbol(laid, r);
      case Node::Kind::spacer:
        return;
    }
  }

  // The stretches of a styled text's line, found from `cursor` in the text:
  // a line is the text's next characters, less the space or line break it
  // was broken at, or (cut short) their start and an ellipsis.
  static std::vector<TextPiece> pieces(const Node& n, const std::string& line, std::size_t& cursor,
                                       const Environment& env) {
    const std::string& all = n.text;
    static const std::string ellipsis = "\u2026";
    // compare() below throws for a position past the end of the string.
    cursor = std::min(cursor, all.size());
    std::size_t length = line.size();
    bool cut = all.compare(cursor, length, line) != 0;
    if (cut && !line.ends_with(ellipsis)) {
      cursor = all.size();  // cut in the middle: shown as one stretch
      return {{line}};
    }
    // Lengths are in bytes, so the ellipsis takes off its encoded size, not one character.
    if (cut) length -= ellipsis.size();
    std::vector<TextPiece> out;
    std::size_t start = 0;
    // Runs are taken to follow one another in the node's text, and each gives its overlap with the
    // line. For runs "Hello " and "world" broken into two lines, the first line takes bytes 0 to 5
    // of the first run; the cursor then skips the space to 6, and the second line takes 6 to 11 of
    // the second run.
    for (const TextRun& run : n.runs) {
      std::size_t end = start + run.text.size();
      std::size_t from = std::max(start, cursor), to = std::min(end, cursor + length);
      if (from < to) {
        TextPiece piece{all.substr(from, to - from), run.link, run.weight};
        // A run's own colour wins over the link colour; with neither, the piece carries no colour
        // and shows in that of the whole text.
        std::optional<Colour> colour = run.colour ? run.colour
                                       : run.link ? std::optional(env.linkColour)
                                                  : std::nullopt;
        if (colour) {
          piece.colour = colour->resolved(env.dark);
          piece.colourOpacity = colour->opacity;
        }
        out.push_back(std::move(piece));
      }
      start = end;
    }
    // The ellipsis is a piece of its own, without the link or weight of the run it cuts off.
    if (cut) out.push_back({ellipsis});
    cursor += length;
    // Steps over one character at most: a second space or line break belongs to the next line.
    if (cursor < all.size() && (all[cursor] == ' ' || all[cursor] == '\n')) ++cursor;
    return out;
  }

  void shape(const Shape& s, const Paint& given, bool dark, Rect r) {
    DrawnPaint paint = drawn(given, dark);
    if (s.form == Shape::Form::path) {
      // A path without a box height was drawn in a square box, so its width serves for both sides.
      items.push_back({.kind = DisplayItem::Kind::path,
                       .path = fitted(s.path, Size{s.box, s.boxHeight > 0 ? s.boxHeight : s.box}, r),
                       .paint = paint});
      return;
    }
    // Forms other than the two rectangles take half the shorter side, which rounds the ends fully.
    // An untrimmed circle therefore goes out as a square rect item: side 40, radius 20.
    double radius = s.form == Shape::Form::roundedRect ? s.radius
                    : s.form == Shape::Form::rectangle ? 0
                                                       : std::min(r.width, r.height) / 2;
    if (s.form == Shape::Form::circle) {
      double side = std::min(r.width, r.height);
      r = aligned({side, side}, r, {});
      if (s.trim < 1) {
        // A stroke inside the circle moves the arc in by half its width: side 40 and line width 4
        // give radius 18. A trim of 0.25 then sweeps 90 degrees from `turn`.
        double inset = given.strokeInside ? paint.lineWidth / 2 : 0;
        items.push_back({.kind = DisplayItem::Kind::path,
                         .path = arcPath({r.midX(), r.midY()}, std::max(0.0, side / 2 - inset), s.turn,
                                         std::max(0.0, s.trim) * 360),
                         .paint = paint});
        return;
      }
    }
    if (given.strokeInside && paint.stroke) {
      // The stroke's outer edge on the shape's edge.
      double half = paint.lineWidth / 2;
      // The fill goes out first and keeps the full shape; only the stroke's rectangle is moved in
      // below. Clearing paint.fill also keeps the later split from painting the fill again.
      if (paint.fill) {
        DrawnPaint fill = paint;
        fill.stroke.reset();
        items.push_back({.kind = DisplayItem::Kind::rect, .rect = r, .radius = radius, .paint = fill});
        paint.fill.reset();
      }
      // A 100 by 40 rectangle with radius 8 and line width 2 gets a stroke rectangle of 98 by 38
      // with radius 7. The lower bounds keep a line wider than the shape from giving negative
      // sizes.
      r = {r.x + half, r.y + half, std::max(0.0, r.width - 2 * half), std::max(0.0, r.height - 2 * half)};
      radius = std::max(0.0, radius - half);
    }
    // The fill goes first so that the stroke lies over it. fillEnd stays set on the stroke's item
    // but has no effect there, as the SVG code looks at it only beside a fill.
    if (paint.stroke && paint.fill) {
      DrawnPaint fill = paint;
      fill.stroke.reset();
      items.push_back({.kind = DisplayItem::Kind::rect, .rect = r, .radius = radius, .paint = fill});
      paint.fill.reset();
    }
    items.push_back({.kind = DisplayItem::Kind::rect, .rect = r, .radius = radius, .paint = paint});
  }

  void symbol(const Laid& laid, Rect r) {
    double side = std::min(r.width, r.height);
    Rect box = aligned({side, side}, r, {});
    std::uint32_t colour = laid.env.foreground.resolved(laid.env.dark);
    double opacity = laid.env.foreground.opacity;
    const SymbolOutline* outline = symbolOutline(laid.node->text);
    if (!outline) {
      // An unknown name: a box with the name in it, so the gap is seen.
      items.push_back({.kind = DisplayItem::Kind::rect,
                       .rect = box,
                       .radius = side / 8,
                       .paint = {.stroke = colour, .strokeOpacity = opacity, .lineWidth = 1}});
      DisplayItem t{.kind = DisplayItem::Kind::text};
      t.text = laid.node->text;
      // As large as lets the name fit across the box at about 0.6 em a character.
      double across = (side - 4) / (0.6 * static_cast<double>(std::max<std::size_t>(1, characters(t.text))));
      t.font = {.size = std::clamp(across, 2.0, side / 3)};
      t.at = {box.x + 2, box.midY() + t.font.size / 3};
      t.colour = colour;
      t.colourOpacity = opacity;
      items.push_back(std::move(t));
      return;
    }
    // The line width grows with the outline, so a symbol keeps its proportions at any size.
    double scale = side / symbolBox;
    // A symbol may have a filled part, a stroked part or both; the stroke is painted over the
    // fill. With the even-odd rule an inner contour cuts a hole whichever way it runs.
    if (!outline->fill.empty())
      items.push_back({.kind = DisplayItem::Kind::path,
                       .path = fitted(outline->fill, symbolBox, box),
                       .paint = {.fill = colour, .fillOpacity = opacity, .evenOdd = true}});
    if (!outline->stroke.empty())
      items.push_back(
          {.kind = DisplayItem::Kind::path,
           .path = fitted(outline->stroke, symbolBox, box),
           .paint = {.stroke = colour, .strokeOpacity = opacity, .lineWidth = symbolLine * scale, .roundCaps = true}});
  }
};

// Serves both element text and attribute values. Apostrophes can stay, as the attributes here are
// written in double quotes, and UTF-8 passes through whole, since bytes of longer characters never
// equal these ASCII ones.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Gives data such as "M0 0 L10.5 3 Z"; coordinates go through number() and so carry at most two
// decimals.
std::string pathData(const Path& path) {
  std::string d;
  auto point = [&](Point p) { d += number(p.x) + " " + number(p.y); };
  for (const PathSegment& s : path) {
    if (!d.empty()) d += ' ';
    switch (s.kind) {
      case PathSegment::Kind::move:
        d += 'M';
        point(s.to);
        break;
      case PathSegment::Kind::line:
        d += 'L';
        point(s.to);
        break;
      case PathSegment::Kind::cubic:
        d += 'C';
        point(s.c1);
        d += ' ';
        point(s.c2);
        d += ' ';
        point(s.to);
        break;
      case PathSegment::Kind::close:
        d += 'Z';
        break;
    }
  }
  return d;
}

std::string stop(double offset, std::uint32_t colour, double opacity) {
  return "<stop offset=\"" + number(offset) + "\" stop-color=\"" + hex(colour) + "\"" +
         (opacity != 1 ? " stop-opacity=\"" + number(opacity) + "\"" : std::string()) + "/>";
}

// A top-to-bottom fill's gradient, written before the item that uses it.
std::string gradient(const DrawnPaint& p, const std::string& name) {
  // Gradient coordinates count as shares of the painted shape's bounding box by default, so 0 to 1
  // spans it from top to bottom. Both colours are read unchecked: callers make sure they are set,
  // as fillOf does.
  return "<linearGradient id=\"" + name + "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">" + stop(0, *p.fill, p.fillOpacity) +
         stop(1, *p.fillEnd, p.fillEndOpacity) + "</linearGradient>\n";
}

// A missing fill is written as "none", because SVG would otherwise paint the shape black.
std::string paintAttributes(const DrawnPaint& p, const std::string& gradientName = {}) {
  std::string out = " fill=\"" +
                    (!gradientName.empty() ? "url(#" + gradientName + ")"
                     : p.fill              ? hex(*p.fill)
                                           : std::string("none")) +
                    "\"";
  // With a gradient, the opacity is already on its stops; writing it here too would apply it
  // twice.
  if (p.fill && !p.fillEnd && p.fillOpacity != 1) out += " fill-opacity=\"" + number(p.fillOpacity) + "\"";
  if (p.fill && p.evenOdd) out += " fill-rule=\"evenodd\"";
  if (p.stroke) {
    out += " stroke=\"" + hex(*p.stroke) + "\" stroke-width=\"" + number(p.lineWidth) + "\"";
    if (p.strokeOpacity != 1) out += " stroke-opacity=\"" + number(p.strokeOpacity) + "\"";
    if (p.roundCaps) out += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (!p.dash.empty()) {
      out += " stroke-dasharray=\"";
      for (std::size_t i = 0; i < p.dash.size(); ++i) out += (i ? " " : "") + number(p.dash[i]);
      out += "\"";
    }
  }
  return out;
}

const char* weightNumber(Weight w) {
  switch (w) {
    case Weight::regular:
      return "400";
    case Weight::medium:
      return "500";
    case Weight::semibold:
      return "600";
    case Weight::bold:
      return "700";
  }
  // Reached only by a value outside the enumerators.
  return "400";
}

// A styled line's stretches as spans, a linked one inside `<a href>`.
std::string spans(const std::vector<TextPiece>& pieces) {
  std::string out;
  for (const TextPiece& p : pieces) {
    std::string attributes;
    if (p.weight) attributes += std::string(" font-weight=\"") + weightNumber(*p.weight) + "\"";
    // A span without a colour or weight of its own inherits that of the surrounding text element.
    if (p.colour) {
      attributes += " fill=\"" + hex(*p.colour) + "\"";
      if (p.colourOpacity != 1) attributes += " fill-opacity=\"" + number(p.colourOpacity) + "\"";
    }
    if (p.link) attributes += " text-decoration=\"underline\"";
    std::string span = "<tspan" + attributes + ">" + escaped(p.text) + "</tspan>";
    out += p.link ? "<a href=\"" + escaped(*p.link) + "\">" + span + "</a>" : span;
  }
  return out;
}

}  // namespace

std::vector<DisplayItem> displayList(const Laid& root) {
  Drawer drawer;
  drawer.draw(root);
  // A member of a local isn't moved on return by itself, so without std::move the whole list would
  // be copied.
  return std::move(drawer.items);
}

std::string number(double value) {
  double rounded = std::round(value * 100) / 100;
  // Tiny negatives such as -0.001 round to -0, which compares equal to 0 and is replaced so that
  // "-0" is never written. Infinities and NaN become 0 as well, as they aren't numbers in SVG.
  if (rounded == 0 || !std::isfinite(rounded)) rounded = 0;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 2);
  std::string out(buffer, error == std::errc() ? end : buffer);
  // 12.50 becomes "12.5" and 100.00 becomes "100": zeros are dropped back to the dot and then the
  // dot itself, so zeros of the whole part stay.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

namespace {

// The document with its clips, gradients and filters named after `prefix`.
std::string svgNamed(const std::vector<DisplayItem>& items, Size size, std::optional<std::uint32_t> background,
                     std::string_view prefix) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(size.width) + "\" height=\"" +
                    number(size.height) + "\" viewBox=\"0 0 " + number(size.width) + " " + number(size.height) +
                    "\">\n";
  if (background)
    out += "<rect width=\"" + number(size.width) + "\" height=\"" + number(size.height) + "\" fill=\"" +
           hex(*background) + "\"/>\n";
  // Counted afresh on each call, so the same items get the same names and the two passes in svg()
  // differ only in the prefix.
  int filters = 0, clips = 0, gradients = 0;
  // The fill of an item: a gradient written ahead of it when it has one.
  auto fillOf = [&](const DrawnPaint& paint) {
    // This appends to `out` at once, so it must be called before the item's own tag is begun. An
    // empty name tells paintAttributes to use the plain fill.
    if (!paint.fill || !paint.fillEnd) return std::string();
    std::string name = std::string(prefix) + "gradient" + std::to_string(++gradients);
    out += gradient(paint, name);
    return name;
  };
  for (const DisplayItem& item : items) {
    switch (item.kind) {
      case DisplayItem::Kind::group: {
        std::string attributes;
        if (!item.id.empty()) attributes += " id=\"" + escaped(item.id) + "\"";
        if (!item.label.empty()) attributes += " aria-label=\"" + escaped(item.label) + "\"";
        if (item.hidden) attributes += " aria-hidden=\"true\"";
        if (!item.symbol.empty()) attributes += " data-symbol=\"" + escaped(item.symbol) + "\"";
        const Effects& e = item.effects;
        if (e.opacity != 1) attributes += " opacity=\"" + number(e.opacity) + "\"";
        // SVG applies a transform list from right to left: a point is rotated first, then scaled,
        // and moved by the offset last. An offset of 5 thus stays 5 under a scale of 2.
        std::string transform;
        if (e.offset != Point{}) transform += "translate(" + number(e.offset.x) + " " + number(e.offset.y) + ")";
        if (e.scale != 1) {
          // About the centre: move the centre to the origin, scale, move back.
          transform += (transform.empty() ? "" : " ") + std::string("translate(") + number(item.pivot.x) + " " +
                       number(item.pivot.y) + ") scale(" + number(e.scale) + ") translate(" + number(-item.pivot.x) +
                       " " + number(-item.pivot.y) + ")";
        }
        if (e.rotation != 0)
          transform += (transform.empty() ? "" : " ") + std::string("rotate(") + number(e.rotation) + " " +
                       number(item.pivot.x) + " " + number(item.pivot.y) + ")";
        if (!transform.empty()) attributes += " transform=\"" + transform + "\"";
        // The clip's rectangle is read in the group's own coordinates, so it moves, scales and
        // turns with the group. It is written here, before the <g> tag whose attributes name it.
        if (item.clip) {
          const Rect& c = *item.clip;
          std::string name = std::string(prefix) + "clip" + std::to_string(++clips);
          out += "<clipPath id=\"" + name + "\"><rect x=\"" + number(c.x) + "\" y=\"" + number(c.y) + "\" width=\"" +
                 number(c.width) + "\" height=\"" + number(c.height) + "\"" +
                 (item.radius > 0 ? " rx=\"" + number(item.radius) + "\"" : std::string()) + "/></clipPath>\n";
          attributes += " clip-path=\"url(#" + name + ")\"";
        }
        // SVG filters an element before clipping it, so a blur that spreads past the clip is cut
        // off there.
        if (e.blur > 0) {
          std::string name = std::string(prefix) + "blur" + std::to_string(++filters);
          out += "<filter id=\"" + name + "\"><feGaussianBlur stdDeviation=\"" + number(e.blur / 2) + "\"/></filter>\n";
          attributes += " filter=\"url(#" + name + ")\"";
        }
        out += "<g" + attributes + ">\n";
        break;
      }
      // Relies on the list pairing each group with one end; nothing here checks it.
      case DisplayItem::Kind::end:
        out += "</g>\n";
        break;
      case DisplayItem::Kind::rect: {
        const Rect& r = item.rect;
        // Done before the tag is begun, since a gradient would otherwise land inside it.
        std::string fill = fillOf(item.paint);
        out += "<rect x=\"" + number(r.x) + "\" y=\"" + number(r.y) + "\" width=\"" + number(r.width) + "\" height=\"" +
               number(r.height) + "\"";
        if (item.radius > 0) out += " rx=\"" + number(item.radius) + "\"";
        out += paintAttributes(item.paint, fill) + "/>\n";
        break;
      }
      case DisplayItem::Kind::path: {
        std::string fill = fillOf(item.paint);
        out += "<path d=\"" + pathData(item.path) + "\"" + paintAttributes(item.paint, fill) + "/>\n";
        break;
      }
      case DisplayItem::Kind::text: {
        const Font& f = item.font;
        out += "<text x=\"" + number(item.at.x) + "\" y=\"" + number(item.at.y) + "\" font-family=\"" +
               (f.design == Design::monospaced ? "DejaVu Sans Mono" : "DejaVu Sans") + "\" font-size=\"" +
               number(f.size) + "\" font-weight=\"" + weightNumber(f.weight) + "\"";
        if (f.tracking != 0) out += " letter-spacing=\"" + number(f.tracking) + "\"";
        out += " fill=\"" + hex(item.colour) + "\"";
        if (item.colourOpacity != 1) out += " fill-opacity=\"" + number(item.colourOpacity) + "\"";
        // Preserving space keeps repeated and leading spaces, which SVG would collapse by default.
        // Plain lines have no pieces and are written straight.
        out +=
            " xml:space=\"preserve\">" + (item.pieces.empty() ? escaped(item.text) : spans(item.pieces)) + "</text>\n";
        break;
      }
      case DisplayItem::Kind::image: {
        const Rect& r = item.rect;
        // The image is stretched to its rectangle exactly, without keeping its own proportions.
        out += "<image x=\"" + number(r.x) + "\" y=\"" + number(r.y) + "\" width=\"" + number(r.width) +
               "\" height=\"" + number(r.height) + "\" preserveAspectRatio=\"none\" href=\"" + escaped(item.text) +
               "\"/>\n";
        break;
      }
    }
  }
  return out + "</svg>\n";
}

// 64-bit FNV-1a.
std::uint64_t fingerprint(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325;
  // Reading bytes as unsigned keeps those from 0x80 up from being sign-extended into the hash; the
  // product wraps at 64 bits, which is well defined for unsigned numbers.
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3;
  return hash;
}

}  // namespace

// Pictures that share a page share one space of ids: each picture's are
// named after what it draws, so two pictures' names meet only when the
// pictures are the same.
std::string svg(const std::vector<DisplayItem>& items, Size size, std::optional<std::uint32_t> background) {
  // The first pass uses no prefix, so the hash depends on the items, size and background alone,
  // and the same picture gets the same names each time. The second pass writes names such as "v",
  // 16 hex digits and "-clip1"; identifiers taken from nodes are written without the prefix.
  std::string plain = svgNamed(items, size, background, "");
  return svgNamed(items, size, background, fmt::format("v{:016x}-", fingerprint(plain)));
}

}  // namespace VornShared::views
