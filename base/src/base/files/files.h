// Reading files from disk, whether others wrote them (agents' transcripts
// and stores, git's files, usage logs, archives) or we did (settings, task
// and state files, which an agent may have replaced): only a regular file
// is read, opened so that neither a FIFO nor a device can block or feed it
// (O_NONBLOCK, the type checked on the opened descriptor), never more than
// the cap its reader states and never for longer than `kReadFor`. A link
// is followed only where the reader asks for it. No state and no locks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/clock/clock.h"

namespace files {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset();

 private:
  int fd_ = -1;
};

enum class Links { refuse, follow };

// The longest a whole read may take: a file that comes slower than this
// (a hung or slow file system) is given up rather than waited for.
inline constexpr std::chrono::seconds kReadFor{5};

// A regular file opened for reading and its size when opened.
struct Opened {
  Fd fd;
  std::uint64_t size = 0;
};

// The file opened, or none when it is missing, unreadable, a link (unless
// followed) or anything but a regular file. On none, errno tells why: the
// open's own, or EINVAL for what isn't a regular file.
std::optional<Opened> open(const std::filesystem::path& path, Links links = Links::refuse);
// The same for `name` below the opened folder `dir` (openat); a link there
// is never followed.
std::optional<Opened> open_in(int dir, const std::string& name);

// The whole file, or none when it can't be opened as above, holds more
// than `cap` bytes (errno EFBIG) or takes longer than `kReadFor` by the
// clock (errno ETIMEDOUT).
std::optional<std::string> read(const std::filesystem::path& path, std::size_t cap, Links links = Links::refuse,
                                clocks::Clock& clock = clocks::real());
// The same for `name` below the opened folder `dir`, never through a link.
std::optional<std::string> read_in(int dir, const std::string& name, std::size_t cap,
                                   clocks::Clock& clock = clocks::real());

// Whether both are regular files (no link followed) with the same bytes;
// false when either can't be opened or read. Compared piece by piece, so
// neither is held whole.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

// Up to `cap` bytes of the opened file from byte `at`; fewer at its end.
// None on a read error.
std::optional<std::string> read_at(const Opened& file, std::uint64_t at, std::size_t cap);

}  // namespace files
