// The project a working folder belongs to and the branch it is on, read
// from the file system alone (no git program).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace session {

struct Project {
  std::string name;  // the root's last component
  std::string root;
  bool operator==(const Project&) const = default;
};

// The nearest folder upward from `folder` (itself included) that holds a
// ".git" entry, a folder or a file; the folder itself when none does.
Project project_of(const std::filesystem::path& folder);

// The current branch of a project root from its HEAD (following a
// worktree's "gitdir:" file); a detached head gives the commit's first 7
// characters. None when HEAD can't be read.
std::optional<std::string> branch_of(const std::filesystem::path& root);

}  // namespace session
