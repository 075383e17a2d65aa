/*
 * Chooses a socket's path; a given path is returned as it stands, before the private folder is
 * looked up, so a refused folder matters only to the fallback.
 */
#include "common/socket_path.h"

#include "common/private_dir.h"
#include "common/profile.h"
#include "base/utf8/utf8.h"

namespace socket_path {

std::expected<std::string, std::string> in_private_dir(std::string_view given, std::string_view name,
                                                       const env::Env& env) {
  if (!given.empty()) return std::string(given);
  auto folder = private_dir::path(env);
  if (!folder) return std::unexpected(folder.error());
  return *folder + "/" + std::string(name) + ".sock";
}

std::expected<std::string, std::string> app(const env::Env& env) {
  auto given = env.get("VORN_SOCKET");
  // Unset becomes empty, so it takes the fallback too. The converted text is a temporary that
  // lives until the call returns.
  return in_private_dir(given ? utf8::lossy(*given) : "", "wendle" + profile::suffix(env), env);
}

}  // namespace socket_path
