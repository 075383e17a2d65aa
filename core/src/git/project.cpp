/*
 * Finds the git project around a folder and answers questions about it by running git and by
 * looking into the git folder. `Project::of` gives the root, git folder, branch and environment
 * that the other methods use for their own commands. `classify` turns a task's changes into
 * root-relative paths, asks git for their status and sorts them by it and by the paths changed
 * before the task.
 */
#include "git/project.h"

#include <unistd.h>

#include <filesystem>
#include <fmt/format.h>
#include <map>

#include "base/utf8/utf8.h"
#include "common/failure_code.h"
#include "git/run.h"
#include "text/text.h"

namespace commit {
namespace {

namespace fs = std::filesystem;

// The limit holds for each command, and `Project::of` can run four of them in a row.
constexpr std::chrono::seconds kRead{10};

std::expected<std::string, std::string> read(const std::string& root, const std::vector<std::string>& args,
                                             const env::Env& env) {
  return run::read_within(root, args, kRead, env);
}

// For questions git answers by its exit status. A command that fails for another reason, such as
// running out of time, also reads as no.
bool succeeds(const std::string& root, const std::vector<std::string>& args, const env::Env& env) {
  return read(root, args, env).has_value();
}

// `canonical` fails for a path that doesn't exist, such as a deleted file. The path is then only
// tidied as text, with its symlinks left unresolved.
fs::path canonical_or_given(const std::string& path) {
  std::error_code ec;
  auto out = fs::canonical(path, ec);
  return ec ? fs::path(path).lexically_normal() : out;
}

// `symlink_status` doesn't follow links, so a link whose target is gone still counts as present.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

// Walks up without starting git: "/a/b" looks for /a/b/.git, /a/.git and /.git. A `.git` that is a
// file, as in a linked worktree, counts too. The walk ends at the root, which is its own parent,
// or at the empty end of a relative path.
bool looks_like_repo(const std::string& folder) {
  for (fs::path at = fs::path(folder).lexically_normal();; at = at.parent_path()) {
    if (present(at / ".git")) return true;
    if (at == at.parent_path() || at.empty()) return false;
  }
}

// A trailing slash makes the last component empty, so "/a/b/" is first cut to "/a/b" and gives
// "b". The root "/" has no component and gives an empty name.
std::string folder_name(const std::string& folder) {
  fs::path path(folder);
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return utf8::lossy(path.filename().string());
}

std::optional<Project> Project::of(const std::string& folder, const env::Env& env) {
  if (!looks_like_repo(folder)) return std::nullopt;
  // One call reads the root, the git folder and the branch; it fails while
  // the branch has no commit yet, and can't be split into lines when a
  // path holds a line feed: then each is read on its own.
  if (auto all =
          read(folder, {"rev-parse", "--show-toplevel", "--absolute-git-dir", "--symbolic-full-name", "HEAD"}, env)) {
    // These views point into `all`, so the values kept in the project are copied into strings.
    std::vector<std::string_view> lines;
    for (std::string_view rest = *all;;) {
      auto feed = rest.find('\n');
      lines.push_back(rest.substr(0, feed));
      if (feed == std::string_view::npos) break;
      rest.remove_prefix(feed + 1);
    }
    constexpr std::string_view kHeads = "refs/heads/";
    // Anything but three lines ending in HEAD or a named branch goes to the separate reads below.
    // "refs/heads/feature/x" gives the branch "feature/x"; a plain "HEAD" means detached and
    // leaves the branch unset.
    if (lines.size() == 3 &&
        (lines[2] == "HEAD" || (lines[2].starts_with(kHeads) && lines[2].size() > kHeads.size()))) {
      Project project{.root = std::string(lines[0]),
                      .name = folder_name(std::string(lines[0])),
                      .git_dir = std::string(lines[1]),
                      .env = &env};
      if (lines[2] != "HEAD") project.branch = std::string(lines[2].substr(kHeads.size()));
      return project;
    }
  }
  auto root = read(folder, {"rev-parse", "--show-toplevel"}, env);
  if (!root) return std::nullopt;
  auto git_dir = read(*root, {"rev-parse", "--absolute-git-dir"}, env);
  if (!git_dir) return std::nullopt;
  Project project{.root = *root, .name = folder_name(*root), .git_dir = *git_dir, .env = &env};
  // `symbolic-ref` also names a branch that has no commit yet. It fails on a detached HEAD, and
  // the branch then stays unset.
  if (auto branch = read(*root, {"symbolic-ref", "--quiet", "--short", "HEAD"}, env); branch && !branch->empty())
    project.branch = *branch;
  return project;
}

// Both sides are resolved first, so a folder reached through a symlink still matches the root git
// prints. Whole components are compared: with the root /a/b, /a/b/c/d gives "c/d", while /a/bc is
// outside.
std::string Project::inside(const std::string& path) const {
  auto full = canonical_or_given(path);
  auto top = canonical_or_given(root);
  auto at = full.begin();
  for (auto part = top.begin(); part != top.end(); ++part, ++at) {
    if (part->empty()) continue;  // a trailing separator of the root
    if (at == full.end() || *at != *part) return "";
  }
  std::vector<std::string> rest;
  for (; at != full.end(); ++at)
    if (!at->empty()) rest.push_back(at->string());
  return text::join(rest, "/");
}

// The order decides which sentence is shown: a merge that stopped on conflicts is reported as a
// merge. The conflict check at the end catches unmerged files without such an operation, as a
// stash pop can leave them.
std::optional<Refusal> Project::busy() const {
  struct Under {
    std::vector<const char*> files;
    const char* word;
    std::string_view code;
  };
  static const Under unders[] = {{{"MERGE_HEAD"}, "merge", failure_code::merging},
                                 {{"rebase-merge", "rebase-apply"}, "rebase", failure_code::rebasing},
                                 {{"CHERRY_PICK_HEAD"}, "cherry-pick", failure_code::cherry_picking},
                                 {{"REVERT_HEAD"}, "revert", failure_code::reverting}};
  for (const auto& under : unders)
    for (const char* file : under.files)
      if (present(fs::path(git_dir) / file))
        return Refusal{std::string(under.code),
                       fmt::format("{} is in the middle of a {}. Finish or abort it in your terminal, "
                                   "then try again.",
                                   name, under.word)};
  if (present(fs::path(git_dir) / "index.lock"))
    return Refusal{std::string(failure_code::locked),
                   fmt::format("Another git command is working in {}. Wait for it to finish, then try again.", name)};
  // The index alone tells the conflicts: no file of the work tree is read.
  if (auto conflicted = read(root, {"ls-files", "--unmerged"}, *env); conflicted && !text::is_blank(*conflicted))
    return Refusal{
        std::string(failure_code::conflicts),
        fmt::format("{} has files with merge conflicts. Resolve them in your terminal, then try again.", name)};
  return std::nullopt;
}

// The last value of each name counts, as it does for git. A name set globally but blank in the
// project's own settings is therefore not filled.
bool Project::has_identity() const {
  std::map<std::string, std::string, std::less<>> last;
  for (auto& [name, value] : settings("^user\\.(name|email)$")) last.insert_or_assign(name, std::move(value));
  auto filled = [&](std::string_view name) {
    auto found = last.find(name);
    return found != last.end() && !text::is_blank(found->second);
  };
  return filled("user.name") && filled("user.email");
}

std::vector<std::pair<std::string, std::string>> Project::settings(const std::string& pattern) const {
  std::vector<std::pair<std::string, std::string>> out;
  auto listed = read(root, {"config", "-z", "--get-regexp", pattern}, *env);
  if (!listed) return out;
  // Each entry is "name\nvalue\0"; a setting without a value is "name\0".
  std::string_view rest = *listed;
  while (!rest.empty()) {
    // The last entry may lack its NUL: `substr` then takes the rest, and the `min` below keeps the
    // removal within bounds.
    auto entry = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    // Only the first line feed separates name from value, so a value may hold line feeds itself.
    auto feed = entry.find('\n');
    if (feed == std::string_view::npos)
      out.emplace_back(entry, "");
    else
      out.emplace_back(entry.substr(0, feed), entry.substr(feed + 1));
  }
  return out;
}

std::string no_identity() {
  return "Git doesn't know your name and email yet. Set them with git config --global user.name and user.email, "
         "then commit.";
}

// The full "refs/heads/" name keeps a tag or a remote's branch of the same name from counting.
bool Project::branch_exists(const std::string& branch) const {
  return succeeds(root, {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/heads/" + branch}, *env);
}

// With "fix" and "fix-2" taken, the result is "fix-3".
std::string Project::free_branch(const std::string& wanted) const {
  if (!branch_exists(wanted)) return wanted;
  for (int n = 2; n <= 99; ++n) {
    auto candidate = fmt::format("{}-{}", wanted, n);
    if (!branch_exists(candidate)) return candidate;
  }
  return fmt::format("{}-{}", wanted, getpid());
}

// Reads only the refs stored locally, without contacting the remote. For origin,
// "origin/release/2" gives "release/2". The remote's HEAD may never have been recorded, hence the
// two usual names after it.
std::optional<std::string> Project::default_branch(const std::string& remote) const {
  auto head = read(root, {"symbolic-ref", "--quiet", "--short", "refs/remotes/" + remote + "/HEAD"}, *env);
  if (head && head->starts_with(remote + "/")) return head->substr(remote.size() + 1);
  for (const char* branch : {"main", "master"})
    if (succeeds(root,
                 {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/remotes/" + remote + "/" + branch},
                 *env))
      return branch;
  return std::nullopt;
}

// Each piece is two status letters, a space and the path: " M a.txt" gives (" M", "a.txt"). The
// output must come from `--no-renames`, since a rename would add a second path as a piece of its
// own.
std::vector<std::pair<std::string, std::string>> porcelain(std::string_view out) {
  std::vector<std::pair<std::string, std::string>> entries;
  while (!out.empty()) {
    auto end = out.find('\0');
    auto piece = out.substr(0, end);
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    if (piece.size() >= 4) entries.emplace_back(piece.substr(0, 2), piece.substr(3));
  }
  return entries;
}

void to_json(nlohmann::json& out, const File& file) {
  out = {{"path", file.path}, {"how", file.how}, {"state", file.state}, {"ticked", file.ticked}};
}

std::expected<Classified, Refusal> classify(const Project& project, const std::string& folder,
                                            const std::vector<task::Change>& changes,
                                            const std::optional<std::vector<std::string>>& before) {
  if (changes.size() > kMostFiles)
    return std::unexpected(
        Refusal{std::string(failure_code::too_many), fmt::format("This task changed more than {} files, more than Vorn "
                                                                 "commits at once. Commit them in your terminal.",
                                                                 kMostFiles)});
  Classified out;
  // With no paths after "--", `git status` would list the whole project, so an empty list must
  // stop here.
  if (changes.empty()) return out;
  // Git prints paths from the root while changes are relative to the task's folder: in the folder
  // "core", "a.cpp" becomes "core/a.cpp".
  auto below = project.inside(folder);
  std::vector<std::string> specs;
  specs.reserve(changes.size());
  for (const auto& change : changes) specs.push_back(below.empty() ? change.path : below + "/" + change.path);

  // `--untracked-files=all` lists each new file by itself, so a file in a new folder is found by
  // its exact path.
  std::vector<std::string> args{
      "status", "--porcelain=v1", "-z", "--no-renames", "--untracked-files=all", "--ignored=matching", "--"};
  args.insert(args.end(), specs.begin(), specs.end());
  auto status = read(project.root, args, *project.env);
  if (!status)
    return std::unexpected(Refusal{std::string(failure_code::git_failed),
                                   fmt::format("Vorn couldn't read {} with git ({}).", project.name, status.error())});

  std::map<std::string, std::string, std::less<>> codes;
  for (auto& [code, path] : porcelain(*status)) codes.insert_or_assign(std::move(path), std::move(code));

  // An entry "new/" covers "new/a.txt" but not "newer/a.txt", because the slash is part of the
  // prefix. With `before` unknown nothing matches, so such files come out as ready.
  auto yours = [&](const std::string& spec) {
    if (!before) return false;
    for (const auto& path : *before)
      if (path == spec || (path.ends_with('/') && spec.starts_with(path))) return true;
    return false;
  };
  // An ignored folder is listed once, as "dir/", for every file in it.
  auto listed = [&](const std::string& spec) {
    // The exact path is tried first, then each parent from the top: "build/out/a.o" tries "build/"
    // and then "build/out/". Only a folder with the code "!!" is accepted.
    auto code = codes.find(spec);
    for (auto slash = spec.find('/'); code == codes.end() && slash != std::string::npos;
         slash = spec.find('/', slash + 1))
      if (auto folder = codes.find(std::string_view(spec).substr(0, slash + 1));
          folder != codes.end() && folder->second == "!!")
        code = folder;
    return code;
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto code = listed(specs[i]);
    // Git lists no difference for this path, so the change was committed or undone; it is counted
    // but gets no entry.
    if (code == codes.end()) {
      ++out.already;
      continue;
    }
    // Ignored is tested before yours_too, and only ready files start ticked. The entry keeps the
    // path relative to the task's folder, not the root-relative one used for the lookup.
    std::string state = code->second == "!!" ? "ignored" : yours(specs[i]) ? "yours_too" : "ready";
    out.entries.push_back({File{changes[i].path, changes[i].how, state, state == "ready"}, code->second});
  }
  return out;
}

}  // namespace commit
