// Small text helpers of the app's own features: Unicode white space at the
// ends of a text, a text cut to a number of user-perceived characters, and
// a path's last component as the person reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VornKit::PlainText {

// Without the white space and line breaks (Unicode White_Space) at both ends.
std::string trimmed(std::string_view text);
// The first `most` user-perceived characters of the text.
std::string prefix(std::string_view text, std::size_t most);
// The last non-empty "/"-separated component: "/a/b/" gives "b"; the root
// stays "/" and an empty path empty.
std::string lastPathComponent(std::string_view path);

}  // namespace VornKit::PlainText
