/*
 * Holds the two parameter steps that a plain record doesn't cover: a check that only answers need,
 * and a commit read in two passes from one object.
 */
#include "service/params.h"

namespace service {

std::expected<std::string, Failure> TargetParams::question_id() const {
  if (!question || question->empty())
    return std::unexpected(Failure{"bad_params", "An answer must name the question it answers."});
  return *question;
}

json::Result<CommitParams> json_decode(const nlohmann::json& value, const CommitParams*) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct CommitParams"));
  auto id = value.find("task_id");
  if (id == value.end()) return std::unexpected("missing field `task_id`");
  auto task_id = json::decode<std::string>(*id);
  if (!task_id) return std::unexpected(task_id.error());
  // The same object goes in whole: {"task_id":"t1","paths":["a"],"subject":"S"} gives task t1 and
  // a commit of path a.
  auto confirmed = json::decode<commit::Confirmed>(value);
  if (!confirmed) return std::unexpected(confirmed.error());
  return CommitParams{std::move(*task_id), std::move(*confirmed)};
}

}  // namespace service
