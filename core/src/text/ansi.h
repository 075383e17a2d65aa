// Terminal control codes removed from a pane's text, for readers that want
// only what the person sees.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The text without carriage returns and escape sequences: ESC "[" up to
// and including the next ASCII letter goes; a lone ESC goes by itself.
std::string strip_ansi(std::string_view text);

// The text without control characters, for texts from outside that are
// shown: escape sequences (CSI, OSC and the other string commands, up to
// their end), C1 controls (U+0080 to U+009F; after U+009B its CSI's
// parameters too), DEL and every C0 control but line feed and tab.
std::string without_controls(std::string_view text);

}  // namespace text
