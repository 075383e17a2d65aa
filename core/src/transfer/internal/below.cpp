/*
 * Walks a relative path down from an open folder, holding one intermediate folder open at a time.
 */
#include "transfer/internal/below.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace transfer::internal {

process::Fd open_folder(const std::filesystem::path& folder) {
  return process::Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

process::Fd open_below(int folder, std::string_view rel, int flags) {
  process::Fd at;
  int from = folder;
  for (;;) {
    const auto slash = rel.find('/');
    const std::string part(rel.substr(0, slash));
    // Also refuses "/a", "a//b" and "a/", whose split leaves an empty component.
    if (part.empty() || part == "." || part == "..") return errno = EINVAL, process::Fd();
    if (slash == std::string_view::npos)
      return process::Fd(::openat(from, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    process::Fd next(::openat(from, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return next;
    // `at` owns the folder that `from` merely numbers, so it's replaced only once the next one is
    // open.
    at = std::move(next);
    from = at.get();
    rel.remove_prefix(slash + 1);
  }
}

}  // namespace transfer::internal
