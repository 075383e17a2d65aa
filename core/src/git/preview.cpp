/*
 * Builds the commit preview by asking git a series of questions, from the most basic to the most
 * specific. `preview` returns early with a refusal when there is no project, the changes are
 * unknown, the project is busy or the files can't be classified. Otherwise it fills in files,
 * branch and wording, and picks at most one note for the result.
 */
#include "git/preview.h"

#include <fmt/format.h>

#include "common/failure_code.h"
#include "git/remote.h"
#include "base/json/write.h"

namespace commit {

Refusal not_git(const std::string& folder_name) {
  return {std::string(failure_code::not_git),
          fmt::format("{} isn't in a git project, so there's nothing to commit.", folder_name)};
}

Refusal unknown_changes() {
  return {std::string(failure_code::unknown),
          "Vorn couldn't tell which files this task changed, so it won't commit for it."};
}

Refusal nothing_left() {
  return {std::string(failure_code::nothing),
          "Nothing left to commit: this task's changes are committed already, or were undone."};
}

// Only these fields are set, so a refused preview has no files, an empty subject and no branch.
Preview Preview::refused(const std::string& project, const Refusal& refusal) {
  return Preview{.state = "refused", .project = project, .note = refusal.message, .code = refusal.code};
}

// `on_new_branch` is derived from `new_branch`, so the two can't disagree. A missing branch is
// written as null, while the optional fields below are left out.
void to_json(nlohmann::json& out, const Preview& p) {
  out = {{"state", p.state},
         {"project", p.project},
         {"branch", json::or_null(p.branch)},
         {"github", p.github},
         {"on_new_branch", p.new_branch.has_value()},
         {"subject", p.subject},
         {"body", p.body},
         {"files", p.files},
         {"already", p.already}};
  if (p.default_branch) out["default_branch"] = *p.default_branch;
  if (p.new_branch) out["new_branch"] = *p.new_branch;
  if (p.note) out["note"] = *p.note;
  if (p.code) out["code"] = *p.code;
}

Preview preview(const std::string& folder, const std::optional<std::vector<task::Change>>& changes,
                const std::optional<std::vector<std::string>>& before, const words::Told& told, const env::Env& env) {
  auto project = Project::of(folder, env);
  if (!project) return Preview::refused(folder_name(folder), not_git(folder_name(folder)));
  if (!changes) return Preview::refused(project->name, unknown_changes());
  if (auto busy = project->busy()) return Preview::refused(project->name, *busy);
  auto classified = classify(*project, folder, *changes, before);
  if (!classified) return Preview::refused(project->name, classified.error());

  Preview out{.state = "ready", .project = project->name, .branch = project->branch, .already = classified->already};
  // The body is worded from the files that can be committed, so the caller's list is replaced.
  // Files marked yours_too stay in it although they start unticked; ignored ones are shown but
  // left out of the wording.
  words::Told committed = told;
  committed.files.clear();
  for (const auto& entry : classified->entries) {
    out.files.push_back(entry.file);
    if (entry.file.state != "ignored") committed.files.emplace_back(entry.file.path, entry.file.how);
  }
  if (auto remote = pull::github_remote(*project, project->branch)) {
    out.github = true;
    out.default_branch = project->default_branch(remote->name);
  }
  // A new branch is proposed on a detached HEAD or on the default branch. Without a GitHub remote
  // `default_branch` stays unset, so a checked-out branch is then kept, even one called main.
  if (!project->branch || (out.default_branch && out.default_branch == project->branch))
    out.new_branch = project->free_branch(words::branch_name(told.request));
  out.subject = words::subject(told.request).text;
  out.body = words::body(committed);

  auto say = [&](const char* state, const Refusal& why) {
    out.state = state;
    out.code = why.code;
    out.note = why.message;
  };
  // The first match decides the note, so blocking reasons come before mere cautions. The last two
  // keep the state "ready" and only add a code and a sentence.
  if (committed.files.empty())
    say("nothing", nothing_left());
  else if (!project->has_identity())
    say("refused", {std::string(failure_code::no_identity), no_identity()});
  else if (!project->branch)
    say("ready", {std::string(failure_code::detached),
                  fmt::format("{} isn't on a branch right now (a detached HEAD), so Vorn commits on a new "
                              "branch.",
                              project->name)});
  else if (!before)
    say("ready", {std::string(failure_code::before_unknown),
                  "Vorn couldn't tell which of these files you had changed yourself before the "
                  "task. Check the ticks."});
  return out;
}

}  // namespace commit
