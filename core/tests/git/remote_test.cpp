/*
 * Checks how a remote's address is read into an owner and a repo, and which remote of a project is
 * picked for a branch. The address cases go straight to pull::parse_github; the other tests build
 * a repository, change its git config step by step and ask pull::github_remote again. Those steps
 * build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "git/remote.h"
#include "git_fixture.h"

namespace {

using git_test::GitTest;
using git_test::kHost;
namespace pull = commit::pull;

class RemoteTest : public GitTest {};

TEST_F(RemoteTest, ReadsOwnerAndRepoOfAddressesOnTheHost) {
  using Pair = std::optional<std::pair<std::string, std::string>>;
  const std::string host = kHost;
  const Pair owner_repo = std::pair<std::string, std::string>{"owner", "repo"};
  struct Case {
    std::string address;
    Pair want;
  };
  const Case cases[] = {
      {"git@" + host + ":owner/repo.git", owner_repo},
      {"https://" + host + "/owner/repo/", owner_repo},
      {"ssh://git@ssh." + host + ":443/owner/repo.git", owner_repo},
      {"  http://user@www." + host + "/owner/repo  ", owner_repo},
      {"git://" + host + "/owner/repo.git//", owner_repo},
      {"https://" + host + "/my.org/re_po-2", std::pair<std::string, std::string>{"my.org", "re_po-2"}},
      {"https://elsewhere.example/owner/repo", std::nullopt},
      {"https://WWW." + host + "/owner/repo", std::nullopt},
      {"https://" + host + ".evil.example/owner/repo", std::nullopt},
      {"https://" + host + "/owner/repo/extra", std::nullopt},
      {"https://" + host + "/own er/repo", std::nullopt},
      {"https://" + host + "/owner", std::nullopt},
      {"https://" + host, std::nullopt},
      {"https://" + host + "//repo", std::nullopt},
      {"ftp://" + host + "/owner/repo", std::nullopt},
      {"/srv/git/owner/repo.git", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pull::parse_github(c.address, env()), c.want) << c.address;
}

TEST_F(RemoteTest, PrefersTheBranchsRemoteThenOrigin) {
  auto root = repo();
  const std::string host = kHost;
  sh(root, "git remote add first https://" + host + "/a/first && git remote add origin https://" + host +
               "/a/origin && git remote add plain /srv/plain && git remote add mine git@" + host + ":a/mine.git");
  auto project = *commit::Project::of(root.string(), env());
  // main has no remote of its own yet, so origin wins, though first was added earlier and also
  // sorts before it.
  EXPECT_EQ(pull::github_remote(project, "main"), (pull::Remote{"origin", "a", "origin"}));
  sh(root, "git config branch.main.remote mine");
  EXPECT_EQ(pull::github_remote(project, "main"), (pull::Remote{"mine", "a", "mine"}));
  EXPECT_EQ(pull::github_remote(project, std::nullopt), (pull::Remote{"origin", "a", "origin"}));
  // Now the branch's own remote has an address that isn't on the host and origin is gone, so the
  // choice falls to the other remotes, where first comes before mine.
  sh(root, "git remote remove origin && git config branch.main.remote plain");
  EXPECT_EQ(pull::github_remote(project, "main"), (pull::Remote{"first", "a", "first"}));
  sh(root, "git remote remove first && git remote remove mine");
  EXPECT_EQ(pull::github_remote(project, "main"), std::nullopt);
}

TEST_F(RemoteTest, RemoteNamesWithDotsAndTheLastAddressOfARemote) {
  auto root = repo();
  const std::string host = kHost;
  // Names in git's order, not the order added; a remote's last address counts.
  sh(root, "git remote add zed.fork https://" + host + "/z/fork && git remote add my.fork https://" + host +
               "/a/fork && git config --add remote.my.fork.url /srv/plain");
  auto project = *commit::Project::of(root.string(), env());
  // my.fork sorts first, but its last address is /srv/plain, so it is passed over.
  EXPECT_EQ(pull::github_remote(project, "main"), (pull::Remote{"zed.fork", "z", "fork"}));
  sh(root, "git config --add remote.my.fork.url git@" + host + ":a/mine.git && git config branch.main.remote my.fork");
  EXPECT_EQ(pull::github_remote(project, "main"), (pull::Remote{"my.fork", "a", "mine"}));
  // A branch whose name a pattern would read otherwise.
  sh(root, "git config branch.m.in.remote zed.fork");
  // Read as a pattern, m.in also matches main, so both branches are asked for and must keep their
  // own remotes.
  EXPECT_EQ(pull::github_remote(project, "m.in"), (pull::Remote{"zed.fork", "z", "fork"}));
  EXPECT_EQ(pull::github_remote(project, "main"), (pull::Remote{"my.fork", "a", "mine"}));
}

}  // namespace
