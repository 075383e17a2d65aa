// Text as the person reads it: user-perceived characters (grapheme
// clusters) compared up to canonical equivalence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// The text in NFC, cut into its user-perceived characters: two texts are
// canonically equivalent exactly when their character lists are equal.
std::vector<std::string> characters(std::string_view utf8);

// The text's user-perceived characters as they stand (not normalised), so
// that joining them gives the text back; bytes that aren't UTF-8 become U+FFFD.
std::vector<std::string> graphemes(std::string_view utf8);

}  // namespace VornShared
