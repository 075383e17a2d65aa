// Every git command of the transfer: the program "git" with a fixed prefix
// and a cleaned environment, run as an argument list through the process
// module (never a shell), with a generous time limit that kills its
// process group. `Borrowed` snapshots a project's working tree as a commit
// in a scratch bare repository that borrows the project's objects, so the
// project's own objects, refs and index are never written.
//
//   auto repo = git::Repo::find(folder);
//   auto borrowed = git::Borrowed::create(*repo);
//   auto tree = borrowed->working_tree(base, skipped);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/process.h"
#include "transfer/skip/skip.h"
#include "transfer/transfer.h"

namespace transfer::git {

// Who the transfer's own commits are by, when the project names nobody.
inline constexpr std::string_view commit_name = "Vorn Cloud";
inline constexpr std::string_view commit_email = "cloud@vorn.invalid";

// "git -C folder -c gc.auto=0 -c maintenance.auto=false -c core.quotepath=off";
// the caller appends its arguments. It runs in `env`, which must outlive it.
process::Command git(const fs::path& folder, const env::Env& env = env::process());
// The command with `args` appended.
process::Command with(process::Command command, std::initializer_list<std::string_view> args);
// Standard output of a command that exited 0, else "git_failed".
Result<std::string> run(const process::Command& command);
// Standard output as text, trimmed.
Result<std::string> line(const process::Command& command);
// Standard output split at zero bytes ("-z" listings).
Result<std::vector<std::string>> paths(const process::Command& command);
// Whether it started and exited 0; never a refusal.
bool ok(const process::Command& command);

// A tree's listing with sizes ("ls-tree -r -l -z") counted as it comes,
// against at most `most_files` entries whose blobs add up to at most
// `most_bytes`.
class TreeCount {
 public:
  TreeCount(uint64_t most_files, uint64_t most_bytes) : files_(most_files), bytes_(most_bytes) {}
  // The next piece of the listing; false once past a limit, or when it
  // isn't a listing git writes.
  bool add(std::string_view piece);
  // Whether the listing so far ended with a whole entry.
  bool done() const { return pending_.empty(); }

 private:
  // A path is at most a few KiB; a longer entry isn't git's.
  static constexpr size_t kMostEntry = 64 << 10;
  // "<mode> <type> <object> <size>\t<path>", the size "-" for what isn't
  // a blob.
  bool entry(std::string_view line);

  uint64_t files_, bytes_;
  std::string pending_;
};

// Whether the commit's tree holds at most `most_files` entries whose
// blobs add up to at most `most_bytes`. The listing is read as it comes
// and git is stopped once past either, so a tree that names the same
// subtree over and over costs no more than the limits.
Result<bool> tree_within(const fs::path& folder, std::string_view commit, uint64_t most_files, uint64_t most_bytes);

bool has_commit(const fs::path& folder, std::string_view revision, const env::Env& env = env::process());
std::optional<std::string> commit(const fs::path& folder, std::string_view revision);
bool has_ref(const fs::path& folder, std::string_view ref);
bool branch_name_ok(const fs::path& folder, std::string_view branch);
// Stages everything but the skipped paths, through a pathspec file in `folder`.
Done add_all(process::Command command, const std::vector<skip::Skipped>& skipped, const fs::path& folder);
// `git` for the folder, with our commit identity.
process::Command git_as_vorn(const fs::path& folder);

struct Repo {
  fs::path root;  // the working tree's top, as git says it
  static std::optional<Repo> find(const fs::path& start);
  std::optional<std::string> branch() const;
  bool is_shallow() const;
};

class Borrowed {
 public:
  static Result<Borrowed> create(const Repo& repo);

  // `git` for the project's root, writing objects into the scratch
  // repository and staging into the scratch index.
  process::Command in_project() const;
  Result<std::string> working_tree(const std::optional<std::string>& base, const std::vector<skip::Skipped>& skipped);
  Result<std::string> commit(std::string_view tree, const std::optional<std::string>& parent, std::string_view message);
  Done set_ref(std::string_view name, std::string_view value);
  Done bundle(const fs::path& file);
  Done bundle_without(const fs::path& file, const std::optional<std::string>& commit);

  const fs::path& bare() const { return bare_; }

 private:
  Borrowed(Scratch scratch, fs::path root, std::string index, std::string objects);
  Scratch scratch;
  fs::path root;
  std::string index;
  std::string objects;
  fs::path bare_;
};

}  // namespace transfer::git
