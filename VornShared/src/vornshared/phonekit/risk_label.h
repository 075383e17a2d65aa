// How risky the action behind a question is: a chip with the level in
// words, the reason, and, for a command, a control that reveals it under
// the row. Two looks: the phone's (`phoneStyled`) and white on dark. The
// reveal animates unless the system's reduce-motion setting is on.
#pragma once

#include "vornshared/models/risk.h"
#include "vornshared/phonekit/palette.h"

#include <memory>
#include <optional>
#include <string>

namespace VornShared {

struct RiskLabel {
  std::optional<Risk> risk;            // absent: nothing is drawn
  std::optional<std::string> command;  // absent or empty: no control
  // Whether the command is revealed; kept by the screen across builds.
  std::shared_ptr<bool> showing = std::make_shared<bool>(false);

  static views::Colour colour(Risk::Level level);
  static views::Colour phoneColour(Risk::Level level);

  // "Hide command", "Show command" or "Show all %lld lines".
  std::string controlTitle() const;
  views::Node body() const;
};

}  // namespace VornShared
