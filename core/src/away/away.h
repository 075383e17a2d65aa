// The away log: what the watched agents did, kept across restarts in
// away.json beside settings.json, so that a person coming back can be told
// who finished what, who waits with which question, who ran and who still
// works. The service's away watch feeds it every 2 seconds (`observe`);
// `summary` reads a window of it.
//
// One log per process, `shared()`, behind the "away lock"; each sweep or
// summary holds it throughout, with the looks and lists built before.
//
//   auto log = away::shared().lock();
//   log->observe(now, looks, done, turn_of);
//   log->keep_tasks(task_ids);
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sync/sync.h"
#include "task/task.h"

namespace away {

// An agent's state as the log sees it.
enum class Now { working, needs_you, done, idle };

// What happened: an agent started working, began to wait for the person,
// or finished a turn or (with a task id) a task.
struct What {
  struct Worked {
    bool operator==(const Worked&) const = default;
  };
  struct Asked {
    std::string question;
    bool operator==(const Asked&) const = default;
  };
  struct Finished {
    std::string line;  // one line on the outcome
    std::uint64_t changed = 0;
    std::vector<task::Change> files;  // at most 20
    std::optional<std::string> task_id;
    std::optional<std::string> folder;
    bool failed = false;
    bool operator==(const Finished&) const = default;
  };
  std::variant<Worked, Asked, Finished> value;
  bool operator==(const What&) const = default;
};

struct Event {
  std::uint64_t at = 0;  // seconds since the Unix epoch
  std::string agent;
  std::optional<std::string> project;
  What what;
  bool operator==(const Event&) const = default;
};

// One watched agent as a sweep saw it.
struct Look {
  std::string agent;
  std::optional<std::string> project;
  std::optional<std::string> question;  // or the talk message it waits to answer
  Now now = Now::idle;
};

// A task whose recap says it is done.
struct TaskDone {
  std::string id;
  std::string agent;
  std::string folder;
  std::string line;
  std::vector<task::Change> changes;
  std::uint64_t changed = 0;
  bool failed = false;
};

// What the service knows of an agent whose turn just finished: its last
// words and the files it changed, from its session, and its project root.
struct Turn {
  std::optional<std::string> last_said;
  std::vector<std::string> changed;
  std::optional<std::string> root;
};
// None when the agent isn't watched any more.
using TurnOf = std::function<std::optional<Turn>(const std::string& agent)>;

struct Waiting {
  std::string agent;
  std::optional<std::string> project;
  std::string question;  // empty when it waits without one
  bool is_new = false;   // began to wait inside the window ("new")
  bool operator==(const Waiting&) const = default;
};

// What finished in a summary's window: the newest event of a task, or of
// an agent's turns, standing for `turns` of them.
struct Finished {
  std::string agent;
  std::optional<std::string> project;
  std::uint64_t at = 0;
  std::string line;
  std::uint64_t changed = 0;
  std::vector<task::Change> files;
  std::optional<std::string> task_id;
  std::optional<std::string> folder;
  bool failed = false;
  std::uint64_t turns = 0;
  bool operator==(const Finished&) const = default;
};

struct Summary {
  std::uint64_t since = 0;
  std::uint64_t until = 0;
  bool happened = false;
  std::vector<Waiting> waiting;
  std::vector<Finished> finished;  // newest first
  std::vector<std::string> ran;
  std::vector<std::string> still_working;
  std::uint64_t files = 0;
};
void to_json(nlohmann::json& out, const Summary& summary);

inline constexpr std::size_t kEventsKept = 2'000;
inline constexpr std::uint64_t kKeptFor = 345'600;  // 4 days
inline constexpr std::size_t kFilesKept = 20;
inline constexpr std::uint64_t kTurnBecomesTask = 120;

class Log {
 public:
  // The log read from `path`; an empty one when the file is missing or
  // can't be understood (which is then set aside). It saves to `path`.
  static Log open(const std::filesystem::path& path);

  // One sweep: notes who started working, began to wait or finished, and
  // the done tasks not noted yet; saves when that changed anything.
  void observe(std::uint64_t now, const std::vector<Look>& looks, const std::vector<TaskDone>& done,
               const TurnOf& turn_of);
  // Notes a task's finish, taking over its agent's turn of the last 2 minutes.
  void task_done(std::uint64_t now, const TaskDone& task);
  // Forgets the finished tasks the service no longer knows.
  void keep_tasks(const std::vector<std::string>& ids);
  Summary summary(std::uint64_t since, std::uint64_t until, std::vector<Waiting> waiting,
                  const std::vector<std::string>& still_working) const;

  // Writes away.json whole; nothing without a path.
  std::expected<void, std::string> save() const;
  // away.json's text: one compact object.
  std::string text() const;

  std::vector<Event> events;          // oldest first
  std::map<std::string, Now> agents;  // each watched agent at the last sweep
  std::set<std::string> told;         // tasks whose finish is in the log
  std::optional<std::filesystem::path> path;

 private:
  void prune(std::uint64_t now);
  What::Finished turn(const std::string& agent, const TurnOf& turn_of) const;
};

// The process's log, away.json beside settings.json; opened on first use.
locks::Named<Log>& shared();

// The texts without repeats, each first occurrence in its place.
std::vector<std::string> dedup(const std::vector<std::string>& texts);

// `path` relative to `root` when it lies inside it, else unchanged.
std::string relative(const std::string& path, const std::optional<std::string>& root);

}  // namespace away
