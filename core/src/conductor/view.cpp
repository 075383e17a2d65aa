// What the app sees of a run.
#include <fmt/format.h>

#include "conductor/conductor.h"
#include "conductor/git.h"

namespace conductor {
namespace {

// Turns a run into the JSON the app draws, computed afresh from the Run it is given, without
// touching the store. view builds each part through part_view, which takes its state and line from
// shown, and then adds up its totals from that same JSON, so the totals agree with the parts. The
// states "needs_you" and "blocked" exist only here: they are derived from recaps and from the
// stages of other parts.
struct Shown {
  std::string state;
  std::string line;
};

Shown shown(const Part& part) {
  switch (part.stage.is) {
    case Stage::Waiting:
      return {"waiting", ""};
    case Stage::Working:
      // start_part clears the recap, so a part shows this until its first one arrives.
      if (!part.recap) return {"working", "Starting…"};
      return {part.recap->state == task::State::needs_you ? "needs_you" : "working", part.recap->line};
    case Stage::Done:
      return {"done", part.recap ? part.recap->line : "Done."};
    case Stage::Failed:
      return {"failed", part.stage.sentence};
    case Stage::Held:
      // The line stays empty; part_view sends the conflicting files under "conflict" instead.
      return {"held", ""};
  }
  return {};
}

nlohmann::json part_view(const Run& run, std::size_t i) {
  const Part& part = run.parts[i];
  const auto [state, line] = shown(part);
  std::vector<std::uint64_t> waiting;
  bool blocked = false;
  // Example: part 3 comes after 1 and 2, where 1 is done and 2 has failed. Then "waits_for" is
  // just 2, and "blocked" is true because 2 won't finish without the person stepping in.
  for (auto a : part.plan.after) {
    // Part numbers start at 1, so 0 would wrap around in the index below.
    if (a == 0 || a > run.parts.size()) continue;
    const Stage& theirs = run.parts[a - 1].stage;
    if (theirs.is == Stage::Done) continue;
    waiting.push_back(a);
    blocked |= part.stage.is == Stage::Waiting && (theirs.is == Stage::Failed || theirs.is == Stage::Held);
  }
  nlohmann::json out = {{"part", i + 1},
                        {"title", part.plan.title},
                        {"kind", part.plan.kind},
                        {"folder", part.plan.folder},
                        {"instruction", part.plan.instruction},
                        {"after", part.plan.after},
                        {"where", part.plan.where},
                        {"state", state},
                        {"line", line},
                        {"waits_for", waiting},
                        {"blocked", blocked},
                        {"changed", part.recap ? part.recap->changed : 0}};
  if (part.task_id) out["task_id"] = *part.task_id;
  if (part.agent) out["agent"] = *part.agent;
  if (part.tree) {
    out["branch"] = part.tree->branch;
    out["tree"] = part.tree->path;
  }
  if (part.sent) out["sent"] = *part.sent;
  if (part.stage.is == Stage::Held && !part.stage.files.empty()) out["conflict"] = part.stage.files;
  if (part.note) out["note"] = *part.note;
  return out;
}

}  // namespace

void to_json(nlohmann::json& out, const Together& together) {
  out = {{"state", together.state}, {"branch", together.branch}, {"files", together.files}};
  if (together.conflict) out["conflict"] = {{"parts", together.conflict->parts}, {"files", together.conflict->files}};
}

nlohmann::json view(const Run& run) {
  nlohmann::json parts = nlohmann::json::array();
  // Every state starts at zero so that its key is present even when no part has it. A held part is
  // counted as waiting, so "held" has no key.
  std::map<std::string, std::uint64_t> counts{
      {"waiting", 0}, {"working", 0}, {"needs_you", 0}, {"done", 0}, {"failed", 0}};
  std::uint64_t changed = 0;
  for (std::size_t i = 0; i < run.parts.size(); ++i) {
    auto part = part_view(run, i);
    auto state = part["state"].get<std::string>();
    ++counts[state == "held" ? "waiting" : state];
    changed += part["changed"].get<std::uint64_t>();
    parts.push_back(std::move(part));
  }
  nlohmann::json projects = nlohmann::json::array();
  for (const auto& project : run.projects) {
    // The same condition bring_together checks before merging: all parts with a worktree in this
    // repository are done.
    bool ready = true;
    for (const auto& part : run.parts)
      if (part.tree && part.tree->root == project.root) ready &= part.stage.is == Stage::Done;
    nlohmann::json shown = {{"root", project.root},
                            {"name", git::name_of(project.root)},
                            {"base", project.base.substr(0, 7)},
                            {"branch", "vorn/conductor-" + run.name},
                            {"ready", ready}};
    if (project.together) shown["together"] = *project.together;
    projects.push_back(std::move(shown));
  }
  // One failed or held part keeps the whole run "running", as only done parts count here.
  return {{"run_id", run.run_id},  {"goal", run.goal},
          {"name", run.name},      {"state", counts["done"] == run.parts.size() ? "done" : "running"},
          {"counts", counts},      {"changed", changed},
          {"parts", parts},        {"projects", projects},
          {"started", run.started}};
}

}  // namespace conductor
