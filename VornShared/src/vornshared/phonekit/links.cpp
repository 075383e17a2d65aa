/*
 * Judges an address by its scheme alone and applies that one test in two places: when styled text
 * is prepared, and when a link is opened.
 */
#include "vornshared/phonekit/links.h"

#include <cctype>

namespace VornShared {

using namespace views;

namespace {

// The scheme of an address (letters, then letters, digits, "+", "-" or ".",
// before a ":"), lower-cased; empty when it has none.
std::string schemeOf(std::string_view address) {
  std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    // An address such as "page/a:b" has a colon but no scheme, since "/" doesn't fit. A leading
    // space or digit fails as well, so those addresses count as having none and are refused.
    bool fits = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!fits) return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

}  // namespace

bool AgentLinks::allowed(std::string_view address) {
  std::string scheme = schemeOf(address);
  return scheme == "http" || scheme == "https";
}

StyledText AgentLinks::webOnly(const StyledText& text) {
  StyledText copy = text;
  for (TextRun& run : copy)
    if (run.link && !allowed(*run.link)) run.link.reset();
  return copy;
}

// The action is a static built on first use, so the reference stays valid after the call.
const OpenLink& AgentLinks::open() {
  static const OpenLink action = [](const std::string& address) {
    return allowed(address) ? LinkResult::systemAction : LinkResult::discarded;
  };
  return action;
}

Node agentLinks(Node content) {
  content.environment.openLink = AgentLinks::open();
  return content;
}

}  // namespace VornShared
