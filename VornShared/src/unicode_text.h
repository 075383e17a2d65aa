// Text as the person reads it: user-perceived characters (grapheme
// clusters) compared up to canonical equivalence, and UTF-8 made safe to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// The text in NFC, cut into its user-perceived characters: two texts are
// canonically equivalent exactly when their character lists are equal.
std::vector<std::string> characters(std::string_view utf8);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);

}  // namespace VornShared
