/*
 * Answers the three requests about a folder's branch: its state, a preview of its pull request and
 * the opening of one. Each handler first turns the given folder into the one git is run in, then
 * has the branch name checked, and only then calls the commit module. The first step that fails
 * ends the request with its own failure. No state is kept between requests, so a preview reserves
 * nothing for the opening that may follow.
 */
#include "service/git_requests.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include "commit_call/commit_call.h"
#include "git/git.h"
#include "task_start/task_start.h"
#include "text/text.h"

namespace service {

using commit_call::done_json;
using commit_call::failure;
using commit_call::gh_in;
using task_start::branch_folder;

namespace {

// The branch a request names, none when empty; refused before git uses it.
std::expected<std::optional<std::string>, Failure> asked_branch(const std::string& folder, const std::string& branch,
                                                                const env::Env& env) {
  // An empty name is a success that holds no branch. Callers test the outer value for a refusal
  // and pass the inner optional on as it is.
  if (branch.empty()) return std::nullopt;
  if (auto bad = commit::bad_branch(folder, branch, env)) return std::unexpected(failure(*bad));
  return branch;
}

Outcome branch_state(Parts& service, const BranchOnly& p) {
  const auto& env = service.env();
  auto folder = branch_folder(p.folder, env);
  if (!folder) return std::unexpected(folder.error());
  // Checked directly and not through asked_branch, so here an empty name goes to the check as well
  // and isn't taken as "none given".
  if (auto bad = commit::bad_branch(*folder, p.branch, env)) return std::unexpected(failure(*bad));
  auto state = commit::waiting::branch_state(*folder, p.branch, env);
  if (!state)
    return std::unexpected(Failure{std::string(failure_code::not_git), "That folder isn't in a git project."});
  return nlohmann::json(*state);
}

Outcome git_pr_preview(Parts& service, const BranchOnly& p) {
  const auto& env = service.env();
  auto folder = branch_folder(p.folder, env);
  if (!folder) return std::unexpected(folder.error());
  auto branch = asked_branch(*folder, p.branch, env);
  if (!branch) return std::unexpected(branch.error());
  auto shown = commit::pull::preview(*folder, *branch, "", "", gh_in(*folder, env), env);
  // The suggested text comes from the commits: the subjects feed the title, and the body lists
  // them one to a line. Subjects "Fix a" and "Add b" give the body "- Fix a", line break, "- Add
  // b".
  std::vector<std::string> subjects, lines;
  for (const auto& line : shown.commits) {
    subjects.push_back(line.subject);
    lines.push_back("- " + line.subject);
  }
  shown.title = commit::words::branch_title(shown.branch, subjects);
  shown.body = text::join(lines, "\n");
  return nlohmann::json(shown);
}

Outcome git_pr(Parts& service, const BranchPull& p) {
  const auto& env = service.env();
  // The value inside is itself a bool, so "gh" gives a success holding false. `!browser` asks
  // whether the way was refused, `*browser` which way it is; mixing them up would refuse every
  // "gh".
  auto browser = pull_way(p.way);
  if (!browser) return std::unexpected(browser.error());
  auto folder = branch_folder(p.folder, env);
  if (!folder) return std::unexpected(folder.error());
  auto branch = asked_branch(*folder, p.branch, env);
  if (!branch) return std::unexpected(branch.error());
  return done_json(commit::pull::open(*folder, *branch, p.title, p.body, *browser, gh_in(*folder, env), env));
}

}  // namespace

std::span<const Method> git_methods() {
  static const Method rows[] = {
      {"git.branch_state", decoded<BranchOnly, branch_state>},
      {"git.pr_preview", decoded<BranchOnly, git_pr_preview>},
      {"git.pr", decoded<BranchPull, git_pr>},
  };
  // The span points into the static array, so it stays valid after the return.
  return rows;
}

// The match is exact, so "Browser" or an empty way is refused as bad params.
std::expected<bool, Failure> pull_way(std::string_view way) {
  if (way == "browser") return true;
  if (way == "gh") return false;
  return std::unexpected(Failure::bad_params(fmt::format("no way \"{}\"", way)));
}

}  // namespace service
