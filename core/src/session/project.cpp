/*
 * Finds a folder's project by climbing to the nearest ".git", and reads the branch by following
 * that entry to its HEAD file.
 */
#include "session/project.h"

#include <system_error>

#include "base/utf8/utf8.h"
#include "base/files/files.h"

namespace session {
namespace {

namespace fs = std::filesystem;

// git's small files (HEAD, a "gitdir:" line); HEAD may be a link, as old
// git wrote it.
constexpr std::size_t kGitFileCap = 64 << 10;

std::optional<std::string> trimmed_file(const fs::path& path) {
  auto text = ::files::read(path, kGitFileCap, ::files::Links::follow);
  if (!text) return std::nullopt;
  return std::string(utf8::trim(*text));
}

}  // namespace

Project project_of(const fs::path& folder) {
  fs::path root = folder;
  for (fs::path at = folder;; at = at.parent_path()) {
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(at / ".git", ignored))) {
      root = at;
      break;
    }
    // The root is its own parent, and a relative path runs down to an empty one; either ends the
    // climb with `folder` kept as root.
    if (at == at.parent_path() || at.empty()) break;
  }
  fs::path last = root.filename();
  if (last.empty()) last = root.parent_path().filename();  // a trailing "/"
  // For "/" no component is left, so the name is the whole path.
  const std::string text = utf8::lossy(root.string());
  return Project{last.empty() ? text : utf8::lossy(last.string()), text};
}

std::optional<std::string> branch_of(const fs::path& root) {
  fs::path git = root / ".git";
  std::error_code error;
  if (fs::is_regular_file(git, error)) {
    auto link = trimmed_file(git);
    constexpr std::string_view kGitdir = "gitdir:";
    if (!link || !link->starts_with(kGitdir)) return std::nullopt;
    fs::path target(std::string(utf8::trim(std::string_view(*link).substr(kGitdir.size()))));
    // A relative "gitdir:" counts from the project root, not from the process's working folder.
    git = target.is_absolute() ? target : root / target;
  }
  auto head = trimmed_file(git / "HEAD");
  if (!head) return std::nullopt;
  constexpr std::string_view kRef = "ref: refs/heads/";
  // Only the fixed prefix is cut, so a branch with slashes stays whole: "ref: refs/heads/fix/menu"
  // gives "fix/menu".
  if (head->starts_with(kRef)) return head->substr(kRef.size());
  // A detached head: the commit id's first 7 characters, which are ASCII.
  if (head->size() < 7 || !utf8::valid(std::string_view(*head).substr(0, 7))) return std::nullopt;
  return head->substr(0, 7);
}

}  // namespace session
