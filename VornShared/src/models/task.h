// The replies about a task: its start ("task.start", "task.retry"), where it
// stands ("task.recap") and what undoing it put back ("snapshot.restore").
#pragma once

#include "client/json_decode.h"
#include "models/enum_words.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VornShared {

// The snapshot of the task's folder taken before the task.
struct SnapshotTaken {
  std::string taskId;
  std::string folder;
  bool undo = false;                  // the task can be undone
  std::optional<std::string> whyNot;  // why undo is off for this task
  bool operator==(const SnapshotTaken&) const = default;
};

struct TaskStarted {
  std::string taskId;
  std::string agent;  // the target of the agent that got the request; may be empty
  SnapshotTaken snapshot;
  std::optional<std::string> how;  // "reused", "ready", "new" or any other text
  bool operator==(const TaskStarted&) const = default;
};

// The git facts of a task's folder.
struct TaskGit {
  struct Commit {
    std::string commit;  // the full hash
    std::string short_;
    std::optional<std::string> branch;
    bool github = false;  // the remote is on GitHub
    bool operator==(const Commit&) const = default;
  };
  struct Pull {
    std::string url;
    std::optional<std::int64_t> number;
    bool operator==(const Pull&) const = default;
  };

  std::optional<Commit> commit;
  std::optional<Pull> pullRequest;
  std::optional<std::string> waiting;  // what the git work waits on
  std::optional<std::int64_t> waitingSince;
  bool operator==(const TaskGit&) const = default;
};

struct TaskRecap {
  enum class State { working, needsYou, done };

  std::string taskId;
  std::string agent;
  std::string folder;
  State state = State::working;
  std::string line;  // where the task stands, in one line
  std::int64_t changed = 0;
  std::optional<std::string> open;  // a path the app offers to open
  bool undo = false;
  bool failed = false;
  std::optional<TaskGit> git;

  // The recap's identity in every list: its task.
  const std::string& id() const { return taskId; }
  bool operator==(const TaskRecap&) const = default;
};

struct Restored {
  struct CannotUndo {
    std::string what;  // the effect
    std::string why;   // why undo can't take it back
    bool operator==(const CannotUndo&) const = default;
  };
  std::vector<std::string> restored;  // the paths put back
  std::vector<CannotUndo> cannotUndo;
  bool operator==(const Restored&) const = default;
};

template <>
struct EnumWords<TaskRecap::State> {
  using S = TaskRecap::State;
  static constexpr std::array words{std::pair{S::working, "working"}, std::pair{S::needsYou, "needs_you"},
                                    std::pair{S::done, "done"}};
};

inline auto jsonRecord(const SnapshotTaken*) {
  return record(required("task_id", &SnapshotTaken::taskId), required("folder", &SnapshotTaken::folder),
                required("undo", &SnapshotTaken::undo), optional("why_not", &SnapshotTaken::whyNot));
}
inline auto jsonRecord(const TaskStarted*) {
  return record(required("task_id", &TaskStarted::taskId), required("agent", &TaskStarted::agent),
                required("snapshot", &TaskStarted::snapshot), optional("how", &TaskStarted::how));
}
inline auto jsonRecord(const TaskGit::Commit*) {
  return record(required("commit", &TaskGit::Commit::commit), required("short", &TaskGit::Commit::short_),
                optional("branch", &TaskGit::Commit::branch), optional("github", &TaskGit::Commit::github));
}
inline auto jsonRecord(const TaskGit::Pull*) {
  return record(required("url", &TaskGit::Pull::url), optional("number", &TaskGit::Pull::number));
}
inline auto jsonRecord(const TaskGit*) {
  return record(optional("commit", &TaskGit::commit), optional("pull_request", &TaskGit::pullRequest),
                optional("waiting", &TaskGit::waiting), optional("waiting_since", &TaskGit::waitingSince));
}
inline auto jsonRecord(const TaskRecap*) {
  return record(required("task_id", &TaskRecap::taskId), required("agent", &TaskRecap::agent),
                required("folder", &TaskRecap::folder), required("state", &TaskRecap::state),
                required("line", &TaskRecap::line), required("changed", &TaskRecap::changed),
                optional("open", &TaskRecap::open), required("undo", &TaskRecap::undo),
                optional("failed", &TaskRecap::failed), optional("git", &TaskRecap::git));
}
inline auto jsonRecord(const Restored::CannotUndo*) {
  return record(required("what", &Restored::CannotUndo::what), required("why", &Restored::CannotUndo::why));
}
inline auto jsonRecord(const Restored*) {
  return record(required("restored", &Restored::restored), required("cannot_undo", &Restored::cannotUndo));
}

}  // namespace VornShared
