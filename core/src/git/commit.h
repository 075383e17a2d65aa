// Making the commit the person confirmed: everything the preview checked is
// checked again, only the task's own files are committed (`--only`, so what
// the person staged stays staged), and a failed step undoes ours.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "git/marks.h"
#include "git/project.h"
#include "base/json/decode.h"
#include "task/task.h"

namespace commit {

// What the person confirmed.
struct Confirmed {
  std::vector<std::string> paths;  // relative to the task's folder, as previewed
  std::string subject;
  std::string body;
  std::optional<std::string> new_branch;
};
inline auto json_record(const Confirmed*) {
  return json::record("Confirmed", json::required("paths", &Confirmed::paths),
                      json::required("subject", &Confirmed::subject), json::field("body", &Confirmed::body),
                      json::field("new_branch", &Confirmed::new_branch));
}

// `git check-ref-format --branch` accepts the name (which refuses a
// leading "-"); otherwise the "bad_branch" refusal naming it.
std::optional<Refusal> bad_branch(const std::string& folder, const std::string& name,
                                  const env::Env& env = env::process());

// The new commit, with `github` false, or why none was made.
std::expected<Committed, Refusal> commit(const std::string& folder,
                                         const std::optional<std::vector<task::Change>>& changes,
                                         const Confirmed& confirmed, const env::Env& env = env::process());

}  // namespace commit
