// A view colour: a light and a dark sRGB value, chosen each time it is drawn
// by the appearance of the environment, and an opacity.
#pragma once

#include <cstdint>
#include <string>

namespace VornShared::views {

struct Colour {
  std::uint32_t light = 0;  // 0xRRGGBB
  std::uint32_t dark = 0;
  double opacity = 1;

  static constexpr Colour fixed(std::uint32_t rgb) { return {rgb, rgb, 1}; }
  static constexpr Colour pair(std::uint32_t light, std::uint32_t dark) { return {light, dark, 1}; }
  constexpr Colour withOpacity(double o) const { return {light, dark, opacity * o}; }
  constexpr std::uint32_t resolved(bool darkAppearance) const { return darkAppearance ? dark : light; }
  bool operator==(const Colour&) const = default;
};

inline constexpr Colour white = Colour::fixed(0xFFFFFF);
inline constexpr Colour black = Colour::fixed(0x000000);

// "#RRGGBB", capitals.
std::string hex(std::uint32_t rgb);

}  // namespace VornShared::views
