// Undo: the snapshot store. Before a task's agent starts, the task's folder
// is copied as clones into the data folder's "snapshots" (one folder per
// task id with its record taken.json and the copy "files"), or the record
// says in one sentence why undo is off. Afterwards the store splits the
// folder's changes into the task's and others', puts chosen ones back,
// says what undo can't take back, and diffs a file against its copy.
//
// `Store` is a plain value built afresh for each operation; nothing of it
// lives between calls. The only shared state is the 30-second cache of
// undo-off answers, behind the "undo cache" lock, which is never held while
// a folder is examined. Snapshot folders themselves have no lock: callers
// don't take, undo or empty one task's snapshot from two threads at once.
//
//   auto taken = snapshot::before_task("task-1", "/Users/me/app");
//   auto plan = snapshot::plan("task-1");  // later: what an undo would do
//   auto done = snapshot::restore_choosing("task-1", {});
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "snapshot/after/calls.h"
#include "snapshot/after/touched.h"
#include "snapshot/cannot_undo.h"
#include "snapshot/diff/diff.h"
#include "snapshot/tree/tree.h"

namespace snapshot {

inline constexpr std::uint64_t kMostAge = 604'800;  // seconds a snapshot is kept

// taken.json.
struct Record {
  std::string task_id;
  std::string folder;       // as the caller passed it
  std::string real_folder;  // canonical, or the folder as passed
  bool undo = false;
  std::optional<std::string> why_not;
  std::uint64_t taken_at = 0;
  std::optional<std::uint64_t> restored_at;

  // Pretty JSON in record order, absent keys left out, no final line feed.
  std::string text() const;
  static std::optional<Record> parse(std::string_view text);
};

// What taking a snapshot answers.
struct Taken {
  std::string task_id;
  std::string folder;
  bool undo = false;
  std::optional<std::string> why_not;
};
void to_json(nlohmann::json& out, const Taken& taken);

// What an undo would do.
struct Plan {
  std::vector<tree::Change> by_task;
  std::vector<tree::Change> by_others;
  bool record_found = false;
  std::vector<std::string> also_by_you;
};
void to_json(nlohmann::json& out, const Plan& plan);

// What an undo did.
struct Restored {
  std::vector<std::string> restored;
  std::vector<CannotUndo> cannot_undo;
};
void to_json(nlohmann::json& out, const Restored& restored);

// A task's record and its snapshot folder, when it can be undone.
struct Undoable {
  Record record;
  std::filesystem::path task_dir;
};

struct Store {
  std::filesystem::path root;  // the data folder's "snapshots"
  std::filesystem::path home;  // empty when HOME is unset
  after::Locations agents;     // where the agents' own records are
  std::uint64_t limit = 50'000;

  static Store everyday(const env::Env& env = env::process());

  std::optional<std::filesystem::path> task_dir(const std::string& task_id) const;
  std::optional<std::string> reason_off(const std::string& folder, bool check_size) const;
  Taken before_task(const std::string& task_id, const std::string& folder, std::uint64_t now) const;
  std::size_t clean_older_than(std::uint64_t now, std::uint64_t most_age) const;
  std::expected<void, std::error_code> save(const std::filesystem::path& task_dir, const Record& record) const;
  std::expected<Record, std::string> record(const std::string& task_id) const;
  std::optional<std::string> why_not(const std::string& task_id, const std::string& folder) const;
  std::uint64_t space_used() const;
  std::size_t empty() const;

  std::expected<Undoable, std::string> undoable(const std::string& task_id) const;
  std::expected<std::vector<tree::Change>, std::string> changes(const std::string& task_id) const;
  // The changes file by file: no folder lines, nothing inside ".git".
  std::expected<std::vector<tree::Change>, std::string> changed_files(const std::string& task_id) const;
  after::Calls calls(const Record& record) const;
  std::pair<after::Touched, bool> touched(const Record& record) const;
  std::expected<Plan, std::string> plan(const std::string& task_id) const;
  std::expected<Restored, std::string> restore(const std::string& task_id, std::uint64_t now,
                                               const std::vector<std::string>& anyway) const;
  std::expected<diff::FileDiff, std::string> file_diff(const std::string& task_id, const std::string& path) const;
};

// The cloud-storage checks of `reason_off`, on resolved paths.
std::optional<std::string> cloud_reason(const std::filesystem::path& folder, const std::filesystem::path& home);

// Why undo would be off for a folder, with the size check, cached for 30
// seconds of `clock` per folder text.
std::optional<std::string> undo_off_reason(const std::string& folder, clocks::Clock& clock = clocks::real());
// The same for a change at `path`, as the risk rules ask about a file a
// command names: a path that is no folder (a file, or one not made yet) is
// judged by the nearest folder that holds it, whose snapshot would bring it back.
std::optional<std::string> undo_off_reason_at(std::string_view path, clocks::Clock& clock = clocks::real());

// Each builds the store with `Store::everyday` of `env`, reads the wall
// clock where it needs now, and calls the method of the same name.
Taken before_task(const std::string& task_id, const std::string& folder, const env::Env& env = env::process());
std::optional<std::string> why_not(const std::string& task_id, const std::string& folder,
                                   const env::Env& env = env::process());
std::uint64_t space_used(const env::Env& env = env::process());
std::size_t empty(const env::Env& env = env::process());
std::expected<std::vector<tree::Change>, std::string> changes(const std::string& task_id,
                                                              const env::Env& env = env::process());
std::expected<Plan, std::string> plan(const std::string& task_id, const env::Env& env = env::process());
std::expected<Restored, std::string> restore_choosing(const std::string& task_id,
                                                      const std::vector<std::string>& anyway,
                                                      const env::Env& env = env::process());

// Removes a tree even where it holds folders without write permission.
std::expected<void, std::error_code> make_writable_and_remove(const std::filesystem::path& path);

}  // namespace snapshot
