/*
 * Wraps file system calls so that failure comes back as an empty result instead of an exception.
 */
#include "snapshot/internal/files.h"

#include <sys/stat.h>

#include "base/files/files.h"

namespace snapshot::internal {
namespace fs = std::filesystem;

// Snapshot records are small; the agents' transcripts read here can be long.
constexpr std::size_t kMostReadBytes = 256 << 20;

std::optional<std::string> read_file(const fs::path& path) { return ::files::read(path, kMostReadBytes); }

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  // A failed step ends the listing, and the entries gathered so far are returned, so a short list
  // doesn't prove a small folder.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  return out;
}

std::optional<fs::path> canonical(const fs::path& path) {
  std::error_code ec;
  auto real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

bool is_folder(const fs::path& path) {
  // lstat examines a link itself, so a link to a folder gives false.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace snapshot::internal
