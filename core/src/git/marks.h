// What the service remembers of each task's changes in git (the "commit
// marks" store, in memory only), the task's git facts derived from them,
// and the state of one branch. The lock is held only to copy or store a
// mark, never while git runs.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "git/project.h"
#include "task/task.h"

namespace commit {

// The commit made for a task.
struct Committed {
  std::string commit;  // full id; empty when git couldn't say
  std::string short_id;
  std::optional<std::string> branch;  // none when detached
  bool github = false;
  bool operator==(const Committed&) const = default;
};
void to_json(nlohmann::json& out, const Committed& committed);

// The pull request opened for a task.
struct Opened {
  std::string url;
  std::optional<std::uint64_t> number;
  bool operator==(const Opened&) const = default;
};
void to_json(nlohmann::json& out, const Opened& opened);

namespace waiting {

// What a task's work waits for.
enum class Waiting { commit, push };
const char* word(Waiting waiting);

struct BranchState {
  bool exists = false;
  bool pushed = false;
  bool merged = false;
  bool operator==(const BranchState&) const = default;
};
void to_json(nlohmann::json& out, const BranchState& state);

std::optional<Waiting> waiting_now(const std::string& folder, const std::vector<task::Change>& changes,
                                   const std::optional<std::vector<std::string>>& before,
                                   const std::optional<Committed>& committed, const std::optional<Opened>& pull,
                                   const env::Env& env = env::process());
// The branch has commits its upstream lacks, or no upstream at all.
bool unpushed(const Project& project, const std::string& branch);
// None when the folder is in no git project.
std::optional<BranchState> branch_state(const std::string& folder, const std::string& branch,
                                        const env::Env& env = env::process());

}  // namespace waiting

struct Mark {
  struct Cache {
    std::optional<std::uint64_t> since;  // ms since the Unix epoch
    clocks::Steady at;
    std::optional<waiting::Waiting> waiting;
  };
  std::optional<Opened> pull_request;
  std::optional<Cache> cache;
  std::optional<std::vector<std::string>> before;  // root-relative paths changed before the task
  std::optional<Committed> committed;
  std::vector<std::string> committed_paths;  // the task's files its commits took, in commit order
};

// A task's git facts, as its recap carries them in `git`.
struct Facts {
  std::optional<Committed> commit;
  std::optional<Opened> pull_request;
  std::optional<waiting::Waiting> waiting;
  std::optional<std::uint64_t> waiting_since;
  bool operator==(const Facts&) const = default;
};
void to_json(nlohmann::json& out, const Facts& facts);

// The paths `git status` lists in the folder's project (2-second limit).
std::optional<std::vector<std::string>> before_task(const std::string& folder, const env::Env& env = env::process());
// A fresh mark holding the before list; at the task's start.
void note_start(const std::string& task_id, const std::string& folder, const env::Env& env = env::process());
Mark mark(const std::string& task_id);
std::optional<std::vector<std::string>> before_of(const std::string& task_id);
void note_committed(const std::string& task_id, const Committed& committed, const std::vector<std::string>& paths = {});
void note_pull(const std::string& task_id, const Opened& opened);
void forget(const std::string& task_id);

// The task's facts, none outside a repository. Without changes nothing
// waits; a waiting check is reused for 30 seconds of `clock`.
std::optional<Facts> facts(const std::string& task_id, const std::string& folder,
                           const std::optional<std::vector<task::Change>>& changes,
                           clocks::Clock& clock = clocks::real(), const env::Env& env = env::process());

}  // namespace commit
