/*
 * Runs real programs and git, and checks the search path, the captured output, the sentences made
 * from failures, the time limit and the environment git is given. Many git cases pass an alias
 * with -c; git hands an alias that starts with "!" to the shell, so a test can make git print or
 * fail as it likes. read_within and write are set against each other where they differ: in
 * trimming and in locks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "git/run.h"
#include "git_fixture.h"

namespace {

using git_test::GitTest;
namespace fs = std::filesystem;
namespace run = commit::run;

class RunTest : public GitTest {};

TEST_F(RunTest, WidenedPathAddsEachFolderOnce) {
  struct Case {
    const char* path;  // nullptr: unset
    const char* home;  // nullptr: unset
    std::string want;
  };
  // Given entries keep their place and spelling, and the missing ones are added behind them. A
  // trailing slash is ignored when comparing: /usr/bin/ in the first case counts as /usr/bin, so
  // only /bin is still added at the end. A home of /h:y makes the whole result empty, not just its
  // own entry.
  const Case cases[] = {
      {"/usr/bin/:/x", "/h", "/usr/bin/:/x:/opt/homebrew/bin:/usr/local/bin:/h/.local/bin:/bin"},
      {nullptr, "/h", "/opt/homebrew/bin:/usr/local/bin:/h/.local/bin:/usr/bin:/bin"},
      // Without a home folder ".local/bin" is left out, never taken relative.
      {"/x", nullptr, "/x:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"},
      {"/x", "", "/x:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"},
      {"/bin:/h/.local/bin/", "/h", "/bin:/h/.local/bin/:/opt/homebrew/bin:/usr/local/bin:/usr/bin"},
      // An entry holding ":" can't be joined.
      {"/x", "/h:y", ""},
  };
  for (const auto& c : cases) {
    env::Fixed given;
    // Set only when given, because an unset variable and an empty one are separate cases.
    if (c.path) given.set("PATH", c.path);
    if (c.home) given.set("HOME", c.home);
    EXPECT_EQ(run::path(given), c.want) << (c.path ? c.path : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST_F(RunTest, FindTakesTheFirstRegularFile) {
  auto early = dir / "early", late = dir / "late";
  fs::create_directories(early / "gh");  // a folder of that name doesn't count
  write(late / "gh", "not even executable");
  env::Fixed given{{"HOME", home().string()}, {"PATH", early.string() + ":" + late.string()}};
  EXPECT_EQ(run::find("gh", given), (late / "gh").string());
  fs::create_symlink(late / "gh", bin() / "gh");
  given.set("PATH", bin().string() + ":" + late.string());
  // A link to a regular file counts, and the link's own path is returned, not its target's.
  EXPECT_EQ(run::find("gh", given), (bin() / "gh").string());
  EXPECT_EQ(run::find("no-such-program-here", given), std::nullopt);
}

TEST_F(RunTest, LastLineSaysWhyItFailed) {
  struct Case {
    std::string out, err, want;
  };
  // The last line that isn't blank wins, without the white space at its end. stdout is used only
  // when stderr has nothing to say.
  const Case cases[] = {
      {"", "", "no reason given"},
      {"", "  \n\t\n", "no reason given"},
      {"", "first\nfatal: the reason  \n\n\n", "fatal: the reason"},
      {"", "line\r\n\r\n", "line"},
      {"from stdout\n", "", "from stdout"},
      {"from stdout\n", "from stderr\n", "from stderr"},
  };
  for (const auto& c : cases) EXPECT_EQ((run::Ran{c.out, c.err, false}.last_line()), c.want) << c.err;
}

TEST_F(RunTest, ReadsTrimOnlyTrailingLineFeeds) {
  auto root = repo();
  struct Case {
    const char* printed;
    std::string want;
  };
  const Case cases[] = {{"x\\n\\n", "x"}, {"x\\r\\n", "x\\r"}, {"  x  \\n", "  x  "}};
  for (const auto& c : cases) {
    // The single quotes keep the shell away from the backslashes, so printf is what turns them
    // into line feeds.
    auto alias = std::string("alias.say=!printf '") + c.printed + "'";
    auto got = run::read_within(root.string(), {"-c", alias, "say"}, std::chrono::seconds(10), env());
    ASSERT_TRUE(got) << got.error();
    std::string want = c.want;
    // want spells the carriage return as a backslash and an r; it becomes the real character here.
    if (auto at = want.find("\\r"); at != std::string::npos) want.replace(at, 2, "\r");
    EXPECT_EQ(*got, want) << c.printed;
  }
  // A write keeps the whole output.
  auto whole =
      commit::write(root.string(), {"-c", "alias.say=!printf 'x\\n\\n'", "say"}, std::chrono::seconds(10), env());
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, "x\n\n");
}

TEST_F(RunTest, FailuresBecomeSentences) {
  auto root = repo();
  // Nothing printed, status 1.
  auto silent = run::read_within(root.string(), {"rev-parse", "--verify", "--quiet", "refs/heads/none"},
                                 std::chrono::seconds(10), env());
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "no reason given");
  auto noisy = commit::write(root.string(), {"-c", "alias.fail=!printf 'why\\n\\n\\n' >&2; exit 3", "fail"},
                             std::chrono::seconds(10), env());
  ASSERT_FALSE(noisy);
  EXPECT_EQ(noisy.error(), "why");
  // A program that can't be started is an error of run::run itself. One that exits with status 1
  // still gives a Ran, with ok false, as the test with megabytes of output shows.
  auto missing = run::run({.program = "no-such-program-here"}, std::chrono::seconds(10));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Vorn couldn't run no-such-program-here (No such file or directory).");
  auto nowhere = run::read_within((dir / "gone").string(), {"status"}, std::chrono::seconds(10), env());
  ASSERT_FALSE(nowhere);
  EXPECT_NE(nowhere.error().find("gone"), std::string::npos) << nowhere.error();
}

TEST_F(RunTest, PastItsLimitTheWholeGroupIsKilled) {
  auto pid_file = dir / "grandchild";
  auto started = std::chrono::steady_clock::now();
  // The shell starts one sleep in the background, writes down its process id and then waits on a
  // second. Killing only the shell would leave the first one running for a minute.
  auto got = run::run({.program = "sh", .args = {"-c", "sleep 60 & echo $! > " + pid_file.string() + "; sleep 60"}},
                      std::chrono::seconds(1));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "sh took longer than 1 seconds, so Vorn stopped it.");
  // Well under the 60 seconds of the sleeps, so a run that waited for them fails.
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_GE(took, std::chrono::seconds(1));
  auto grandchild = std::stoi(slurp(pid_file));
  bool gone = false;
  // A killed process can stay visible until it is reaped, so this looks up to 500 times, 20 ms
  // apart, or about 10 seconds.
  for (int i = 0; i < 500 && !gone; ++i) {
    // Signal 0 sends nothing; it only tells whether the process can still be found.
    gone = kill(grandchild, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the grandchild " << grandchild << " outlived the limit";
}

TEST_F(RunTest, MegabytesOnBothStreamsDontStall) {
  // The shell fills stderr before it writes to stdout. A pipe holds far less than 6000000 bytes,
  // so a reader that waited for the end of stdout first would block forever: the child couldn't go
  // on until stderr was read.
  auto got = run::run({.program = "sh",
                       .args = {"-c",
                                "head -c 6000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | "
                                "tr '\\0' o; exit 1"}},
                      std::chrono::seconds(120));
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->stderr_text.size(), 6000000u);
  EXPECT_EQ(got->stdout_text.size(), 3000000u);
}

TEST_F(RunTest, OutputIsMadeValidText) {
  auto got = run::run({.program = "sh", .args = {"-c", "printf 'a\\377b'"}}, std::chrono::seconds(10));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok);
  // Octal 377 is the byte FF, which valid UTF-8 never holds, so it becomes U+FFFD, the bytes EF BF
  // BD. The literal is split because the b would otherwise be read as another hex digit of \xBD.
  EXPECT_EQ(got->stdout_text,
            "a\xEF\xBF\xBD"
            "b");
}

// The repository is always the folder's, and the identity git's own.
TEST_F(RunTest, GitIgnoresTheServicesGitVariables) {
  auto root = repo();
  auto other = repo("other");
  env::Fixed services(env());
  // Passed on to git, these would send the commands to other's repository, stage into another
  // index and change the commit's author.
  services.set("GIT_DIR", (other / ".git").string())
      .set("GIT_INDEX_FILE", (dir / "index").string())
      .set("GIT_AUTHOR_NAME", "Someone Else");
  auto top = run::read_within(root.string(), {"rev-parse", "--show-toplevel"}, std::chrono::seconds(10), services);
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(*top, root.string());
  write(root / "b.txt", "b\n");
  ASSERT_TRUE(commit::write(root.string(), {"add", "b.txt"}, std::chrono::seconds(10), services));
  ASSERT_TRUE(commit::write(root.string(), {"commit", "-q", "-m", "b"}, std::chrono::seconds(10), services));
  EXPECT_EQ(sh(root, "git log -1 --format=%an:%s"), "Tester:b");
  // other still has only its first commit, so the write went to root.
  EXPECT_EQ(sh(other, "git log -1 --format=%s"), "first");
  // Prompts and editors stay off; a read skips the optional locks.
  auto seen = run::read_within(
      root.string(), {"-c", "alias.env=!echo $GIT_TERMINAL_PROMPT,$GIT_EDITOR,$LC_ALL,$GIT_OPTIONAL_LOCKS", "env"},
      std::chrono::seconds(10), env());
  ASSERT_TRUE(seen);
  // With true as the editor, a command that opens one goes on at once. LC_ALL=C keeps git's
  // messages untranslated.
  EXPECT_EQ(*seen, "0,true,C,0");
  auto written = commit::write(root.string(), {"-c", "alias.env=!echo ${GIT_OPTIONAL_LOCKS-unset}", "env"},
                               std::chrono::seconds(10), env());
  ASSERT_TRUE(written);
  // The shell prints "unset" only when the variable isn't there, so a write leaves git's optional
  // locks alone.
  EXPECT_EQ(*written, "unset\n");
}

}  // namespace
