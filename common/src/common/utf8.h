// UTF-8 checks and the lossy conversion used wherever outside bytes
// (environment values, other programs' output) become text.
#pragma once

#include <string>
#include <string_view>

namespace utf8 {

bool valid(std::string_view bytes);

// `bytes` with each maximal invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// `text` without the Unicode white space at both ends.
std::string_view trim(std::string_view text);

}  // namespace utf8
