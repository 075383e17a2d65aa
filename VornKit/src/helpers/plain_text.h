// Small text helpers of the app's own features: Unicode white space at the
// ends of a text, and a text cut to a number of user-perceived characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VornKit::PlainText {

// Without the white space and line breaks (Unicode White_Space) at both ends.
std::string trimmed(std::string_view text);
// The first `most` user-perceived characters of the text.
std::string prefix(std::string_view text, std::size_t most);

}  // namespace VornKit::PlainText
