#include "common/private_dir.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace private_dir {
namespace {

// A real directory (not a link), owned by us, reachable by nobody else.
bool is_private(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

}  // namespace

std::expected<std::string, std::string> path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && is_private(runtime)) return std::string(runtime);

  std::string dir = fmt::format("/tmp/wendle-{}", geteuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("can't create {}: {}", dir, std::strerror(errno)));
  if (!is_private(dir)) return std::unexpected(fmt::format("{} isn't a private folder of this user", dir));
  return dir;
}

}  // namespace private_dir
