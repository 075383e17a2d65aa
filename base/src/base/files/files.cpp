/*
 * Opens regular files and reads them by position. The ways to open meet in one function that
 * checks the type, and the whole-file reads in another that keeps the size cap and the deadline.
 * Failures come back as none with errno telling why, apart from the comparison, which just answers
 * false.
 */
#include "base/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace files {

Fd& Fd::operator=(Fd&& o) noexcept {
  reset();
  fd_ = std::exchange(o.fd_, -1);
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

std::optional<Opened> opened(int dir, const char* name, int flags) {
  Fd fd(::openat(dir, name, flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // Asked of the descriptor, not the name, so the file checked is the one that gets read even if
  // the name is pointed elsewhere meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return errno = EINVAL, std::nullopt;
  return Opened{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

std::optional<std::string> whole(std::optional<Opened> file, std::size_t cap, clocks::Clock& clock,
                                 clocks::Steady deadline) {
  if (!file) return std::nullopt;
  if (file->size > cap) return errno = EFBIG, std::nullopt;
  // Read to the end, not to the size seen at opening: the file may have
  // grown since, or be one whose size says nothing; one byte past the cap
  // is enough to refuse it.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->size));
  constexpr std::size_t kStep = 1 << 16;
  for (;;) {
    // With a cap of 100 and 100 bytes held this asks for 1 more: nothing back means the file fits,
    // a byte means it is too large.
    auto more = read_at(*file, bytes.size(), std::min(kStep, cap + 1 - bytes.size()));
    if (!more) return std::nullopt;
    if (more->empty()) return bytes;
    bytes += *more;
    if (bytes.size() > cap) return errno = EFBIG, std::nullopt;
    if (clock.now() >= deadline) return errno = ETIMEDOUT, std::nullopt;
  }
}

}  // namespace

std::optional<Opened> open(const std::filesystem::path& path, Links links) {
  return opened(AT_FDCWD, path.c_str(), links == Links::refuse ? O_NOFOLLOW : 0);
}

std::optional<Opened> open_in(int dir, const std::string& name) { return opened(dir, name.c_str(), O_NOFOLLOW); }

std::optional<std::string> read_at(const Opened& file, std::uint64_t at, std::size_t cap) {
  std::string bytes(cap, '\0');
  std::size_t have = 0;
  while (have < cap) {
    // pread takes its own offset and moves no shared position, so pieces may be read in any order.
    // The loop tops up short reads, so a result below `cap` bytes means the end was reached.
    const ssize_t got = ::pread(file.fd.get(), bytes.data() + have, cap - have, static_cast<off_t>(at + have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto left = open(a);
  auto right = open(b);
  if (!left || !right || left->size != right->size) return false;
  constexpr std::size_t kStep = 1 << 20;
  for (std::uint64_t at = 0;; at += kStep) {
    auto one = read_at(*left, at, kStep);
    auto two = read_at(*right, at, kStep);
    if (!one || !two || *one != *two) return false;
    // The pieces are equal here, so both files ended together; two empty files stop on the first
    // turn.
    if (one->empty()) return true;
  }
}

std::optional<std::string> read(const std::filesystem::path& path, std::size_t cap, Links links, clocks::Clock& clock) {
  // Taken before opening, so the time the open takes counts towards the limit.
  const auto deadline = clock.now() + kReadFor;
  return whole(open(path, links), cap, clock, deadline);
}

std::optional<std::string> read_in(int dir, const std::string& name, std::size_t cap, clocks::Clock& clock) {
  const auto deadline = clock.now() + kReadFor;
  return whole(open_in(dir, name), cap, clock, deadline);
}

}  // namespace files
