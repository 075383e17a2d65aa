// The longest line any of the project's line readers takes from a socket
// (the app's requests, the service's replies, the pane server's replies):
// a longer one is refused instead of buffered on.
#pragma once

#include <cstddef>

namespace line_limit {

inline constexpr std::size_t kMaxLine = std::size_t{16} << 20;

}  // namespace line_limit
