// GitHub remotes: reading owner and repository out of a remote address, and
// finding the GitHub remote of a project. The GitHub host comes from the
// environment's VORN_GITHUB_HOST, else it is GitHub's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/env/env.h"
#include "git/project.h"

namespace commit::pull {

std::string github_host(const env::Env& env = env::process());

struct Remote {
  std::string name;   // the git remote's name
  std::string owner;  // the GitHub account
  std::string repo;   // without ".git"
  bool operator==(const Remote&) const = default;
};

// (owner, repo) of an address on the GitHub host: git@host:o/r.git,
// https://host/o/r, ssh://git@ssh.host:443/o/r.git...
std::optional<std::pair<std::string, std::string>> parse_github(std::string_view address,
                                                                const env::Env& env = env::process());

// The remote the branch names, then "origin", then the others in git's
// order: the first whose address is on GitHub. Read in the project's
// environment.
std::optional<Remote> github_remote(const Project& project, const std::optional<std::string>& branch);

}  // namespace commit::pull
