/*
 * Finds a path's last name by dropping trailing slashes, then searching backwards for the slash
 * before it.
 */
#include "base/paths/paths.h"

namespace paths {

std::optional<std::string_view> last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace paths
