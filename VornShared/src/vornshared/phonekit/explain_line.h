// The plain-words explanation of what an agent is about to do: what the
// action does and, when given, why it matters, in French or English by the
// person's languages. In the phone look (`phoneStyled`) the two lines sit
// in a tinted panel with a sparkle; otherwise they are white.
#pragma once

#include "vornshared/models/risk.h"
#include "vornshared/phonekit/palette.h"

#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct ExplainLine {
  std::optional<Explanation> explain;  // absent: nothing is drawn
  std::vector<std::string> preferred;  // language codes, first choice first
  views::Node body() const;
};

}  // namespace VornShared
