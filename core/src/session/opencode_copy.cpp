#include "session/opencode_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "base/files/files.h"

namespace opencode::session {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 1 << 20;
// The agent writes in bursts: a few short waits find a quiet moment.
constexpr int kTries = 5;
constexpr auto kBetweenTries = std::chrono::milliseconds(5);

// `name` copied from `from` into `to`, up to the size it had when opened;
// a file that isn't there is left out. False when it can't be copied (a
// link, anything but a regular file, a read or write that fails).
bool copy_one(const fs::path& from, const fs::path& to, const std::string& name) {
  auto source = files::open(from / name);
  if (!source) return errno == ENOENT;
  files::Fd target(::open((to / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (target.get() < 0) return false;
  for (std::uint64_t at = 0; at < source->size;) {
    auto piece = files::read_at(*source, at, kChunk);
    if (!piece || piece->empty()) return false;
    for (std::size_t done = 0; done < piece->size();) {
      const ssize_t wrote = ::write(target.get(), piece->data() + done, piece->size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    at += piece->size();
  }
  return true;
}

}  // namespace

Stamp stamp_of(const fs::path& data_dir) {
  return {file_stamp(data_dir / "opencode.db"), file_stamp(data_dir / "opencode.db-wal")};
}

std::expected<StoreCopy, StoreCopy::Refusal> StoreCopy::take(const fs::path& data_dir, const fs::path& temp) {
  std::string made = (temp / "vorn-opencode-XXXXXX").string();
  if (!::mkdtemp(made.data())) return std::unexpected(Refusal::failed);
  StoreCopy copy(made, {});
  const fs::path into = copy.home_ / "opencode";
  std::error_code ec;
  if (!fs::create_directory(into, ec)) return std::unexpected(Refusal::failed);
  for (int tries = 0; tries < kTries; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(kBetweenTries);
    const Stamp before = stamp_of(data_dir);
    if (before.db.size + before.wal.size > kMostCopied) return std::unexpected(Refusal::too_big);
    // The log before the database: pages folded into the database between
    // the two are then in both, which reads the same.
    const bool copied = copy_one(data_dir, into, "opencode.db-wal") && copy_one(data_dir, into, "opencode.db");
    if (!copied) return std::unexpected(Refusal::failed);
    if (stamp_of(data_dir) == before) {
      copy.stamp_ = before;
      return copy;
    }
    fs::remove(into / "opencode.db-wal", ec);
    fs::remove(into / "opencode.db", ec);
  }
  return std::unexpected(Refusal::kept_changing);
}

StoreCopy::StoreCopy(StoreCopy&& other) noexcept : home_(std::exchange(other.home_, {})), stamp_(other.stamp_) {}

StoreCopy::~StoreCopy() {
  if (home_.empty()) return;
  std::error_code ignored;
  fs::remove_all(home_, ignored);
}

}  // namespace opencode::session
