/*
 * Turns the files and message a person confirmed into one Git commit, or into a refusal that says
 * why not. The checks that only read come first, so a refusal from them leaves the repository as
 * it was. The writing steps follow in a fixed order: make the new branch if one was asked for,
 * mark untracked files, commit. If marking or committing fails, a local undo takes back the
 * earlier steps. Once the commit exists, its id and branch are read back for the caller.
 */
#include "git/commit.h"

#include <fmt/format.h>

#include "git/preview.h"
#include "common/failure_code.h"
#include "git/run.h"
#include "git/words.h"
#include "text/text.h"

namespace commit {
namespace {

constexpr std::chrono::seconds kStep{10};
// Much longer than kStep because git commit can run the project's hooks, which may take minutes.
constexpr std::chrono::seconds kCommit{300};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Loses the reason for a failed read, so it suits only values the caller can do without.
std::string read_or_empty(const std::string& root, const std::vector<std::string>& args, const env::Env& env) {
  return run::read_within(root, args, kStep, env).value_or("");
}

}  // namespace

std::optional<Refusal> bad_branch(const std::string& folder, const std::string& name, const env::Env& env) {
  // Only success matters here; the text Git prints is not used.
  if (run::read_within(folder, {"check-ref-format", "--branch", name}, kStep, env)) return std::nullopt;
  return Refusal{std::string(failure_code::bad_branch),
                 fmt::format("\"{}\" can't be a branch's name. Pick another.", name)};
}

std::expected<Committed, Refusal> commit(const std::string& folder,
                                         const std::optional<std::vector<task::Change>>& changes,
                                         const Confirmed& confirmed, const env::Env& env) {
  auto project = Project::of(folder, env);
  if (!project) return std::unexpected(not_git(folder_name(folder)));
  if (!changes) return std::unexpected(unknown_changes());
  if (auto busy = project->busy()) return std::unexpected(*busy);
  auto subject = words::one_line(confirmed.subject);
  if (subject.empty())
    return std::unexpected(
        Refusal{std::string(failure_code::no_subject), "Write the commit's first line, then commit."});
  if (confirmed.paths.empty())
    return std::unexpected(Refusal{std::string(failure_code::no_files), "Tick at least one file to commit."});
  for (const auto& path : confirmed.paths) {
    bool the_tasks = false;
    // Compares exact path strings, and one path outside the task's changes refuses the whole
    // commit; nothing is quietly left out at this stage.
    for (const auto& change : *changes) the_tasks |= change.path == path;
    if (!the_tasks)
      return std::unexpected(Refusal{
          "not_the_tasks", fmt::format("Vorn only commits the files this task changed, and {} isn't one.", path)});
  }
  if (!project->has_identity()) return std::unexpected(Refusal{std::string(failure_code::no_identity), no_identity()});
  // Looks at the files again as they are now, since they may have changed after the preview. A
  // ticked path with no entry any more simply drops out below, and the commit is refused only if
  // none is left.
  auto classified = classify(*project, folder, *changes, std::nullopt);
  if (!classified) return std::unexpected(classified.error());

  auto below = project->inside(folder);
  std::vector<std::string> chosen, added;
  for (const auto& entry : classified->entries) {
    if (entry.file.state == "ignored") continue;
    bool ticked = false;
    for (const auto& path : confirmed.paths) ticked |= path == entry.file.path;
    if (!ticked) continue;
    // Confirmed paths are relative to the task's folder, but Git runs at the project's root. With
    // the folder at "core", "src/a.cpp" becomes "core/src/a.cpp".
    chosen.push_back(below.empty() ? entry.file.path : below + "/" + entry.file.path);
    if (entry.code == "??") added.push_back(chosen.back());
  }
  if (chosen.empty()) return std::unexpected(nothing_left());

  // A missing name and one made only of spaces both end up empty, which means commit on the
  // current branch.
  std::string fresh(text::trim(confirmed.new_branch.value_or("")));
  if (!project->branch && fresh.empty())
    return std::unexpected(Refusal{std::string(failure_code::detached),
                                   fmt::format("{} isn't on a branch right now (a detached HEAD). Commit "
                                               "on a new branch, or switch to one first.",
                                               project->name)});
  const auto& root = project->root;
  if (!fresh.empty()) {
    if (auto bad = bad_branch(root, fresh, env)) return std::unexpected(*bad);
    if (project->branch_exists(fresh))
      return std::unexpected(Refusal{std::string(failure_code::branch_taken),
                                     fmt::format("There's a branch called {} already. Pick another name.", fresh)});
    // Switching with -c carries uncommitted changes over to the new branch. A failure here returns
    // without undo, since no earlier step has written anything.
    if (auto made = write(root, {"switch", "--quiet", "-c", fresh}, kStep, env); !made)
      return std::unexpected(Refusal{std::string(failure_code::git_failed),
                                     fmt::format("Vorn couldn't make the branch {} ({}).", fresh, made.error())});
  }
  // Puts back what our own steps did, ignoring failures.
  auto undo = [&] {
    // The order matters: files are unmarked first, then the person's branch is restored, and only
    // then is the new one deleted, because Git won't delete the branch that is checked out.
    if (!added.empty()) (void)write(root, with({"reset", "--quiet", "--"}, added), kStep, env);
    if (!fresh.empty() && project->branch) {
      (void)write(root, {"switch", "--quiet", *project->branch}, kStep, env);
      (void)write(root, {"branch", "-D", fresh}, kStep, env);
    }
  };
  if (!added.empty()) {
    // A commit limited to given paths refuses those Git doesn't know. Intent-to-add records the
    // path without its contents, which is enough for the commit to accept it.
    if (auto marked = write(root, with({"add", "--intent-to-add", "--"}, added), kStep, env); !marked) {
      undo();
      return std::unexpected(
          Refusal{std::string(failure_code::git_failed), fmt::format("Git didn't commit: {}", marked.error())});
    }
  }
  // With --only, Git takes the listed files as they are on disk and leaves out whatever else is
  // staged.
  std::vector<std::string> args{"commit", "--quiet", "--only", "-m", subject};
  // Git makes each -m a separate paragraph, so the body is set off from the subject by a blank
  // line. An empty body adds no second -m.
  if (auto body = text::trim(confirmed.body); !body.empty()) args.insert(args.end(), {"-m", std::string(body)});
  // Ends the options, so a file whose name starts with a dash is still read as a path.
  args.push_back("--");
  if (auto made = write(root, with(args, chosen), kCommit, env); !made) {
    undo();
    return std::unexpected(
        Refusal{std::string(failure_code::commit_failed), fmt::format("Git didn't commit: {}", made.error())});
  }
  // The commit is already made, so a failed read here leaves a field empty and must not become a
  // refusal.
  Committed out{.commit = read_or_empty(root, {"rev-parse", "HEAD"}, env),
                .short_id = read_or_empty(root, {"rev-parse", "--short", "HEAD"}, env)};
  if (auto branch = run::read_within(root, {"symbolic-ref", "--quiet", "--short", "HEAD"}, kStep, env))
    out.branch = *branch;
  return out;
}

}  // namespace commit
