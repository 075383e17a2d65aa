// Pull requests of a branch on GitHub: the preview (target, commits the
// base lacks, files, whether gh is ready and a pull request open already)
// and the opening (push, never forced, then gh or the browser's form).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/project.h"
#include "git/remote.h"

namespace commit::pull {

// Whether gh can be used; `path` is where it was found.
struct GhState {
  enum class Kind { missing, signed_out, ready } kind = Kind::missing;
  std::optional<std::string> path;
  const char* word() const;
};
GhState gh_state(const std::optional<std::string>& gh, const std::string& folder, const env::Env& env = env::process());

struct Target {
  Project project;
  std::string branch;
  Remote remote;
  std::optional<std::string> base;
};

struct CommitLine {
  std::string short_id;
  std::string subject;
  std::string author;
  bool operator==(const CommitLine&) const = default;
};

inline constexpr std::size_t kListedCommits = 20;

struct Preview {
  std::string state;  // "ready", "nothing", "open_already" or "refused"
  std::string project;
  std::string branch;
  std::optional<std::string> base;
  std::string repo;  // owner/repo
  std::string remote;
  std::optional<std::string> upstream;
  std::string gh;
  std::vector<CommitLine> commits;  // newest first, at most 20
  std::uint64_t more = 0;
  std::uint64_t files = 0;
  std::string title;
  std::string body;
  std::optional<std::string> url;
  std::optional<std::string> note;
  std::optional<std::string> code;
};
void to_json(nlohmann::json& out, const Preview& preview);

struct Done {
  std::string url;
  std::optional<std::uint64_t> number;
  bool browser = false;
  bool operator==(const Done&) const = default;
};
void to_json(nlohmann::json& out, const Done& done);

// Each runs git and gh in `env`.
std::optional<std::string> upstream_of(const std::string& root, const std::string& branch,
                                       const env::Env& env = env::process());
std::expected<Target, Refusal> target(const std::string& folder, const std::optional<std::string>& branch,
                                      const env::Env& env = env::process());
Preview preview(const std::string& folder, const std::optional<std::string>& branch, const std::string& title,
                const std::string& body, const GhState& gh, const env::Env& env = env::process());
std::expected<Done, Refusal> open(const std::string& folder, const std::optional<std::string>& branch,
                                  const std::string& title, const std::string& body, bool browser, const GhState& gh,
                                  const env::Env& env = env::process());

// The readers of git's and gh's output: `git log` lines of
// "%h\x1f%s\x1f%an"; the first "url" of `gh pr list --json url`; the last
// https address in what `gh pr create` said, with its number.
std::vector<CommitLine> commit_lines(std::string_view log);
std::optional<std::string> open_url(std::string_view listed);
std::optional<Done> address_in(std::string_view said);

// A failed push's code from git's words ("push_rejected", "push_auth"...).
std::string push_code(std::string_view said);

// RFC 3986 percent-encoding; `encode_path` keeps the "/" between pieces.
std::string encode(std::string_view text);
std::string encode_path(std::string_view text);

}  // namespace commit::pull
