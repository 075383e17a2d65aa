/*
 * Copies one regular file or symbolic link to a new name, sharing its blocks with the source where
 * the file system can, and measures how much of a file is shared with no other. A path target is
 * split into an open parent directory and a name, and the source's own type then picks the way to
 * copy. A name already taken makes the copy fail. Copying reports failures as error codes, while
 * measuring falls back to 0 or to the allocated size.
 */
#include "clones/clones.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace clones {
namespace {

std::unexpected<std::error_code> failure(int error) {
  return std::unexpected(std::error_code(error, std::generic_category()));
}

// A path with a NUL inside would be cut short by c_str(), and the system calls would then act on a
// different file.
bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The bytes of `from` into `to`: in the kernel where it can, else through
// a buffer.
bool copy_bytes(int from, int to) {
  for (;;) {
    // With null offsets the call moves both descriptors' own positions, so the buffered loop below
    // can carry on from where the kernel stopped.
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean the kernel can't copy between this pair of files; any other, such as a
    // full disk, would stop the buffered copy too.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  std::vector<char> buffer(size_t{1} << 16);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!write_all(to, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

std::expected<void, std::error_code> link_at(const std::filesystem::path& from, const struct stat& st, int dir,
                                             const std::string& name) {
  // Some file systems report a link's size as 0, hence the 255. readlink adds no terminator, so
  // the text is cut to the returned length afterwards.
  std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  ssize_t n = readlink(from.c_str(), target.data(), target.size());
  if (n < 0) return failure(errno);
  target.resize(static_cast<size_t>(n));
  if (symlinkat(target.c_str(), dir, name.c_str()) != 0) return failure(errno);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW);  // a link's times are a courtesy
  return {};
}

std::expected<void, std::error_code> regular_at(const std::filesystem::path& from, int dir, const std::string& name) {
  // The path may have changed since file_at looked at it: a link is refused here, and the type,
  // mode and times are read from the opened file itself.
  Fd source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.fd < 0) return failure(errno);
  struct stat st {};
  if (fstat(source.fd, &st) != 0) return failure(errno);
  if (!S_ISREG(st.st_mode)) return failure(EINVAL);
  // O_EXCL ensures the file is new, so the unlinkat on failure removes only what was created here.
  // It stays 0600 until its content is complete.
  Fd target(openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (target.fd < 0) return failure(errno);
  bool ok = ioctl(target.fd, FICLONE, source.fd) == 0 || copy_bytes(source.fd, target.fd);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // The times are set after the content, since writing would change them again. The mask drops the
  // file type: 0100755 becomes 0755.
  ok = ok && fchmod(target.fd, st.st_mode & 07777) == 0 && futimens(target.fd, times) == 0;
  if (ok) return {};
  // Kept first, because unlinkat may overwrite errno.
  int error = errno;
  unlinkat(dir, name.c_str(), 0);
  return failure(error);
}

}  // namespace

std::expected<void, std::error_code> file_at(const std::filesystem::path& from, int dir, const std::string& name) {
  if (holds_nul(from) || name.find('\0') != std::string::npos) return failure(EINVAL);
  struct stat st {};
  // lstat looks at the link itself, so a link is copied as a link, even a dangling one.
  if (lstat(from.c_str(), &st) != 0) return failure(errno);
  if (S_ISLNK(st.st_mode)) return link_at(from, st, dir, name);
  if (S_ISREG(st.st_mode)) return regular_at(from, dir, name);
  return failure(EINVAL);
}

std::expected<void, std::error_code> file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (holds_nul(from) || holds_nul(to)) return failure(EINVAL);
  if (!to.has_filename()) return failure(EINVAL);
  // A bare name such as "a.txt" has an empty parent, which open would refuse.
  auto parent = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
  Fd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return failure(errno);
  return file_at(from, dir.fd, to.filename().native());
}

std::uint64_t private_size(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer.
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd < 0) return 0;
  struct stat st {};
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // st_blocks counts units of 512 bytes, whatever the file system's block size.
  std::uint64_t allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;

  constexpr unsigned kBatch = 256;
  std::vector<char> buffer(sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
  std::uint64_t own = 0;
  std::uint64_t start = 0;
  for (;;) {
    // The same buffer carries the request in and the extents out, so the last round's results are
    // cleared first.
    std::fill(buffer.begin(), buffer.end(), 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kBatch;
    if (ioctl(fd.fd, FS_IOC_FIEMAP, map) != 0) return allocated;  // the file system can't tell
    if (map->fm_mapped_extents == 0) return own;
    bool last = false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const auto& extent = map->fm_extents[i];
      if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) == 0) own += extent.fe_length;
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
      start = extent.fe_logical + extent.fe_length;
    }
    // A batch that isn't full is the last: with 300 extents the first round returns 256 and the
    // second, starting where they ended, 44.
    if (last || map->fm_mapped_extents < kBatch) return own;
  }
}

}  // namespace clones
