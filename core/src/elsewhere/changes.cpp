/*
 * Lets a caller sleep until the watched folders change or a followed process ends, instead of
 * scanning over and over. On Linux one inotify descriptor covers the folders and a pidfd covers
 * each process; the caller passes its latest findings to follow, then blocks in wait, which says
 * whether nothing moved, a known transcript merely grew, or anything else may have changed.
 * Changes in the folder structure cause all watches to be set again. Elsewhere it reports that it
 * has no events.
 */
#include "elsewhere/changes.h"

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "agent_kind/agent_kind.h"

namespace elsewhere {

namespace fs = std::filesystem;

#ifdef __linux__

namespace {

// IN_ONLYDIR makes the kernel refuse a path that is no longer a folder by the time the watch is
// set.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The folder itself went or moved, or the kernel dropped events: every
// watch is set again.
constexpr std::uint32_t kRearm = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW;
constexpr std::uint32_t kWritten = IN_MODIFY | IN_CLOSE_WRITE;
// Codex's tree holds a folder a day; years of them stay far below this.
constexpr std::size_t kMostWatches = 4096;

// Uses symlink_status, so a link to a folder is not a folder here; this keeps add_tree from
// following links out of the tree or round in circles. A missing path gives false.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

}  // namespace

Changes::Changes(std::vector<Folder> folders) : folders_(std::move(folders)) { arm(); }

Changes::~Changes() {
  if (inotify_ >= 0) ::close(inotify_);
  for (const auto& [pid, fd] : ends_) ::close(fd);
}

// False without inotify, or once a pidfd couldn't be opened for a reason other than the process
// being gone; events alone then miss things.
bool Changes::evented() const { return inotify_ >= 0 && pidfds_; }

void Changes::add(const fs::path& folder, std::uint32_t events, std::optional<std::string> awaited) {
  if (watches_.size() >= kMostWatches) return;
  // IN_MASK_ADD: a folder asked for twice keeps both askers' events.
  const int wd = inotify_add_watch(inotify_, folder.c_str(), events | IN_MASK_ADD);
  if (wd < 0) return;
  // The kernel returns the same number for a folder already watched, so one Watch can be both
  // watched for itself and awaiting names.
  Watch& watch = watches_[wd];
  watch.folder = folder;
  if (awaited)
    watch.awaited.insert(std::move(*awaited));
  else
    watch.watched = true;
}

// The watch is set before the folder is listed, so a subfolder created meanwhile shows up in the
// listing or as an event. Depth 0 watches the folder alone, depth 1 its direct subfolders too.
void Changes::add_tree(const fs::path& folder, int depth) {
  add(folder, kFolderEvents, std::nullopt);
  if (depth <= 0) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_folder(it->path())) add_tree(it->path(), depth - 1);
}

// Watches the nearest existing ancestor for the next name on the way. If /a/b/c/d is missing and
// /a/b exists, /a/b is watched for "c"; when "c" appears, arm runs again and gets further down.
void Changes::await(const fs::path& missing) {
  fs::path child = missing;
  for (fs::path parent = missing.parent_path(); !parent.empty(); child = parent, parent = parent.parent_path()) {
    if (is_folder(parent)) return add(parent, kParentEvents, child.filename().string());
    // The root is its own parent, so without this stop the loop would never end.
    if (parent == parent.parent_path()) return;
  }
}

// Starts afresh: a new descriptor drops every earlier watch and event.
void Changes::arm() {
  if (inotify_ >= 0) ::close(inotify_);
  watches_.clear();
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  for (const auto& [path, depth] : folders_) {
    if (!path.is_absolute()) continue;
    if (is_folder(path))
      add_tree(path, depth);
    else
      await(path);
  }
}

// Call after each scan with all agents found. Descriptors of processes still present move over to
// the new map, new ones are opened, and those left in ends_ are closed.
void Changes::follow(const std::vector<Found>& found) {
  std::map<std::uint32_t, int> ends;
  rollouts_.clear();
  std::set<std::uint32_t> ended;
  for (const auto& agent : found) {
    if (agent_kind::parse(agent.kind) == agent_kind::Kind::codex && agent.transcript)
      rollouts_.insert(*agent.transcript);
    // An ended process still in the table (not yet reaped) is heard once.
    if (ended_.contains(agent.pid)) ended.insert(agent.pid);
    if (ends.contains(agent.pid) || ended.contains(agent.pid)) continue;
    if (auto kept = ends_.find(agent.pid); kept != ends_.end()) {
      ends.insert(*kept);
      // Taken out of the old map so that the closing loop below doesn't close a descriptor still
      // in use.
      ends_.erase(kept);
      continue;
    }
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(agent.pid), 0));
    if (fd >= 0)
      ends.emplace(agent.pid, fd);
    else if (errno == ESRCH)
      missed_ = true;
    else
      pidfds_ = false;
  }
  for (const auto& [pid, fd] : ends_) ::close(fd);
  ends_ = std::move(ends);
  // Keeps only ended pids that the scan still found. Once a pid has left the table it is forgotten
  // here, so a later process with the same number is followed again.
  ended_ = std::move(ended);
}

Moved Changes::drain() {
  Moved moved = Moved::nothing;
  bool rearm = false;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    // The descriptor doesn't block, so the loop reads until the queue is empty.
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const std::size_t size = sizeof(inotify_event) + event.len;
      if (at + size > static_cast<std::size_t>(n)) break;
      // The kernel pads names with zero bytes; building the string from the pointer stops at the
      // first one.
      const std::string name = event.len ? std::string(buffer + at + sizeof(inotify_event)) : std::string();
      at += size;
      // An overflow event carries no valid watch number, so it must be handled before the lookup,
      // which would skip it.
      if (event.mask & IN_Q_OVERFLOW) {
        rearm = true;
        continue;
      }
      auto watch = watches_.find(event.wd);
      if (watch == watches_.end()) continue;
      if (event.mask & kRearm) {
        rearm = true;
      } else if (watch->second.awaited.contains(name)) {
        rearm = true;
      } else if (!watch->second.watched) {
        // This folder is watched only for an awaited name, so other entries in it don't matter.
        continue;
      } else if (event.mask & IN_ISDIR) {
        rearm = true;
      } else if ((event.mask & ~kWritten) == 0 && rollouts_.contains(watch->second.folder / name)) {
        // Growth never lowers a stronger result from an earlier event.
        if (moved == Moved::nothing) moved = Moved::grew;
      } else {
        moved = Moved::any;
      }
    }
  }
  // Done after the loop because arm replaces the descriptor and clears the watches the loop is
  // using. Changes may slip by during the switch, so the result is always Moved::any.
  if (rearm) {
    arm();
    moved = Moved::any;
  }
  return moved;
}

Moved Changes::wait(std::optional<std::chrono::milliseconds> limit) {
  if (missed_) {
    missed_ = false;
    return Moved::any;
  }
  std::vector<pollfd> fds{{.fd = inotify_, .events = POLLIN, .revents = 0}};
  std::vector<std::uint32_t> pids;
  for (const auto& [pid, fd] : ends_) {
    fds.push_back({.fd = fd, .events = POLLIN, .revents = 0});
    pids.push_back(pid);
  }
  // Without a limit, -1 waits indefinitely. The cap of 1 << 30 ms, about 12 days, keeps the value
  // within an int.
  const int timeout = limit ? static_cast<int>(std::min<std::int64_t>(limit->count(), 1 << 30)) : -1;
  // A timeout and an interrupted or failed poll look the same to the caller. A negative inotify
  // descriptor is ignored by poll, so drain isn't reached without one.
  if (::poll(fds.data(), fds.size(), timeout) <= 0) return Moved::nothing;
  Moved moved = Moved::nothing;
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    ::close(fds[i].fd);
    // A pidfd stays readable after the process ends, so keeping it would wake every later wait.
    // The pid moves to ended_ so that follow doesn't open it again while the process is unreaped.
    // Slot 0 is inotify, hence i - 1.
    ends_.erase(pids[i - 1]);
    ended_.insert(pids[i - 1]);
    moved = Moved::any;
  }
  if (fds[0].revents) {
    const Moved drained = drain();
    if (drained > moved) moved = drained;
  }
  return moved;
}

#else

// No inotify or pidfds here: the caller scans on its timer.
Changes::Changes(std::vector<Folder> folders) : folders_(std::move(folders)) {}
Changes::~Changes() = default;
bool Changes::evented() const { return false; }
void Changes::follow(const std::vector<Found>&) {}
// Returns at once and ignores the limit, so the caller has to do its own pacing when evented() is
// false.
Moved Changes::wait(std::optional<std::chrono::milliseconds>) { return Moved::any; }

#endif

}  // namespace elsewhere
