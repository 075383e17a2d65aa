/*
 * Tells cloud work from this Mac's by two marks, an id starting with the cloud prefix and a folder
 * under the workspace, and derives from them the names shown for a project. The folder parser
 * serves both cloudProject overloads, one for tasks and one for inbox entries. CloudSource and
 * CloudContinue fall back to a path's last component when no project name is given.
 */
#include "vornkit/cloud_kit/cloud_ids.h"

#include "vornkit/helpers/plain_text.h"
#include "vornshared/words/localized.h"

namespace VornKit {

namespace CloudIDs {

bool isCloud(std::string_view text) { return text.starts_with(prefix); }

std::optional<std::string> project(const std::optional<std::string>& folder) {
  // The prefix ends in a slash, so "/workspace" alone gives none, as does "/workspace/";
  // "/workspace/shop/src" gives "shop".
  if (!folder || !folder->starts_with(workspace)) return std::nullopt;
  std::string_view rest = std::string_view(*folder).substr(workspace.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  return std::string(rest.substr(0, rest.find('/')));
}

bool inCloud(const VornShared::TaskRecap& recap) { return isCloud(recap.taskId) || project(recap.folder); }

std::optional<std::string> cloudProject(const VornShared::TaskRecap& recap) {
  if (!inCloud(recap)) return std::nullopt;
  if (auto found = project(recap.folder)) return found;
  // Reached when only the task's id marks it as cloud and its folder lies outside the workspace.
  return PlainText::lastPathComponent(recap.folder);
}

std::optional<std::string> cloudProject(const VornShared::Entry& entry) {
  // Only the target decides here: unlike for a task, a workspace folder alone doesn't make an
  // entry cloud.
  if (!isCloud(entry.target)) return std::nullopt;
  if (entry.project) return entry.project;
  return project(entry.cwd);
}

}  // namespace CloudIDs

std::string CloudSource::projectName() const {
  if (auto* p = std::get_if<project>(&value)) return p->name;
  if (auto* f = std::get_if<folder>(&value)) return PlainText::lastPathComponent(f->path);
  // The last alternative left, so std::get can't throw; an empty list also ends up as "Files".
  const auto& list = std::get<files>(value).paths;
  if (list.size() == 1) return PlainText::lastPathComponent(list.front());
  return VornShared::L("Files");
}

std::vector<std::string> CloudSource::paths() const {
  if (auto* f = std::get_if<folder>(&value)) return {f->path};
  if (auto* f = std::get_if<files>(&value)) return f->paths;
  return {};
}

CloudContinue CloudContinue::from(const VornShared::Entry& entry) {
  CloudContinue out;
  out.target = entry.target;
  out.kind = entry.kind;
  out.lastSaid = entry.lastSaid;
  // The root counts only when cwd is absent; a cwd that is present but empty is kept.
  out.folder = entry.cwd.value_or(entry.root.value_or(""));
  if (entry.project)
    out.project = *entry.project;
  else
    out.project = out.folder.empty() ? entry.target : PlainText::lastPathComponent(out.folder);
  // Needs the project settled above, since it stands in for a missing title, and the request then
  // copies the title.
  out.title = entry.title.value_or(out.project);
  out.request = out.title;
  return out;
}

}  // namespace VornKit
