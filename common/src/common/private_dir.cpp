#include "common/private_dir.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace private_dir {
namespace {

// What keeps `dir` from being a private folder: a real directory (not a
// link), owned by us, reachable by nobody else; none when it is one.
std::optional<std::string> not_private(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return fmt::format("it can't be read ({})", std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return std::string("it is a link");
  if (!S_ISDIR(st.st_mode)) return std::string("it is not a folder");
  if (st.st_uid != geteuid()) return std::string("it belongs to another user");
  if ((st.st_mode & 0777) != 0700) return fmt::format("others can reach it (mode {:04o})", st.st_mode & 07777);
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> path(const env::Env& env) {
  auto runtime = env.value("XDG_RUNTIME_DIR");
  if (runtime && !not_private(*runtime)) return *runtime;

  return checked(fmt::format("/tmp/wendle-{}", geteuid()));
}

std::expected<std::string, std::string> checked(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) == 0)
    chmod(dir.c_str(), 0700);  // whatever the umask left
  else if (errno != EEXIST)
    return std::unexpected(fmt::format("Vorn can't create {} for its sockets: {}.", dir, std::strerror(errno)));
  if (auto wrong = not_private(dir))
    return std::unexpected(fmt::format("Vorn won't use {} for its sockets: {}.", dir, *wrong));
  return dir;
}

}  // namespace private_dir
