// The display list of a placed tree, in drawing order, and its SVG. Colours
// are resolved for the tree's appearance; a node with an identifier, a
// label, hidden from accessibility or with a visible effect opens a group
// that carries them (`id`, `aria-label`, `aria-hidden`). Numbers are
// written in the C locale with at most two decimals, whatever the
// process's locale.
#pragma once

#include "vornshared/views/layout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared::views {

// What motion does to a node at the environment's time: its own effects and
// an appearance still under way (none when motion is off).
struct Effects {
  double opacity = 1;
  Point offset;
  double scale = 1;
  double blur = 0;
  double rotation = 0;  // degrees clockwise
  bool operator==(const Effects&) const = default;
};
Effects effectsOf(const Laid& laid);

struct DrawnPaint {
  std::optional<std::uint32_t> fill;
  double fillOpacity = 1;
  std::optional<std::uint32_t> fillEnd;  // a fill from top to bottom
  double fillEndOpacity = 1;
  bool evenOdd = false;
  std::optional<std::uint32_t> stroke;
  double strokeOpacity = 1;
  double lineWidth = 0;
  bool roundCaps = false;
  std::vector<double> dash;
  bool operator==(const DrawnPaint&) const = default;
};

// A stretch of a drawn text line with its own attributes.
struct TextPiece {
  std::string text;
  std::optional<std::string> link;
  std::optional<Weight> weight;
  std::optional<std::uint32_t> colour;
  double colourOpacity = 1;
};

struct DisplayItem {
  enum class Kind { group, end, rect, path, text, image } kind = Kind::group;
  // group
  std::string id, label, symbol;
  bool hidden = false;
  Effects effects;
  Point pivot;
  std::optional<Rect> clip;  // with `radius`
  // image: `rect`, and `text` its address
  // rect (a rounded rectangle) and path
  Rect rect;
  double radius = 0;
  Path path;
  DrawnPaint paint;
  // text: one line, from its baseline's start
  std::string text;
  Point at;
  Font font;
  std::uint32_t colour = 0;
  double colourOpacity = 1;
  std::vector<TextPiece> pieces;  // a styled line's stretches (none: `text` alone)
};

std::vector<DisplayItem> displayList(const Laid& root);

// The items as an SVG document of `size`, on `background` when given.
std::string svg(const std::vector<DisplayItem>& items, Size size, std::optional<std::uint32_t> background);

// A number as the SVG carries it: rounded to two decimals, no trailing zeros.
std::string number(double value);

}  // namespace VornShared::views
