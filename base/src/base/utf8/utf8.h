// UTF-8 checks and the lossy conversion used wherever outside bytes
// (environment values, other programs' output) become text.
#pragma once

#include <string>
#include <string_view>

namespace utf8 {

bool valid(std::string_view bytes);

// `bytes` with each maximal invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Appends the UTF-8 bytes of one Unicode scalar value.
void append(std::string& out, char32_t c);

// `text` without the Unicode white space at both ends.
std::string_view trim(std::string_view text);

// `text` without control characters (C0 but tab and line feed, DEL, C1):
// what an agent draws must not reach the person's terminal as codes.
std::string without_controls(std::string_view text);

}  // namespace utf8
