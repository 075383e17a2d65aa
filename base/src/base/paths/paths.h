// Path text as both sides show it: pure functions on "/"-separated text,
// no file system calls.
#pragma once

#include <optional>
#include <string_view>

namespace paths {

// The last "/"-separated component that isn't empty: "/a/b/" gives "b";
// none for "", "/" or "//". A view into `path`.
std::optional<std::string_view> last_component(std::string_view path);

}  // namespace paths
