#include "common/socket_path.h"

#include <cstdlib>

#include "common/private_dir.h"
#include "common/profile.h"
#include "common/utf8.h"

namespace socket_path {

std::expected<std::string, std::string> in_private_dir(std::string_view given, std::string_view name) {
  if (!given.empty()) return std::string(given);
  auto folder = private_dir::path();
  if (!folder) return std::unexpected(folder.error());
  return *folder + "/" + std::string(name) + ".sock";
}

std::expected<std::string, std::string> app() {
  const char* given = std::getenv("VORN_SOCKET");
  return in_private_dir(given ? utf8::lossy(given) : "", "wendle" + profile::suffix());
}

}  // namespace socket_path
