// The conductor's git: worktrees and branches of a run's parts, their
// commits and merges. Each operation runs git one command after another on
// the caller's thread, through the git runner's cleaned environment and
// with a time limit; failures are sentences for the person. No state, no
// lock: the conductor decides what runs at once.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace conductor::git {

inline constexpr std::chrono::seconds kLimit{120};  // any one git command
inline constexpr const char* kEmail = "vorn@vorn.invalid";

// One finished git process.
struct Outcome {
  bool ok = false;  // exit status 0
  std::string out;  // bytes as git wrote them
  std::string err;
};

// git -C <folder> [-c commit.gpgsign=false] <args>; with `committer`, the
// fallback identity when the repository has no usable one. Fails when git
// can't start or ran past the limit.
std::expected<Outcome, std::string> run(const std::string& folder, const std::vector<std::string>& args,
                                        bool committer = false);
// Status 0: the output as UTF-8; otherwise the last non-blank line of the
// output, else of the errors, else "git failed".
std::expected<std::string, std::string> said(const Outcome& outcome);

std::expected<std::string, std::string> tip(const std::string& folder);
// HEAD's commit id, or "<project> has no commit yet…".
std::expected<std::string, std::string> head(const std::string& root);
bool dirty(const std::string& folder);
// Everything in the worktree committed (hooks skipped); the commit id.
std::expected<std::string, std::string> commit_all(const std::string& worktree, const std::string& message);
// "/.vorn/" in the repository's info/exclude.
std::expected<void, std::string> exclude_vorn(const std::string& root);
std::expected<void, std::string> add_worktree(const std::string& root, const std::string& worktree,
                                              const std::string& branch, const std::string& base);
bool branch_exists(const std::string& root, const std::string& branch);
std::expected<void, std::string> remove_worktree(const std::string& root, const std::string& worktree, bool force);
// Deletes a branch; the outcome is of no interest to its callers.
void delete_branch(const std::string& root, const std::string& branch);

// A merge that stopped: the unmerged files (none: it failed for another
// reason, said in `reason`). The worktree is left without a merge going on.
struct Unmerged {
  std::vector<std::string> files;
  std::string reason;
};
std::expected<void, Unmerged> merge(const std::string& worktree, const std::string& branch, const std::string& message);

struct Change {
  std::string path;
  std::string how;  // "added", "deleted" or "edited"
  bool operator==(const Change&) const = default;
};
std::vector<Change> changed(const std::string& worktree, const std::string& from, const std::string& to);
// What the worktree holds now against a commit: its commits, its changes
// not committed and its new files not ignored.
std::vector<Change> changed_since(const std::string& worktree, const std::string& from);
// `git diff --name-status --no-renames -z` output read into changes.
std::vector<Change> read_changes(std::string_view output);
std::optional<std::string> file_at(const std::string& worktree, const std::string& revision, const std::string& path);

std::string name_of(const std::string& path);
std::optional<std::string> root_of(const std::string& folder);
std::string inside_root(const std::string& folder, const std::string& root);
std::string tree_path(const std::string& root, const std::string& name);
// Whether anything (a link included) is at a worktree's path.
bool tree_exists(const std::string& path);

}  // namespace conductor::git
