// A status mark with a rolling line: the row of a list of agents or runs
// (mark, title with the agent's logo, a second line that rolls and may be
// led by a cloud mark, the caller's trailing view, a chevron when it
// opens further; its whole rectangle is its tap area), and the phone pill
// (mark, line and an optional clock in a capsule).
#pragma once

#include "vornshared/phonekit/cloud.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/status.h"

#include <optional>
#include <string>

namespace VornShared {

struct RunRow {
  std::string title;
  std::optional<std::string> line;  // absent or empty: no text on the second line
  views::Colour lineColour = PhoneColour::secondary;
  bool mono = false;
  StatusMark::State mark;
  bool opens = false;
  std::optional<std::string> kind;
  std::optional<CloudMark> cloud;
  std::optional<views::Node> trailing;
  views::Node body() const;
};

struct PhonePill {
  std::string line;
  std::optional<std::string> clock;
  StatusMark::State state;
  views::Node body() const;
};

}  // namespace VornShared
