// The replies about a task: its start ("task.start", "task.retry"), where it
// stands ("task.recap") and what undoing it put back ("snapshot.restore").
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"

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

constexpr auto json_enum(const TaskRecap::State*) {
  using S = TaskRecap::State;
  return json::words<TaskRecap::State>({{"working", S::working}, {"needs_you", S::needsYou}, {"done", S::done}});
}

inline auto json_record(const SnapshotTaken*) {
  return json::record("SnapshotTaken", json::required("task_id", &SnapshotTaken::taskId),
                      json::required("folder", &SnapshotTaken::folder), json::required("undo", &SnapshotTaken::undo),
                      json::field("why_not", &SnapshotTaken::whyNot));
}
inline auto json_record(const TaskStarted*) {
  return json::record("TaskStarted", json::required("task_id", &TaskStarted::taskId),
                      json::required("agent", &TaskStarted::agent), json::required("snapshot", &TaskStarted::snapshot),
                      json::field("how", &TaskStarted::how));
}
inline auto json_record(const TaskGit::Commit*) {
  return json::record("Commit", json::required("commit", &TaskGit::Commit::commit),
                      json::required("short", &TaskGit::Commit::short_),
                      json::field("branch", &TaskGit::Commit::branch), json::field("github", &TaskGit::Commit::github));
}
inline auto json_record(const TaskGit::Pull*) {
  return json::record("Pull", json::required("url", &TaskGit::Pull::url),
                      json::field("number", &TaskGit::Pull::number));
}
inline auto json_record(const TaskGit*) {
  return json::record("TaskGit", json::field("commit", &TaskGit::commit),
                      json::field("pull_request", &TaskGit::pullRequest), json::field("waiting", &TaskGit::waiting),
                      json::field("waiting_since", &TaskGit::waitingSince));
}
inline auto json_record(const TaskRecap*) {
  return json::record("TaskRecap", json::required("task_id", &TaskRecap::taskId),
                      json::required("agent", &TaskRecap::agent), json::required("folder", &TaskRecap::folder),
                      json::required("state", &TaskRecap::state), json::required("line", &TaskRecap::line),
                      json::required("changed", &TaskRecap::changed), json::field("open", &TaskRecap::open),
                      json::required("undo", &TaskRecap::undo), json::field("failed", &TaskRecap::failed),
                      json::field("git", &TaskRecap::git));
}
inline auto json_record(const Restored::CannotUndo*) {
  return json::record("CannotUndo", json::required("what", &Restored::CannotUndo::what),
                      json::required("why", &Restored::CannotUndo::why));
}
inline auto json_record(const Restored*) {
  return json::record("Restored", json::required("restored", &Restored::restored),
                      json::required("cannot_undo", &Restored::cannotUndo));
}

}  // namespace VornShared
