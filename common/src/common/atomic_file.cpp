#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <unordered_set>

#include "base/files/files.h"

namespace atomic_file {
namespace {

// Paths remembered as cleared; past this many the memory starts again, so
// a process writing very many paths looks at some of them twice.
constexpr std::size_t kMostRemembered = 4096;

std::unexpected<std::error_code> system_error(int code = errno) {
  return std::unexpected(std::error_code(code, std::generic_category()));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A name no other writer in this or another process picks at the same time.
std::string temporary_for(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// True the first time this process writes `path`. A writer that dies
// later leaves its file to the next process: crashes are few, so that
// bounds them, and the folder needn't be listed before every write.
bool first_write(const std::filesystem::path& path) {
  static std::mutex lock;
  static auto* cleared = new std::unordered_set<std::string>();  // never destroyed: writers may outlive statics
  std::lock_guard hold(lock);
  if (cleared->size() >= kMostRemembered) cleared->clear();
  return cleared->insert(path.string()).second;
}

// The writer's process id in a temporary name's rest ("<pid>-<n>"), or none.
pid_t writer_of(std::string_view rest) {
  pid_t writer = 0;
  auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), writer);
  if (parsed != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-') return 0;
  return writer > 0 ? writer : 0;
}

// Removes the temporary files of writers of `name` in `folder` that died
// before their rename. A writer still alive keeps its own.
void clear_stale(int folder, const std::string& name) {
  const std::string prefix = "." + name + ".tmp-";
  // A descriptor of its own: the listing moves its position.
  int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) {
    close(listed);
    return;
  }
  while (const dirent* item = readdir(dir)) {
    std::string_view entry = item->d_name;
    if (!entry.starts_with(prefix)) continue;
    pid_t writer = writer_of(entry.substr(prefix.size()));
    if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
    unlinkat(folder, item->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

std::expected<void, std::error_code> write(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  auto parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  files::Fd folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder we may write in but not list still takes the file, unsynced.
  if (folder.get() < 0 && errno == EACCES) folder = files::Fd(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return system_error();
  return write_in(folder.get(), path, bytes, mode);
}

std::expected<void, std::error_code> write_in(int folder, const std::filesystem::path& path, std::string_view bytes,
                                              mode_t mode) {
  const std::string name = path.filename().string();
  if (first_write(path)) clear_stale(folder, name);
  const std::string temp = temporary_for(name);
  int fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return system_error();
  // The umask may have taken bits away; the file was never wider than `mode`.
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) ok = false, saved = errno;
  if (ok && renameat(folder, temp.c_str(), folder, name.c_str()) == 0) {
    fsync(folder);
    return {};
  }
  if (ok) saved = errno;
  unlinkat(folder, temp.c_str(), 0);
  return system_error(saved);
}

}  // namespace atomic_file
