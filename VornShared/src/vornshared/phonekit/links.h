// Links in text that comes from agents: only web addresses stay live. A
// styled text loses every other link (its words stay), and the open-link
// action installed by `agentLinks` lets the system open web addresses and
// discards the rest, whatever text the link came in.
#pragma once

#include "vornshared/views/node.h"

#include <string_view>

namespace VornShared {

struct AgentLinks {
  // True for an address whose scheme, lower-cased, is "http" or "https".
  static bool allowed(std::string_view address);
  static views::StyledText webOnly(const views::StyledText& text);
  static const views::OpenLink& open();
};

views::Node agentLinks(views::Node content);

}  // namespace VornShared
