// Moving runs on: finished parts marked (their work committed first), and
// waiting parts whose waits are over started in the same step.
#include <fmt/format.h>

#include "conductor/conductor.h"
#include "conductor/git.h"

namespace conductor {
namespace {

// Needs a part that has a task id. Until the task's state is done only the recap is refreshed, and
// the part stays Working.
void read_recap(const Run& run, std::size_t i, Part& part, Hands& hands) {
  auto recap = hands.recap(*part.task_id);
  if (!recap) {
    part.stage = {Stage::Failed, "Its task was cleared before it was done.", {}};
    return;
  }
  part.recap = std::move(*recap);
  if (part.recap->state != task::State::done) return;
  if (part.recap->failed) {
    part.stage = {Stage::Failed, part.recap->line, {}};
    return;
  }
  if (part.tree) {
    auto tip =
        git::commit_all(part.tree->path, fmt::format("Vorn: part {} of {}: {}", i + 1, run.name, part.plan.title));
    if (tip) {
      part.tip = *tip;
      part.note.reset();
    } else {
      // A commit that fails doesn't fail the part: it still becomes Done, with this note and
      // without a new tip.
      part.note = fmt::format("Vorn couldn't commit this part's work on {} ({}).", part.tree->branch, tip.error());
    }
  }
  part.stage = {Stage::Done, "", {}};
}

}  // namespace

// `after` counts parts from 1: {1, 3} looks at parts[0] and parts[2]. A number outside the run
// keeps the part waiting.
bool waits_over(const Run& run, std::size_t position) {
  for (auto a : run.parts[position].plan.after)
    if (a == 0 || a > run.parts.size() || run.parts[a - 1].stage.is != Stage::Done) return false;
  return true;
}

// Two passes, so that a part waiting for a later one starts in the same step that marks the later
// one Done.
void step(Run& run, Hands& hands) {
  for (std::size_t i = 0; i < run.parts.size(); ++i) {
    Part& part = run.parts[i];
    if (part.stage.is == Stage::Working && part.task_id) read_recap(run, i, part, hands);
  }
  for (std::size_t i = 0; i < run.parts.size(); ++i)
    if (run.parts[i].stage.is == Stage::Waiting && waits_over(run, i)) start_part(run, i, true, hands);
}

std::optional<std::string> advance(std::string_view run_id, Hands& hands) {
  // Held from find to put, so two callers can't step the same stored run at once and overwrite
  // each other's result.
  std::lock_guard busy(BUSY);
  auto run = find(run_id);
  if (!run) return run.error();
  step(*run, hands);
  put(*run);
  return std::nullopt;
}

void advance_all(Hands& hands) {
  for (const auto& id : run_ids()) (void)advance(id, hands);
}

}  // namespace conductor
