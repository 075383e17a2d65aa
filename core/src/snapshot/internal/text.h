// Text helpers of the snapshot module: Unicode characters of outside text,
// white space, and cutting a text for display.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot::internal {

// The Unicode scalar values of UTF-8 text; each invalid byte is U+FFFD.
std::vector<char32_t> characters(std::string_view text);
// The Unicode White_Space property.
bool white(char32_t c);
// The text of valid UTF-8 when it has at most `most` characters, else its
// first `keep` characters and "…".
std::string cut(std::string_view text, std::size_t most, std::size_t keep);

}  // namespace snapshot::internal
