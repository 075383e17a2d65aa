// Terminal control codes removed from a pane's text, for readers that want
// only what the person sees.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The text without carriage returns and escape sequences: ESC "[" up to
// and including the next ASCII letter goes; a lone ESC goes by itself.
std::string strip_ansi(std::string_view text);

}  // namespace text
