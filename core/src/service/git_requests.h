// Pull requests of a folder's branch: the params records, the folder check
// of the branch methods, what the task's pull requests share with them, and
// the family's rows of the method table. The work itself is the `commit`
// module's (git/git.h).
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/commit.h"
#include "git/pull.h"
#include "git/words.h"
#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"
#include "task/task.h"

namespace service {

struct BranchOnly {
  std::string folder;
  std::string branch;
};
inline auto json_record(const BranchOnly*) {
  return json::record("BranchOnly", json::required("folder", &BranchOnly::folder),
                      json::required("branch", &BranchOnly::branch));
}

struct BranchPull {
  std::string folder;
  std::string branch;
  std::string title;
  std::string body;
  std::string way;
};
inline auto json_record(const BranchPull*) {
  return json::record("BranchPull", json::required("folder", &BranchPull::folder),
                      json::required("branch", &BranchPull::branch), json::required("title", &BranchPull::title),
                      json::field("body", &BranchPull::body), json::required("way", &BranchPull::way));
}

// The family's rows of the method table.
std::span<const Method> git_methods();

namespace commit_call {

// A refusal of the commit module as a request's failure.
Failure failure(const commit::Refusal& refusal);

// What gh can do in the folder, found and run in `env`.
commit::pull::GhState gh_in(const std::string& folder, const env::Env& env);

// An opened pull request, or its refusal.
Outcome done_json(std::expected<commit::pull::Done, commit::Refusal> done);

// "browser" gives true, "gh" false.
std::expected<bool, Failure> way(std::string_view way);

}  // namespace commit_call

}  // namespace service
