/*
 * Works out where panex keeps its files from environment variables, and creates folders on
 * request. The path functions only join strings and never touch the disk, so a returned path need
 * not exist yet. They build on one another: the socket path extends the session folder, which
 * extends the panex folder, and an error in a lower step is handed up unchanged.
 */
#include "paths.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace panex::paths {
namespace {

std::expected<std::string, Error> panex_dir(const env::Env& env) {
  if (auto xdg = env.value("XDG_CONFIG_HOME")) return *xdg + "/panex";
  if (auto home = env.value("HOME")) return *home + "/.config/panex";
  return std::unexpected(Error{"no_home", "Neither XDG_CONFIG_HOME nor HOME is set, so panex has no folder."});
}

}  // namespace

bool valid_session(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::expected<std::string, Error> session_dir(const std::optional<std::string>& session, const env::Env& env) {
  auto dir = panex_dir(env);
  // Without a session the panex folder itself is the session folder, so the unnamed session's
  // socket lies beside sessions/, not in it.
  if (!dir || !session) return dir;
  if (!valid_session(*session))
    return std::unexpected(Error{"invalid_session", fmt::format("\"{}\" isn't a usable session name.", *session)});
  return *dir + "/sessions/" + *session;
}

std::expected<std::string, Error> socket_path(const std::optional<std::string>& session, const env::Env& env) {
  auto dir = session_dir(session, env);
  if (!dir) return dir;
  return *dir + "/panex.sock";
}

std::expected<ConfigPath, Error> config_path() {
  const env::Env& env = env::process();
  if (auto path = env.value("PANEX_CONFIG_PATH")) return ConfigPath{*path, true};
  auto dir = panex_dir(env);
  if (!dir) return std::unexpected(dir.error());
  return ConfigPath{*dir + "/config.toml", false};
}

std::expected<void, Error> make_dirs(const std::string& dir) {
  // Cuts the path before each slash and at its end: "/a/b" makes "/a" and then "/a/b". Starting at
  // 1 skips a leading slash, which would otherwise give an empty name.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(Error{"io", fmt::format("Can't create {}: {}", part, std::strerror(errno))});
  }
  return {};
}

}  // namespace panex::paths
