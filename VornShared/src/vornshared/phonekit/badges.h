// Who an agent is and how long ago something happened: the needs-you mark
// as a pulsing dot or a chip with words, the Face ID footnote, and short
// texts for elapsed times. The agent's round icon is `AgentIcon`
// (kinds.h).
#pragma once

#include "vornshared/phonekit/kinds.h"
#include "vornshared/views/node.h"

#include <cstdint>
#include <string>

namespace VornShared {

struct NeedsYouBadge {
  bool iconOnly = false;
  views::Node body() const;
};

struct FaceIDFootnote {
  views::Node body() const;
};

struct PhoneTime {
  // "now" up to 59 s (negative values included), else one abbreviated
  // unit among days, hours and minutes in the current locale ("5m").
  static std::string ago(std::int64_t seconds);
  // "m:ss" up to 3,599 s (negative values as 0), else as `ago`.
  static std::string clock(std::int64_t seconds);
};

}  // namespace VornShared
