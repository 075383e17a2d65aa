// The git project of a folder, why a commit must wait, who the person is
// for git, branches, and where each file a task changed stands in git.
// Every command is a read with the 10-second limit, in the project's root.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env/env.h"
#include "task/task.h"

namespace commit {

// Why an operation can't go on: a code word for the app and a sentence.
struct Refusal {
  std::string code;
  std::string message;
  bool operator==(const Refusal&) const = default;
};

// The folder or one of its parents holds an entry ".git".
bool looks_like_repo(const std::string& folder);

struct Project {
  std::string root;                       // as rev-parse --show-toplevel prints it
  std::string name;                       // the root's last component
  std::string git_dir;                    // absolute; a linked worktree's own
  std::optional<std::string> branch;      // none when HEAD is detached
  const env::Env* env = &env::process();  // what its git commands run in; must outlive it

  static std::optional<Project> of(const std::string& folder, const env::Env& env = env::process());

  // `path` relative to the root, components joined with "/"; empty for
  // the root itself or a path outside it.
  std::string inside(const std::string& path) const;
  // A merge, rebase, cherry-pick or revert under way, the index locked, or
  // files with conflicts.
  std::optional<Refusal> busy() const;
  bool has_identity() const;
  // The settings whose names match the extended regular expression
  // `pattern` (section and key in lower case, as git prints them), in git's
  // order: a later one of a name overrides an earlier. Empty when none
  // match or git fails.
  std::vector<std::pair<std::string, std::string>> settings(const std::string& pattern) const;
  bool branch_exists(const std::string& name) const;
  // `wanted`, else wanted-2 ... wanted-99, else wanted-<our pid>.
  std::string free_branch(const std::string& wanted) const;
  // The branch the remote's HEAD names, else its main, else its master.
  std::optional<std::string> default_branch(const std::string& remote) const;
};

// "Git doesn't know your name and email yet. ..."
std::string no_identity();

// One changed file as the commit preview shows it.
struct File {
  std::string path;   // relative to the task's folder
  std::string how;    // "added", "edited" or "deleted"
  std::string state;  // "ready", "yours_too" or "ignored"
  bool ticked = false;
  bool operator==(const File&) const = default;
};
void to_json(nlohmann::json& out, const File& file);

// A file with its two-letter status code ("??" untracked, "!!" ignored).
struct Entry {
  File file;
  std::string code;
};

struct Classified {
  std::vector<Entry> entries;  // in the order of the changes
  std::size_t already = 0;     // changes git no longer lists
};

inline constexpr std::size_t kMostFiles = 2000;

// The task's changes against `git status` of exactly their paths; `before`
// holds the paths (root-relative, "dir/" for an untracked folder) that were
// changed before the task started.
std::expected<Classified, Refusal> classify(const Project& project, const std::string& folder,
                                            const std::vector<task::Change>& changes,
                                            const std::optional<std::vector<std::string>>& before);

// The (code, path) entries of `git status --porcelain=v1 -z` output, in
// order; pieces shorter than four bytes are skipped.
std::vector<std::pair<std::string, std::string>> porcelain(std::string_view out);

// The last component of a folder path, broken UTF-8 made U+FFFD.
std::string folder_name(const std::string& folder);

}  // namespace commit
