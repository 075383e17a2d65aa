/*
 * Builds the short list of local folders offered for moving to the cloud machine. Candidates from
 * agents and then from tasks pass through one filter that normalises the path and drops the
 * unsuitable and the repeated, so the first reason found for a folder is the one shown.
 */
#include "vornkit/cloud/cloud_folders.h"

#include "vornkit/agents/agent_kind.h"
#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornkit/helpers/plain_text.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

std::string CloudFolderSuggestion::name() const { return PlainText::lastPathComponent(path); }

namespace {

void add(std::vector<CloudFolderSuggestion>& list, const std::optional<std::string>& candidate, const std::string& why,
         const std::optional<CloudStatus>& status, const std::string& home) {
  if (!candidate || candidate->empty()) return;
  // Trailing slashes go first so that the comparisons below see one spelling: "/a/b//" becomes
  // "/a/b", and "//" becomes "/", which is refused.
  std::string path = *candidate;
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  if (path == "/" || path == home || CloudIDs::project(path)) return;
  if (std::ranges::any_of(list, [&](const CloudFolderSuggestion& s) { return s.path == path; })) return;
  bool onCloud = status && status->project(path, home).has_value();
  list.push_back({path, why, onCloud});
}

}  // namespace

std::vector<CloudFolderSuggestion> CloudFolderSuggestion::from(const std::vector<VornShared::Entry>& entries,
                                                               const std::vector<VornShared::TaskRecap>& tasks,
                                                               const std::optional<CloudStatus>& status,
                                                               const std::string& home, std::size_t limit) {
  std::vector<CloudFolderSuggestion> list;
  for (const auto& entry : entries) {
    if (CloudIDs::isCloud(entry.target)) continue;
    // The root wins over the working folder, so two agents in different subfolders of one root
    // give one suggestion.
    add(list, entry.root ? entry.root : entry.cwd, VornShared::L("%@ works here", {AgentKind::init(entry.kind).name()}),
        status, home);
  }
  for (const auto& task : tasks) {
    if (CloudIDs::isCloud(task.taskId) || CloudIDs::project(task.folder)) continue;
    add(list, task.folder, VornShared::L("A recent task"), status, home);
  }
  // Cut after the duplicates are gone: with a limit of 6, four agent folders and five task folders
  // leave the four and the first two tasks.
  if (list.size() > limit) list.resize(limit);
  return list;
}

}  // namespace VornKit
