#include "settings/kept.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace settings {
namespace {

int64_t ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

Kept::Kept(std::filesystem::path at) : at_(std::move(at)) {}

Kept::Kept() : Kept(path()) {}

const Settings& Kept::now() {
  struct stat st {};
  std::optional<Stamp> stamp;
  if (::stat(at_.c_str(), &st) == 0)
    stamp = Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                  ns(st.st_ctim), ns(st.st_mtim)};
  // File times move in the kernel's coarse ticks, so two writes a moment
  // apart may leave the same stamp: a file changed within the last second
  // is read again at every look.
  timespec wall{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  const bool recent = stamp && ns(wall) - std::max(stamp->changed_ns, stamp->modified_ns) < 1'000'000'000;
  if (!read_ || recent || stamp != stamp_) {
    settings_ = stamp ? Settings::load_from(at_) : Settings{};
    stamp_ = stamp;
    read_ = true;
  }
  return settings_;
}

}  // namespace settings
