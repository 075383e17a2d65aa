// The five known agents' logos: the table of each logo's proportions, the
// clear space it needs, the grid its width snaps to and its smallest width,
// with the names the credit gives; and the view that draws a kind's logo in
// a square box, or the caller's fallback when the kind has none.
//
// The images are resources of the library, `<asset>.svg` or `<asset>.png`
// (and `<asset>-dark.*` for a dark-appearance form) in its resource folder,
// "VornShared.resources" in the main bundle's folder. Which are present is
// looked up once, on first use, and stands; `useResources` points the
// library at another folder and looks again (tests, the gallery).
#pragma once

#include "vornshared/views/node.h"

#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

enum class ColourScheme { light, dark };

struct AgentLogo {
  std::string asset;
  double aspect = 1;  // width ÷ height
  double clear = 0;   // clear space on each side, a share of the width
  std::optional<double> step;
  double minimum = 8;
  std::string tool;
  std::string maker;

  bool operator==(const AgentLogo&) const = default;

  // The available logo of a kind (trimmed, lower-cased, "claude-code" and
  // "claude_code" read as "claude"), or none.
  static std::optional<AgentLogo> of(std::optional<std::string_view> kind);
  // "The agents' logos are their makers' trademarks (…)…", or none when no
  // logo is available.
  static std::optional<std::string> credit();
  // The mark's size in a box of side `box` with `around` of extra room on
  // every side.
  views::Size mark(double box, double around) const;

  static void useResources(const std::string& folder);
};

struct AgentLogoView {
  std::optional<std::string> kind;
  double box = 24;
  double around = 0;
  std::optional<ColourScheme> scheme;   // none: the screen's
  std::optional<views::Node> fallback;  // none: nothing, taking no room
  views::Node body() const;
};

}  // namespace VornShared
