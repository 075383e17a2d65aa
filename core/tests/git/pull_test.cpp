/*
 * Follows a branch on its way to becoming a pull request. pull::preview says whether it can and
 * lists its commits; pull::open pushes it, then either hands back the address of GitHub's form or
 * has gh create the pull request. What gh_state learned about gh is passed into both as a value.
 * Pushes go to a bare repository on disk, and the fixture plays gh: gh_answers sets what a
 * subcommand prints and how it exits, gh_args and gh_calls tell how it was run. Loopback sockets
 * bring about the sign-in and connection failures.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "git/pull.h"
#include "git/run.h"
#include "git_fixture.h"

namespace {

using git_test::GitTest;
namespace fs = std::filesystem;
using git_test::kHost;
namespace pull = commit::pull;
using Args = std::vector<std::string>;

class PullTest : public GitTest {
 protected:
  // owner/app with main pushed and vorn/work `ahead` commits ahead of it.
  fs::path worked(int ahead = 3) {
    auto root = github_repo();
    // Neither pushed nor given an upstream, so the tests on pushing start from a hub that doesn't
    // know the branch.
    sh(root, "git checkout -q -b vorn/work");
    commits(root, ahead);
    return root;
  }
  // The answers have to be set before gh_state, which runs gh's sign-in check at once. That run is
  // the first entry in gh_args. An empty pr-list array means no pull request is open.
  pull::GhState ready() {
    gh_installed();
    gh_answers("auth", "Logged in\n");
    gh_answers("pr-list", "[]\n");
    return pull::gh_state(commit::run::find("gh", env()), home().string(), env());
  }
  // Asks the bare repository itself, so it shows what really arrived there. The id keeps git's
  // closing newline, which is why callers add one to their side; a ref that isn't there gives an
  // empty string.
  std::string on_hub(const std::string& ref) {
    auto out = process::run({.program = "git", .args = {"-C", bare().string(), "rev-parse", "--verify", "-q", ref}});
    return out && out->success() ? out->out : "";
  }
};

TEST_F(PullTest, TargetRefusalsBecomeRefusedPreviews) {
  auto root = worked();
  auto loose = home() / "loose";
  fs::create_directories(loose);
  auto plain = repo("plain");
  struct Case {
    std::string folder;
    std::optional<std::string> branch;
    std::string setup;
    const char* code;
    std::string note;
  };
  // In the last row vorn/work is checked out while main is asked for, so a named branch counts
  // over the current one.
  const Case cases[] = {
      {loose.string(), std::nullopt, "", "not_git",
       "loose isn't in a git project, so there's no pull request to open."},
      {root.string(), std::nullopt, "git checkout -q --detach", "detached",
       "app isn't on a branch right now (a detached HEAD), so there's nothing to open a pull request from."},
      {root.string(), "gone", "", "no_branch", "There's no branch gone in app any more."},
      {plain.string(), "main", "", "no_github",
       "plain has no GitHub remote, so Vorn can't open a pull request for it."},
      {root.string(), "main", "", "on_default",
       "main is app's main branch. A pull request needs a branch of its own: commit on a new branch first."},
  };
  for (const auto& c : cases) {
    if (!c.setup.empty()) sh(c.folder, c.setup);
    auto got = pull::preview(c.folder, c.branch, "T", "B", {}, env());
    EXPECT_EQ(got.state, "refused") << c.code;
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.note, c.note);
    EXPECT_EQ(got.branch, c.branch.value_or(""));
    EXPECT_EQ(got.title, "T");
    EXPECT_EQ(got.body, "B");
    // A default GhState, the {} passed in, reads as gh missing.
    EXPECT_EQ(got.gh, "missing");
    EXPECT_EQ(got.project, "");
    EXPECT_EQ(got.repo, "");
    EXPECT_TRUE(got.commits.empty());
    // open makes the same checks itself and doesn't count on a preview having been asked for
    // first.
    auto opened = pull::open(c.folder, c.branch, "T", "B", true, {}, env());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, c.code);
    sh(root, "git checkout -q vorn/work");
  }
}

TEST_F(PullTest, TwentyFiveCommitsAheadListTwentyAndFiveMore) {
  auto root = worked(25);
  auto gh = ready();
  EXPECT_EQ(gh.word(), std::string("ready"));
  auto got = pull::preview(root.string(), std::nullopt, "", "", gh, env());
  EXPECT_EQ(got.state, "ready");
  EXPECT_EQ(got.project, "app");
  EXPECT_EQ(got.branch, "vorn/work");
  EXPECT_EQ(got.base, "main");
  EXPECT_EQ(got.repo, "owner/app");
  EXPECT_EQ(got.remote, "origin");
  EXPECT_EQ(got.upstream, std::nullopt);
  // The list is cut at 20, newest first, so it runs from f 25 to f 6 and leaves 25 - 20 = 5 for
  // more. files still counts all 25, one for each commit.
  ASSERT_EQ(got.commits.size(), 20u);
  EXPECT_EQ(got.commits[0].subject, "Add f 25");
  EXPECT_EQ(got.commits[0].author, "Tester");
  EXPECT_EQ(got.commits[0].short_id, sh(root, "git rev-parse --short HEAD"));
  EXPECT_EQ(got.commits[19].subject, "Add f 6");
  EXPECT_EQ(got.more, 5u);
  EXPECT_EQ(got.files, 25u);
  EXPECT_EQ(got.code, std::nullopt);
  EXPECT_EQ(gh_args(), (std::vector<Args>{{"auth", "status", "--hostname", kHost},
                                          {"pr", "list", "--repo", "owner/app", "--head", "vorn/work", "--state",
                                           "open", "--json", "url", "--limit", "1"}}));
  nlohmann::json json = got;
  EXPECT_EQ(json["commits"][0],
            (nlohmann::json{{"short", got.commits[0].short_id}, {"subject", "Add f 25"}, {"author", "Tester"}}));
  EXPECT_FALSE(json.contains("upstream"));
  EXPECT_FALSE(json.contains("url"));
}

TEST_F(PullTest, NothingAheadRunsNoGh) {
  auto root = worked(0);
  auto gh = ready();
  auto got = pull::preview(root.string(), std::nullopt, "", "", gh, env());
  // Without commits of its own the branch has nothing to offer, and that is settled before gh is
  // asked about open pull requests.
  EXPECT_EQ(got.state, "nothing");
  EXPECT_EQ(got.code, "nothing");
  EXPECT_EQ(got.note, "vorn/work has nothing that main hasn't, so there's no pull request to open.");
  EXPECT_EQ(gh_args().size(), 1u);  // the sign-in check alone
}

TEST_F(PullTest, WhatGhSaysReachesThePreview) {
  auto root = worked();
  auto missing =
      pull::preview(root.string(), std::nullopt, "", "", pull::gh_state(std::nullopt, root.string(), env()), env());
  // Without gh the state is still ready, since the browser way needs none. The code and note only
  // tell what is missing.
  EXPECT_EQ(missing.state, "ready");
  EXPECT_EQ(missing.gh, "missing");
  EXPECT_EQ(missing.code, "gh_missing");
  EXPECT_TRUE(missing.note->starts_with("Vorn opens pull requests with GitHub's gh, which isn't on this Mac."));

  auto gh = ready();
  gh_answers("auth", "", "You are not logged into any GitHub hosts.\n", 1);
  auto signed_out = pull::gh_state(commit::run::find("gh", env()), root.string(), env());
  EXPECT_EQ(signed_out.word(), std::string("signed_out"));
  auto out = pull::preview(root.string(), std::nullopt, "", "", signed_out, env());
  EXPECT_EQ(out.state, "ready");
  EXPECT_EQ(out.code, "gh_signed_out");

  // gh was read before the auth answer changed and still says signed in. These answers are empty,
  // malformed or of the wrong shape, and count as no open pull request instead of failing the
  // preview.
  for (const char* odd : {"", "{}", "[{\"url\": 7}]", "[1]", "not json", "[{\"url\":\"https://x\"}"}) {
    gh_answers("pr-list", odd);
    EXPECT_EQ(pull::preview(root.string(), std::nullopt, "", "", gh, env()).state, "ready") << odd;
  }
  gh_answers("pr-list", "[{\"url\":\"https://forge.example/owner/app/pull/9\",\"number\":9}]\n");
  auto open = pull::preview(root.string(), std::nullopt, "", "", gh, env());
  EXPECT_EQ(open.state, "open_already");
  EXPECT_EQ(open.code, "open_already");
  EXPECT_EQ(open.note, "A pull request is open for vorn/work already.");
  EXPECT_EQ(open.url, "https://forge.example/owner/app/pull/9");
  // When gh exits with an error its answer isn't used, however well formed.
  gh_answers("pr-list", "[{\"url\":\"https://forge.example/owner/app/pull/9\"}]", "", 1);
  EXPECT_EQ(pull::preview(root.string(), std::nullopt, "", "", gh, env()).state, "ready");
}

TEST_F(PullTest, TheBrowserWayPushesAndHandsBackTheForm) {
  auto root = worked();
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "\u00e9";
  // The title is trimmed and its line break becomes a space, which gives "Fix the login / part 2".
  auto done = pull::open(root.string(), std::nullopt, "  Fix the login\n/ part 2 ", body, true, {}, env());
  ASSERT_TRUE(done) << done.error().message;
  // The slash in the branch stays as it is because it's part of the path, while the one in the
  // title is encoded as %2F in the query.
  std::string want =
      "https://forge.example/owner/app/compare/main...vorn/work?expand=1&title=Fix%20the%20login%20%2F%20"
      "part%202&body=";
  // The body is cut to 3000 characters, not bytes. Each é is two bytes in UTF-8 and becomes six
  // characters here, so the encoded body is 18000 long.
  for (int i = 0; i < 3000; ++i) want += "%C3%A9";
  EXPECT_EQ(done->url, want);
  EXPECT_TRUE(done->browser);
  EXPECT_EQ(done->number, std::nullopt);
  EXPECT_EQ(on_hub("refs/heads/vorn/work"), sh(root, "git rev-parse HEAD") + "\n");
  EXPECT_EQ(pull::upstream_of(root.string(), "vorn/work", env()), "origin/vorn/work");
  nlohmann::json json = *done;
  EXPECT_FALSE(json.contains("number"));
}

TEST_F(PullTest, WithoutADefaultBranchNoBase) {
  auto root = worked();
  sh(root, "git remote set-head origin -d && git update-ref -d refs/remotes/origin/main");
  auto gh = ready();
  auto shown = pull::preview(root.string(), std::nullopt, "", "", gh, env());
  // Without a base nothing can be counted, so the list is empty and the numbers zero. That isn't
  // the same as nothing ahead, and the state stays ready.
  EXPECT_EQ(shown.state, "ready");
  EXPECT_EQ(shown.base, std::nullopt);
  EXPECT_TRUE(shown.commits.empty());
  EXPECT_EQ(shown.more, 0u);
  EXPECT_EQ(shown.files, 0u);
  auto form = pull::open(root.string(), std::nullopt, "T", "", true, gh, env());
  ASSERT_TRUE(form);
  // With no base to compare against, the address is the pull/new form instead of
  // compare/main...vorn/work.
  EXPECT_EQ(form->url, "https://forge.example/owner/app/pull/new/vorn/work?expand=1&title=T&body=");
  gh_answers("pr-create", "https://forge.example/owner/app/pull/3\n");
  ASSERT_TRUE(pull::open(root.string(), std::nullopt, "T", "", false, gh, env()));
  // --base is left out, and gh then takes the repository's default branch. The empty body is still
  // passed, since gh would otherwise want to ask for one.
  EXPECT_EQ(gh_args().back(),
            (Args{"pr", "create", "--repo", "owner/app", "--head", "vorn/work", "--title", "T", "--body", ""}));
}

TEST_F(PullTest, TheGhWayCreatesThePullRequest) {
  auto root = worked();
  auto gh = ready();
  env::Fixed stray(env());  // a GIT_DIR of ours reaches neither git nor gh
  stray.set("GIT_DIR", "/nowhere");
  gh_answers("pr-create", "Creating pull request for vorn/work into main\n\nhttps://forge.example/owner/app/pull/12\n");
  auto done = pull::open(root.string(), "vorn/work", "Fix it", "- a\n- b", false, gh, stray);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(*done, (pull::Done{"https://forge.example/owner/app/pull/12", 12, false}));
  auto calls = gh_calls();
  EXPECT_EQ(calls.back()["args"], (nlohmann::json{"pr", "create", "--repo", "owner/app", "--head", "vorn/work",
                                                  "--title", "Fix it", "--body", "- a\n- b", "--base", "main"}));
  EXPECT_EQ(calls.back()["cwd"], root.string());
  EXPECT_EQ(calls.back()["env"], (nlohmann::json{{"GH_PROMPT_DISABLED", "1"},
                                                 {"GH_NO_UPDATE_NOTIFIER", "1"},
                                                 {"GH_SPINNER_DISABLED", "1"},
                                                 {"NO_COLOR", "1"},
                                                 {"LC_ALL", "C"}}));
  EXPECT_FALSE(on_hub("refs/heads/vorn/work").empty());

  // The one that exists already is the answer.
  gh_answers("pr-create", "",
             "a pull request for branch \"vorn/work\" into branch \"main\" already exists:\n"
             "https://forge.example/owner/app/pull/4.\n",
             1);
  // gh failed and wrote only to its error output, yet the address there is enough for success. The
  // full stop after it isn't taken along.
  EXPECT_EQ(pull::open(root.string(), "vorn/work", "Fix it", "", false, gh, env()),
            (pull::Done{"https://forge.example/owner/app/pull/4", 4, false}));
  // Any other failure leaves the branch pushed and says so.
  gh_answers("pr-create", "", "GraphQL: Head sha can't be blank\n\n", 1);
  auto failed = pull::open(root.string(), "vorn/work", "Fix it", "", false, gh, env());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (commit::Refusal{"gh_failed",
                                             "The branch is on GitHub, but gh didn't open the pull "
                                             "request: GraphQL: Head sha can't be blank"}));
  // gh exits without an error here, but with no address there's nothing to hand back, so it counts
  // as a failure too.
  gh_answers("pr-create", "Done, no address\n");
  EXPECT_EQ(pull::open(root.string(), "vorn/work", "Fix it", "", false, gh, env()).error().code, "gh_failed");
}

TEST_F(PullTest, RefusedBeforeAnythingIsPushed) {
  auto root = worked();
  auto blank = pull::open(root.string(), std::nullopt, " \n\t ", "", true, {}, env());
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), (commit::Refusal{"no_title", "Write the pull request's title, then try again."}));
  auto no_gh = pull::open(root.string(), std::nullopt, "T", "", false, {}, env());
  ASSERT_FALSE(no_gh);
  EXPECT_EQ(no_gh.error().code, "gh_missing");
  gh_installed();
  gh_answers("auth", "", "not logged in\n", 1);
  auto signed_out = pull::open(root.string(), std::nullopt, "T", "", false,
                               pull::gh_state(commit::run::find("gh", env()), root.string(), env()), env());
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().code, "gh_signed_out");
  // Looked at last, so that it covers all the refusals above.
  EXPECT_EQ(on_hub("refs/heads/vorn/work"), "");
}

TEST_F(PullTest, PushesToTheUpstreamBranchOfTheRemote) {
  auto root = worked();
  // The upstream has another name than the local branch. The push has to follow it, or the hub
  // would end up with a second branch.
  sh(root, "git push -q origin vorn/work:refs/heads/elsewhere && git branch -q -u origin/elsewhere");
  // Without a new commit, elsewhere would match HEAD already and the check below would prove
  // nothing.
  commits(root, 1, "g");
  ASSERT_TRUE(pull::open(root.string(), std::nullopt, "T", "", true, {}, env()));
  EXPECT_EQ(on_hub("refs/heads/elsewhere"), sh(root, "git rev-parse HEAD") + "\n");
  EXPECT_EQ(on_hub("refs/heads/vorn/work"), "");
}

sockaddr_in loopback(int port = 0) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(port));
  return at;
}

// A socket bound to a free loopback port, and the port.
std::pair<int, int> bound() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  auto at = loopback();
  bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t size = sizeof at;
  // Overwrites at with the real address, which is how the port the system picked for port 0 is
  // learned. The descriptor passes to the caller, who has to close it.
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  return {fd, ntohs(at.sin_port)};
}

// A loopback HTTP server that asks every request to sign in.
class SignInServer {
 public:
  SignInServer() {
    std::tie(fd_, port_) = bound();
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // is done.
    listen(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        int peer = accept(fd_, nullptr, nullptr);
        if (peer < 0 || stop_) {
          if (peer >= 0) close(peer);
          return;
        }
        std::string seen;
        char buf[4096];
        while (seen.find("\r\n\r\n") == std::string::npos) {
          auto n = read(peer, buf, sizeof buf);
          if (n <= 0) break;
          seen.append(buf, static_cast<size_t>(n));
        }
        // The 401 with a Basic challenge makes git look for a user name and password.
        // Content-Length: 0 and Connection: close tell it that nothing more follows on this
        // connection.
        std::string reply =
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"hub\"\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n";
        (void)write(peer, reply.data(), reply.size());
        close(peer);
      }
    });
  }
  ~SignInServer() {
    // The order matters. stop_ is set before the thread is woken, or it could go back to accept.
    // shutdown ends a blocked accept on some systems, the extra connection does it on others. fd_
    // is closed after the join because the thread uses it until then.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    int poke = socket(AF_INET, SOCK_STREAM, 0);
    auto at = loopback(port_);
    connect(poke, reinterpret_cast<sockaddr*>(&at), sizeof at);
    close(poke);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on loopback that nothing listens on.
int closed_port() {
  auto [fd, port] = bound();
  // A connection to the closed port is refused at once, so the offline case needs neither a real
  // network nor a timeout.
  close(fd);
  return port;
}

TEST_F(PullTest, FailedPushesAreToldApartFromGitsOwnWords) {
  auto root = worked();
  SignInServer sign_in;
  auto other = dir / "other";
  sh(dir, "git clone -q " + bare().string() + " other");
  const std::string offline = "http://127.0.0.1:" + std::to_string(closed_port()) + "/owner/app.git";
  const std::string auth = "http://127.0.0.1:" + std::to_string(sign_in.port()) + "/owner/app.git";
  struct Case {
    const char* name;
    std::string setup;  // shell in the root
    commit::Refusal want;
  };
  // The rows share one repository and build on each other, so their order counts. rejected makes
  // the histories diverge through the second clone, protected resets to the remote's branch and
  // adds a hook that refuses the push, auth removes that hook, and offline replaces the push
  // address that auth set. pushurl affects pushes alone, so the remote is still read as GitHub's.
  const Case cases[] = {
      {"rejected",
       "git push -q origin vorn/work && git -C " + other.string() + " fetch -q origin && git -C " + other.string() +
           " checkout -q vorn/work && git -C " + other.string() + " commit -q --allow-empty -m theirs && git -C " +
           other.string() + " push -q && git commit -q --allow-empty -m mine",
       {"push_rejected",
        "GitHub refused the push: vorn/work there has commits this Mac doesn't. Pull them in your "
        "terminal, then try again. Vorn never forces a push."}},
      {"protected",
       "git fetch -q origin && git reset -q --hard origin/vorn/work && printf '#!/bin/sh\\necho \"error: GH006: "
       "Protected branch update failed for refs/heads/vorn/work.\" >&2\\n"
       "exit 1\\n' > " +
           bare().string() + "/hooks/pre-receive && chmod +x " + bare().string() +
           "/hooks/pre-receive && git commit -q --allow-empty -m more",
       {"push_protected", "GitHub refused the push: vorn/work is protected there."}},
      {"auth",
       "rm " + bare().string() + "/hooks/pre-receive && git config remote.origin.pushurl " + auth,
       {"push_auth",
        "Git couldn't sign in to GitHub to push. Push once in your terminal so git remembers you, then "
        "try again."}},
      {"offline",
       "git config remote.origin.pushurl " + offline,
       {"push_offline", "Vorn couldn't reach GitHub. Check your connection, then try again."}},
  };
  for (const auto& c : cases) {
    sh(root, c.setup);
    auto got = pull::open(root.string(), std::nullopt, "T", "", true, {}, env());
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.want) << c.name;
  }
}

TEST_F(PullTest, PushCodes) {
  struct Case {
    const char* said;
    const char* code;
  };
  // The second and third texts say rejected as well, yet come out as push_protected, so protected
  // has to win. Words that fit none of the kinds, or no words, give push_failed.
  const Case cases[] = {
      {" ! [rejected]        main -> main (fetch first)", "push_rejected"},
      {" ! [remote rejected] main -> main (protected branch hook declined)", "push_protected"},
      {"error: GH006: Protected branch update failed\n ! [remote rejected] x -> x", "push_protected"},
      {"hint: Updates were rejected because the tip is behind (non-fast-forward)", "push_rejected"},
      {"git@forge: Permission denied (publickey).", "push_auth"},
      {"remote: Invalid username or password.\nfatal: Authentication failed for 'https://x/'", "push_auth"},
      {"fatal: could not read Password for 'https://x': terminal prompts disabled", "push_auth"},
      {"ssh: Could not resolve host: forge", "push_offline"},
      {"ssh: connect to host forge port 22: Connection timed out", "push_offline"},
      {"ssh: connect to host forge port 22: Network is unreachable", "push_offline"},
      {"fatal: the remote end hung up unexpectedly", "push_failed"},
      {"", "push_failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(pull::push_code(c.said), c.code) << c.said;
}

TEST_F(PullTest, Encoding) {
  // Letters, digits and - . _ ~ stay, the rest is encoded byte by byte, so é becomes two groups.
  EXPECT_EQ(pull::encode("aZ09-._~ /?&=%é\n"), "aZ09-._~%20%2F%3F%26%3D%25%C3%A9%0A");
  // Here slashes stay as they are, and so do empty parts, as /a// shows.
  EXPECT_EQ(pull::encode_path("vorn/fix me/é"), "vorn/fix%20me/%C3%A9");
  EXPECT_EQ(pull::encode_path("/a//"), "/a//");
}

TEST_F(PullTest, ReadersOfGhAndGitOutput) {
  EXPECT_EQ(pull::address_in("see https://h/o/r/pull/77.\n"), (pull::Done{"https://h/o/r/pull/77", 77, false}));
  // The last address wins, even when it ends in something that isn't a number.
  EXPECT_EQ(pull::address_in("https://h/o/r/pull/1 then https://h/o/r/pull/x"),
            (pull::Done{"https://h/o/r/pull/x", std::nullopt, false}));
  EXPECT_EQ(pull::address_in("http://h/o/r/pull/2 https:/ no address"), std::nullopt);
  EXPECT_EQ(pull::address_in(""), std::nullopt);
  // A number too big to hold is dropped, but the address is kept.
  EXPECT_EQ(pull::address_in("https://h/pull/99999999999999999999999"),
            (pull::Done{"https://h/pull/99999999999999999999999", std::nullopt, false}));
  // Fields are divided by the byte 0x1f. A line with fewer than three fields is dropped, and a
  // fourth field is ignored. The literal is broken up because a hex escape swallows every hex
  // digit after it: \x1f followed directly by Ann would take the A along.
  EXPECT_EQ(pull::commit_lines("abc\x1fSubject\x1f"
                               "Ann\nno separators\nd\x1fonly one\ne\x1fs\x1f"
                               "a\x1f"
                               "extra\n"),
            (std::vector<pull::CommitLine>{{"abc", "Subject", "Ann"}, {"e", "s", "a"}}));
}

}  // namespace
