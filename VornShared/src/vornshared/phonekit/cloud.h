// The small capsule that says an agent's work is on the person's cloud
// machine, with the project's name when known; the moved form says the
// work has just gone there. One accessibility element, "cloud-mark".
// A present but empty project counts as absent everywhere.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <optional>
#include <string>

namespace VornShared {

struct CloudMark {
  enum class Size { row, header };
  std::optional<std::string> project;
  Size size = Size::row;
  bool moved = false;

  views::Node body() const;
  // What the plain mark says: "On Di duver" or "On Di duver, <project>".
  static std::string spoken(const std::optional<std::string>& project);
  std::string label() const;
};

}  // namespace VornShared
