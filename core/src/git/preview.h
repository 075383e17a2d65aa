// The commit preview of a finished task: which changed files can be
// committed and are ticked, the proposed subject, body and branch, and a
// note with a code when committing isn't possible or needs care. It reads
// git and changes nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "git/project.h"
#include "git/words.h"
#include "task/task.h"

namespace commit {

struct Preview {
  std::string state;  // "ready", "refused" or "nothing"
  std::string project;
  std::optional<std::string> branch;
  std::optional<std::string> default_branch;
  bool github = false;
  std::optional<std::string> new_branch;
  std::string subject;
  std::string body;
  std::vector<File> files;
  std::size_t already = 0;
  std::optional<std::string> note;
  std::optional<std::string> code;

  static Preview refused(const std::string& project, const Refusal& refusal);
};
void to_json(nlohmann::json& out, const Preview& preview);

// The sentences shared with making the commit.
Refusal not_git(const std::string& folder_name);
Refusal unknown_changes();
Refusal nothing_left();

Preview preview(const std::string& folder, const std::optional<std::vector<task::Change>>& changes,
                const std::optional<std::vector<std::string>>& before, const words::Told& told,
                const env::Env& env = env::process());

}  // namespace commit
