// Text helpers of the snapshot module over the base text steps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot::internal {

// The Unicode scalar values of the text; each broken byte is U+FFFD.
std::vector<char32_t> characters(std::string_view text);
// The text when it has at most `most` characters, else its first `keep`
// characters and "…".
std::string cut(std::string_view text, std::size_t most, std::size_t keep);

}  // namespace snapshot::internal
