// Starting one part: its prompt, its worktree and branch with the finished
// work it waits for merged in, and its task; and the person's two ways of
// starting a part by hand.
#include <fmt/format.h>

#include "agent_kind/agent_kind.h"
#include "conductor/conductor.h"
#include "conductor/git.h"

namespace conductor {
namespace {

constexpr std::size_t kPathsTold = 12;

std::string kind_name(std::string_view kind) {
  return std::string(agent_kind::name(agent_kind::parse_or_claude(kind)));
}

// The numbers in `after` whose parts are done, in `after` order.
std::vector<std::uint64_t> told(const Run& run, const Part& part) {
  std::vector<std::uint64_t> out;
  for (auto a : part.plan.after)
    if (a >= 1 && a <= run.parts.size() && run.parts[a - 1].stage.is == Stage::Done) out.push_back(a);
  return out;
}

// What a finished part did, as one line of the prompt. Its words come from
// another agent, so they lose their control characters.
std::string told_line(std::uint64_t d, const Part& done, Hands& hands) {
  const std::string line = done.recap && !one_line(done.recap->line).empty() ? one_line(done.recap->line) : "Done.";
  std::string out =
      fmt::format("\n- Part {}, {} ({}, {}{}): {}", d, without_controls(done.plan.title), kind_name(done.plan.kind),
                  without_controls(git::name_of(done.plan.folder)),
                  done.tree ? ", branch " + without_controls(done.tree->branch) : "", without_controls(line));
  if (!done.task_id) return out;
  const auto paths = hands.changed(*done.task_id);
  if (paths.empty()) return out;
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < paths.size() && i < kPathsTold; ++i) shown.push_back(without_controls(paths[i]));
  out += fmt::format(" Changed {} file{}: {}{}.", paths.size(), paths.size() == 1 ? "" : "s", fmt::join(shown, ", "),
                     paths.size() > kPathsTold ? fmt::format(" and {} more", paths.size() - kPathsTold) : "");
  return out;
}

// Gives the part up: no worktree and no branch left, so a later start
// begins afresh.
void back_out(const Tree& tree) {
  (void)git::remove_worktree(tree.root, tree.path, true);
  git::delete_branch(tree.root, tree.branch);
}

// The folder the part's agent works in, once its worktree holds the work
// it waits for; none when the part's stage was set instead.
std::optional<std::string> prepared_folder(Run& run, std::size_t position, bool merge) {
  Part& part = run.parts[position];
  if (!part.tree) return part.plan.folder;
  const Tree& tree = *part.tree;
  std::string base;
  for (const auto& project : run.projects)
    if (project.root == tree.root) base = project.base;
  if (!git::tree_exists(tree.path)) {
    if (auto added = git::add_worktree(tree.root, tree.path, tree.branch, base); !added) {
      part.stage = {Stage::Failed, added.error(), {}};
      return std::nullopt;
    }
  }
  for (auto d : merge ? part.plan.after : std::vector<std::uint64_t>{}) {
    if (d == 0 || d > run.parts.size()) continue;
    const Part& done = run.parts[d - 1];
    if (!done.tree || done.tree->root != tree.root || done.stage.is != Stage::Done || !done.tip) continue;
    auto merged =
        git::merge(tree.path, *done.tip, fmt::format("Vorn: part {} starts from part {}'s work", position + 1, d));
    if (merged) continue;
    back_out(tree);
    // A merge that stopped without conflicting files failed for another
    // reason: the part fails with git's sentence rather than waiting.
    part.stage = merged.error().files.empty() ? Stage{Stage::Failed, merged.error().reason, {}}
                                              : Stage{Stage::Held, "", merged.error().files};
    return std::nullopt;
  }
  return tree.folder.empty() ? tree.path : tree.path + "/" + tree.folder;
}

// Runs `change` on the run under BUSY and writes it back, whatever it said.
template <class Change>
std::expected<nlohmann::json, std::string> changing(std::string_view run_id, Change change) {
  std::lock_guard busy(BUSY);
  auto run = find(run_id);
  if (!run) return std::unexpected(run.error());
  std::optional<std::string> refused = change(*run);
  put(*run);
  if (refused) return std::unexpected(*refused);
  return view(*run);
}

}  // namespace

std::string prompt_of(const Run& run, std::size_t position, bool merge, Hands& hands) {
  const Part& part = run.parts[position];
  const auto done = told(run, part);
  if (done.empty()) return part.plan.instruction;
  std::string out =
      fmt::format("{}\n\nVorn ran this goal in parts: \"{}\". These parts are done:", part.plan.instruction,
                  without_controls(one_line(run.goal)));
  bool merged_in = false;
  for (auto d : done) {
    const Part& theirs = run.parts[d - 1];
    out += told_line(d, theirs, hands);
    merged_in |= part.tree && theirs.tree && theirs.tree->root == part.tree->root && theirs.tip;
  }
  if (merge && merged_in) out += "\nTheir work in this project is already merged into your branch.";
  return out;
}

void start_part(Run& run, std::size_t position, bool merge, Hands& hands) {
  const std::string prompt = prompt_of(run, position, merge, hands);
  auto folder = prepared_folder(run, position, merge);
  if (!folder) return;
  Part& part = run.parts[position];
  auto begun = hands.start(*folder, prompt, part.plan.kind, part.plan.model);
  if (!begun) {
    part.stage = {Stage::Failed, begun.error(), {}};
    return;
  }
  part.task_id = begun->task_id;
  part.agent = begun->agent;
  part.sent = prompt;
  part.recap.reset();
  part.stage = {Stage::Working, "", {}};
}

std::expected<nlohmann::json, std::string> start_anyway(std::string_view run_id, std::uint64_t number, Hands& hands) {
  return changing(run_id, [&](Run& run) -> std::optional<std::string> {
    if (number == 0 || number > run.parts.size()) return fmt::format("There's no part {}.", number);
    const auto is = run.parts[number - 1].stage.is;
    if (is != Stage::Waiting && is != Stage::Held)
      return fmt::format("Part {} isn't waiting, so there's nothing to start.", number);
    start_part(run, number - 1, is == Stage::Waiting, hands);
    return std::nullopt;
  });
}

std::expected<nlohmann::json, std::string> retry(std::string_view run_id, std::uint64_t number, Hands& hands) {
  return changing(run_id, [&](Run& run) -> std::optional<std::string> {
    if (number == 0 || number > run.parts.size()) return fmt::format("There's no part {}.", number);
    Part& part = run.parts[number - 1];
    if (part.stage.is != Stage::Failed) return fmt::format("Part {} didn't fail, so there's nothing to retry.", number);
    if (!part.task_id) {
      part.stage = {};
      if (waits_over(run, number - 1)) start_part(run, number - 1, true, hands);
      return std::nullopt;
    }
    auto again = hands.retry(*part.task_id);
    if (!again) return again.error();
    part.task_id = again->task_id;
    part.agent = again->agent;
    part.recap.reset();
    part.stage = {Stage::Working, "", {}};
    return std::nullopt;
  });
}

}  // namespace conductor
