// The numbers and colours the app executable draws the notch island with,
// the colour arithmetic that keeps its text readable, and the lip watch:
// from pointer positions near the notch, when the closed lip grows, shrinks
// back or opens the island. Values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace VornKit {

namespace IslandLayout {

inline constexpr double maxWidth = 600;
inline constexpr double maxHeightShare = 0.7;  // of the screen's height
inline constexpr double belowNotch = 12;
inline constexpr double side = 20;
inline constexpr double section = 16;
inline constexpr double between = 8;
inline constexpr int questionLines = 4;
inline constexpr double wing = 160;

// Two columns for at most four choices of one line each, else one.
constexpr int columns(std::int64_t options, bool anyWraps) { return options <= 4 && !anyWraps ? 2 : 1; }

}  // namespace IslandLayout

struct RGB {
  double r = 0, g = 0, b = 0;

  constexpr RGB() = default;
  constexpr RGB(double r, double g, double b) : r(r), g(g), b(b) {}
  // 0xRRGGBB; the top byte is ignored.
  constexpr explicit RGB(std::uint32_t hex)
      : r(((hex >> 16) & 0xff) / 255.0), g(((hex >> 8) & 0xff) / 255.0), b((hex & 0xff) / 255.0) {}
  // A grey of this level; white at 1.
  static constexpr RGB white(double level = 1) { return {level, level, level}; }
  static constexpr RGB black() { return {0, 0, 0}; }

  // This colour laid over `base` with opacity `alpha`.
  RGB over(const RGB& base, double alpha) const;
  // WCAG 2's relative luminance.
  double luminance() const;
  // WCAG 2's contrast ratio, 1 to 21.
  double contrast(const RGB& with) const;
  bool operator==(const RGB&) const = default;
};

namespace IslandPalette {

inline constexpr double card = 0.075;
inline constexpr double cardHover = 0.13;
inline constexpr double secondaryText = 0.58;
inline constexpr double hint = 0.38;
inline constexpr double checkboxOutline = 0.4;
inline constexpr RGB amber{0xF2B544u};
inline constexpr RGB working{0x0A84FFu};
inline constexpr RGB finished{0x30D158u};

}  // namespace IslandPalette

class LipWatch {
 public:
  static constexpr double dwell = 0.15;     // seconds of rest before the lip grows
  static constexpr double linger = 0.3;     // seconds outside before it shrinks
  static constexpr double hoverOpen = 0.4;  // seconds of rest before the island opens
  static constexpr double speed = 300;      // points per second; faster isn't resting

  struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    // The edges' own points count as inside from the origin side only, as drawing rectangles do.
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  };
  struct Sample {
    double time = 0;
    Point at;
  };
  enum class Change { grow, shrink, open };

  // `time` in seconds on one steady clock; `zone` the lip's sensitive rectangle.
  std::optional<Change> look(Point at, double time, bool buttonHeld, const Rect& zone);
  void reset();

  bool hoverOpens = false;
  bool showing() const { return showing_; }
  const std::vector<Sample>& samples() const { return samples_; }

 private:
  double pointerSpeed(double time) const;

  bool showing_ = false;
  std::vector<Sample> samples_;  // oldest first, none older than a quarter second
  std::optional<double> restingSince_;
  std::optional<double> leftAt_;
  bool opened_ = false;
};

}  // namespace VornKit
