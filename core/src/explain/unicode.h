// Full Unicode case mapping for the explanation texts (ICU, root locale).
#pragma once

#include <string>
#include <string_view>

namespace explain {

// The text in lower case; broken UTF-8 bytes become U+FFFD.
std::string lower(std::string_view text);

}  // namespace explain
