// What wakes the scan of outside agents, so that it scans when something
// moved and costs nothing while nothing does: on Linux, inotify on Claude
// Code's session folder and on Codex's sessions tree (each folder in it,
// new ones as they come), and a pidfd for each found agent's process,
// readable once the process ends. A folder that isn't there yet is waited
// for in its nearest existing parent. Where the system gives neither
// (another system, or its limits reached) `evented` says so and the caller
// scans on a timer. No lock: one thread owns it.
//
//   Changes changes({{claude / "sessions", 0}, {codex_sessions, 3}});
//   changes.follow(found);
//   switch (changes.wait(std::nullopt)) { case Moved::grew: ...; case Moved::any: ... }
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "elsewhere/scan.h"

namespace elsewhere {

enum class Moved {
  nothing,  // the time ran out
  grew,     // only the rollouts of known Codex agents were written: their tails need following
  any,      // anything else: a new scan
};

class Changes {
 public:
  // A folder watched with the folders under it, `depth` levels down.
  struct Folder {
    std::filesystem::path path;
    int depth = 0;
  };
  explicit Changes(std::vector<Folder> folders);
  ~Changes();
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  // False when the system tells no such events.
  bool evented() const;
  // The agents of the last scan: their processes' ends are heard, and a
  // write to a Codex agent's rollout is only growth.
  void follow(const std::vector<Found>& found);
  // Waits until something moved or `limit` passed (none: no limit), and
  // takes every event come meanwhile.
  Moved wait(std::optional<std::chrono::milliseconds> limit);

 private:
  // One descriptor per folder, however many ask for it: the kernel gives
  // the same one again, so what each asked is combined here.
  struct Watch {
    std::filesystem::path folder;
    bool watched = false;           // its own changes count
    std::set<std::string> awaited;  // the names in it leading to missing folders
  };
  void arm();
  void add(const std::filesystem::path& folder, std::uint32_t events, std::optional<std::string> awaited);
  void add_tree(const std::filesystem::path& folder, int depth);
  void await(const std::filesystem::path& missing);
  Moved drain();

  std::vector<Folder> folders_;
  int inotify_ = -1;
  bool pidfds_ = true;
  bool missed_ = false;  // a process ended before its pidfd was opened
  std::map<int, Watch> watches_;
  std::map<std::uint32_t, int> ends_;  // pid to pidfd
  std::set<std::uint32_t> ended_;      // heard to end, maybe not yet out of the table
  std::set<std::filesystem::path> rollouts_;
};

}  // namespace elsewhere
