// Bringing the parts' branches together per repository, what that changed,
// one file's diff, and ending a run.
#include <fmt/format.h>

#include "conductor/conductor.h"
#include "conductor/git.h"

namespace conductor {
namespace {

// Merges the finished parts of a run onto one new branch per repository, then lets the app list
// and view what changed. The merging happens in a temporary worktree, and its outcome is kept in
// the project's `together`, which decides what changes and diff show: the merged branch, or each
// part's own worktree until then. together and dismiss alter the run and hold BUSY throughout;
// changes and diff only read a copy. dismiss takes the run out of the store and clears up its
// tasks, agents and worktrees.
constexpr std::size_t kDiffBytes = 1'048'576;

// A conflict fills `together` too, so its presence alone doesn't mean merged.
bool is_merged(const Project& project) { return project.together && project.together->state == "merged"; }

// A side with no bytes counts as small.
bool too_big(const std::optional<std::string>& bytes) { return bytes && bytes->size() > kDiffBytes; }

std::string part_message(const Run& run, std::size_t i) {
  return fmt::format("Vorn: part {} of {}: {}", i + 1, run.name, run.parts[i].plan.title);
}

// The parts already merged whose own changes touch one of the files, then
// the part whose merge conflicted.
Conflict conflict_of(const Run& run, const Project& project, const std::vector<std::size_t>& merged,
                     std::size_t stopped, std::vector<std::string> files) {
  // Each index in `merged` has a tip, because bring_together skips parts without one; that makes
  // the dereference below valid. Example: parts 1 and 2 are merged and part 3 conflicts in a file
  // only part 2 changed, so `parts` becomes 2, 3.
  Conflict out;
  for (auto i : merged) {
    bool touches = false;
    for (const auto& change : git::changed(project.root, project.base, *run.parts[i].tip))
      touches |= std::ranges::find(files, change.path) != files.end();
    if (touches) out.parts.push_back(static_cast<std::uint32_t>(i + 1));
  }
  out.parts.push_back(static_cast<std::uint32_t>(stopped + 1));
  out.files = std::move(files);
  return out;
}

// One project's parts merged on its together branch; a refusal stops the
// whole operation.
std::optional<std::string> bring_together(Run& run, Project& project) {
  // Only parts with a worktree in this repository count; an unfinished part elsewhere doesn't hold
  // this project up.
  std::vector<std::size_t> own;
  for (std::size_t i = 0; i < run.parts.size(); ++i)
    if (run.parts[i].tree && run.parts[i].tree->root == project.root) own.push_back(i);
  // Checked before any commit or merge, so this refusal leaves the repository untouched.
  for (auto i : own)
    if (run.parts[i].stage.is != Stage::Done)
      return fmt::format("Part {} isn't done yet, so its work can't be brought together.", i + 1);
  // A repeated call leaves a merged project alone, while one that ended in a conflict is tried
  // again from the start.
  if (is_merged(project)) return std::nullopt;
  for (auto i : own) {
    Part& part = run.parts[i];
    if (!git::tree_exists(part.tree->path)) continue;
    // Commits what the agent left uncommitted, since the merge below takes commits only. When no
    // commit comes back, or the worktree is gone, the tip recorded earlier stays in use.
    if (auto tip = git::commit_all(part.tree->path, part_message(run, i))) part.tip = *tip;
  }
  const std::string branch = "vorn/conductor-" + run.name;
  const std::string worktree = git::tree_path(project.root, run.name + "-together");
  // A conflict deletes its branch further down, so a second try after one isn't refused here
  // because of its own leftovers.
  if (git::branch_exists(project.root, branch))
    return fmt::format("{} is there already in {}. Vorn leaves it as it is.", branch, git::name_of(project.root));
  if (auto added = git::add_worktree(project.root, worktree, branch, project.base); !added) return added.error();
  std::vector<std::size_t> merged;
  for (auto i : own) {
    const Part& part = run.parts[i];
    if (!part.tip) continue;
    auto in = git::merge(worktree, *part.tip,
                         fmt::format("Vorn: bring in part {} of {}: {}", i + 1, run.name, part.plan.title));
    if (in) {
      merged.push_back(i);
      continue;
    }
    (void)git::remove_worktree(project.root, worktree, true);
    // The worktree goes first, because git won't delete a branch that a worktree has checked out.
    git::delete_branch(project.root, branch);
    // Stopped for another reason than conflicting files: nothing merged.
    if (in.error().files.empty()) return in.error().reason;
    // A conflict is a result, not a refusal: returning nothing lets together go on to the next
    // project, and the app finds the conflict in the view.
    project.together = Together{"conflict", branch, 0, conflict_of(run, project, merged, i, in.error().files)};
    return std::nullopt;
  }
  (void)git::remove_worktree(project.root, worktree, true);
  // Only the worktree is removed; the branch stays as the result, and the count is of files
  // changed between the base and it.
  project.together = Together{"merged", branch, git::changed(project.root, project.base, branch).size(), std::nullopt};
  return std::nullopt;
}

// One file of a part's worktree as it is now against the run's base: only
// a file its changes list, read without following a link.
std::expected<snapshot::diff::FileDiff, std::string> part_diff(const Run& run, const Tree& tree,
                                                               const std::string& path) {
  auto project = std::ranges::find(run.projects, tree.root, &Project::root);
  if (project == run.projects.end()) return std::unexpected(fmt::format("This goal has no project {}.", tree.root));
  const auto listed = git::changed_since(tree.path, project->base);
  if (std::ranges::find(listed, path, &git::Change::path) == listed.end())
    return std::unexpected(fmt::format("{} isn't among the files this part changed.", path));
  auto before = git::file_at(tree.path, project->base, path);
  auto now = snapshot::diff::read(tree.path, path);
  if (!now) return std::unexpected(fmt::format("Vorn couldn't read {} ({}).", path, now.error().message()));
  using Case = snapshot::diff::Side::Case;
  if (now->is == Case::Text)
    return snapshot::diff::between(path, before, now->text, too_big(before) || now->text.size() > kDiffBytes);
  // The file is listed as changed yet no longer there, so the diff gets no bytes for the new side.
  if (now->is == Case::Missing) return snapshot::diff::between(path, before, std::nullopt, too_big(before));
  // What is neither text nor missing is compared against an empty side; `before` plays no part
  // here.
  return snapshot::diff::compare(path, snapshot::diff::Side{}, *now);
}

}  // namespace

std::expected<nlohmann::json, std::string> together(std::string_view run_id) {
  std::lock_guard busy(BUSY);
  auto run = find(run_id);
  if (!run) return std::unexpected(run.error());
  std::optional<std::string> refused;
  for (auto& project : run->projects)
    if ((refused = bring_together(*run, project))) break;
  if (!refused && run->projects.empty())
    refused = "None of this goal's parts work in a git project, so there are no branches to bring together.";
  // Written back even after a refusal: projects handled before it already have their branches in
  // git, and parts may have new tips. Without this the store would not know of them.
  put(*run);
  if (refused) return std::unexpected(*refused);
  return view(*run);
}

std::expected<nlohmann::json, std::string> changes(std::string_view run_id) {
  auto run = find(run_id);
  if (!run) return std::unexpected(run.error());
  nlohmann::json projects = nlohmann::json::array();
  // `root` is the key the app hands back to diff: the repository for a merged project, a part's
  // worktree path otherwise. `project` only supplies the name, so both kinds show the repository's
  // name.
  auto add = [&](const std::string& root, const std::string& project, const std::string& branch,
                 const std::vector<git::Change>& changes) {
    nlohmann::json listed = nlohmann::json::array();
    for (const auto& change : changes) listed.push_back({{"path", change.path}, {"how", change.how}});
    projects.push_back(
        {{"root", root}, {"name", git::name_of(project)}, {"branch", branch}, {"changes", std::move(listed)}});
  };
  for (const auto& project : run->projects) {
    if (is_merged(project)) {
      add(project.root, project.root, project.together->branch,
          git::changed(project.root, project.base, project.together->branch));
      continue;
    }
    // Before they are brought together, each part's worktree shows what it
    // changed so far, under the worktree's path.
    for (const auto& part : run->parts) {
      if (!part.tree || part.tree->root != project.root || !git::tree_exists(part.tree->path)) continue;
      auto listed = git::changed_since(part.tree->path, project.base);
      // A part that changed nothing is left out, whereas a merged project is listed even with no
      // changes.
      if (!listed.empty()) add(part.tree->path, project.root, part.tree->branch, listed);
    }
  }
  return nlohmann::json{{"projects", std::move(projects)}};
}

std::expected<snapshot::diff::FileDiff, std::string> diff(std::string_view run_id, const std::string& root,
                                                          const std::string& path) {
  auto run = find(run_id);
  if (!run) return std::unexpected(run.error());
  // Worktree paths are tried before repository roots, matching the two kinds of root that changes
  // gives out.
  if (auto part = std::ranges::find_if(run->parts, [&](const Part& p) { return p.tree && p.tree->path == root; });
      part != run->parts.end())
    return part_diff(*run, *part->tree, path);
  auto project = std::ranges::find(run->projects, root, &Project::root);
  if (project == run->projects.end()) return std::unexpected(fmt::format("This goal has no project {}.", root));
  if (!is_merged(*project)) return std::unexpected("Its parts aren't brought together yet.");
  const auto& branch = project->together->branch;
  const auto listed = git::changed(root, project->base, branch);
  if (std::ranges::find(listed, path, &git::Change::path) == listed.end())
    return std::unexpected(fmt::format("{} isn't among the files brought together.", path));
  auto before = git::file_at(root, project->base, path);
  auto after = git::file_at(root, branch, path);
  return snapshot::diff::between(path, before, after, too_big(before) || too_big(after));
}

std::expected<nlohmann::json, std::string> dismiss(std::string_view run_id, Hands& hands) {
  std::lock_guard busy(BUSY);
  auto run = find(run_id);
  if (!run) return std::unexpected(run.error());
  // Leaves the store first; the rest works on the copy, so the run is gone from the list even if a
  // worktree can't be removed.
  remove(run_id);
  std::uint64_t removed = 0;
  std::vector<std::string> kept;
  for (const auto& part : run->parts) {
    // A part still working keeps its task, agent and worktree, and its path is reported in `kept`.
    const bool working = part.stage.is == Stage::Working;
    if (!working && part.task_id) hands.forget(*part.task_id);
    // Its work is over: the agent goes before its worktree does, so none is
    // left in a removed folder.
    if (!working && part.agent) hands.end(*part.agent);
    if (!part.tree || !git::tree_exists(part.tree->path)) continue;
    if (working) {
      kept.push_back(part.tree->path);
      continue;
    }
    // Puts a done part's last edits on its branch before the folder goes; this function deletes no
    // branch, so that work stays reachable.
    if (part.stage.is == Stage::Done)
      (void)git::commit_all(part.tree->path, fmt::format("Vorn: part of {}: {}", run->name, part.plan.title));
    // A failed removal doesn't stop the others; the folder is reported in `kept` instead.
    if (git::remove_worktree(part.tree->root, part.tree->path, false))
      ++removed;
    else
      kept.push_back(part.tree->path);
  }
  return nlohmann::json{{"removed", removed}, {"kept", kept}};
}

}  // namespace conductor
