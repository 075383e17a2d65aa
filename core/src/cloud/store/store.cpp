#include "cloud/store/store.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/atomic_file.h"

namespace cloud::store {

std::expected<void, std::error_code> write_private(const std::filesystem::path& path, std::string_view bytes) {
  // The folders that don't exist yet, nearest first; each made 0700 from the
  // top down, so no moment shows a wider one.
  std::vector<std::filesystem::path> missing;
  for (auto folder = path.parent_path(); !folder.empty() && folder != folder.root_path();
       folder = folder.parent_path()) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0) break;
    if (errno != ENOENT) return std::unexpected(std::error_code(errno, std::generic_category()));
    missing.push_back(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(std::error_code(errno, std::generic_category()));
  return atomic_file::write(path, bytes, 0600);
}

}  // namespace cloud::store
