// Styled text and links. A styled text is a list of runs, stretches of
// characters with the same attributes; a run may carry a link to an
// address. What activating a link does is the environment's open-link
// action: it handles the address itself, discards it, or lets the system
// open it. The system's opener hands the address to xdg-open as one
// argument (never through a shell).
//
//   StyledText said = {{"See "}, {"the docs", "https://example.org"}};
//   Node line = styledText(said);
#pragma once

#include "vornshared/views/colour.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VornShared::views {

enum class Weight { regular, medium, semibold, bold };

struct TextRun {
  std::string text;
  std::optional<std::string> link;  // an address
  std::optional<Weight> weight;
  std::optional<Colour> colour;
  bool operator==(const TextRun&) const = default;
};

using StyledText = std::vector<TextRun>;

// The runs' characters, joined.
std::string plainText(const StyledText& runs);

enum class LinkResult { handled, discarded, systemAction };
using OpenLink = std::function<LinkResult(const std::string& address)>;

using SystemOpener = std::function<void(const std::string& address)>;
// Opens the address with the system's opener.
void openWithSystem(const std::string& address);

}  // namespace VornShared::views
