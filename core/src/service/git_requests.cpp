#include "service/git_requests.h"

namespace service {

json::Result<CommitParams> json_decode(const nlohmann::json& value, const CommitParams*) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct CommitParams"));
  auto id = value.find("task_id");
  if (id == value.end()) return std::unexpected("missing field `task_id`");
  auto task_id = json::decode<std::string>(*id);
  if (!task_id) return std::unexpected(task_id.error());
  auto confirmed = json::decode<commit::Confirmed>(value);
  if (!confirmed) return std::unexpected(confirmed.error());
  return CommitParams{std::move(*task_id), std::move(*confirmed)};
}

std::span<const Method> git_methods() {
  static const Method rows[] = {
      {"task.commit_preview", not_built<TaskOnly>},
      {"task.commit", not_built<CommitParams>},
      {"task.pr_preview", not_built<TaskOnly>},
      {"task.pr", not_built<TaskPull>},
      {"git.branch_state", not_built<BranchOnly>},
      {"git.pr_preview", not_built<BranchOnly>},
      {"git.pr", not_built<BranchPull>},
  };
  return rows;
}

}  // namespace service
