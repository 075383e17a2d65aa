/*
 * Arranges inbox entries into groups in two passes that hand entries on by moving them. The first
 * puts each entry into the group whose id equals its key, or opens a new group at the end. The
 * second takes those groups apart again and gathers the marked entries by run, after the groups
 * that keep some entries.
 */
#include "vornkit/inbox/project_group.h"

#include <algorithm>
#include <iterator>

namespace VornKit {

using VornShared::Entry;

std::string ProjectGroup::id() const { return root.value_or(project.value_or("")); }

std::vector<ProjectGroup> ProjectGroup::grouping(std::vector<Entry> entries) {
  std::vector<ProjectGroup> groups;
  for (auto& entry : entries) {
    std::string key = entry.root.value_or(entry.project.value_or(entry.cwd.value_or("")));
    auto group = std::find_if(groups.begin(), groups.end(), [&](const ProjectGroup& g) { return g.id() == key; });
    if (group != groups.end()) {
      group->entries.push_back(std::move(entry));
      continue;
    }
    auto project = entry.project;
    auto root = entry.root ? entry.root : entry.cwd;
    groups.push_back({std::move(project), std::move(root), {}, std::nullopt});
    groups.back().entries.push_back(std::move(entry));
  }
  return groups;
}

std::vector<ProjectGroup> ProjectGroup::conducting(std::vector<ProjectGroup> groups,
                                                   const std::vector<std::string>& order) {
  std::vector<ProjectGroup> kept;
  std::vector<ProjectGroup> runs;
  for (auto& group : groups) {
    ProjectGroup rest{std::move(group.project), std::move(group.root), {}, std::nullopt};
    for (auto& entry : group.entries) {
      if (!entry.conductor) {
        rest.entries.push_back(std::move(entry));
        continue;
      }
      // Refers into the entry, so it must be used up before the entry is moved into its group
      // below.
      const auto& mark = *entry.conductor;
      auto run = std::find_if(runs.begin(), runs.end(), [&](const ProjectGroup& g) { return g.conductor == mark.run; });
      // The goal of the first entry met stands in for the project, and the prefixed run becomes
      // the root, so id() differs from run to run.
      if (run == runs.end()) run = runs.insert(runs.end(), {mark.goal, "conductor:" + mark.run, {}, mark.run});
      run->entries.push_back(std::move(entry));
    }
    if (!rest.entries.empty()) kept.push_back(std::move(rest));
  }
  for (auto& run : runs)
    std::stable_sort(run.entries.begin(), run.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.conductor->part < b.conductor->part; });
  // A run missing from `order` gets the position order.size(), behind all listed ones. With order
  // r2, r1 and runs r1, r9, r2 the positions are 1, 2, 0, giving r2, r1, r9; the stable sort keeps
  // several unlisted runs as first met.
  auto position = [&](const ProjectGroup& run) {
    return std::distance(order.begin(), std::find(order.begin(), order.end(), *run.conductor));
  };
  std::stable_sort(runs.begin(), runs.end(),
                   [&](const ProjectGroup& a, const ProjectGroup& b) { return position(a) < position(b); });
  std::move(runs.begin(), runs.end(), std::back_inserter(kept));
  return kept;
}

}  // namespace VornKit
