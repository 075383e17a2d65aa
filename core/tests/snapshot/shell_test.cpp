/*
 * Checks the steps that lead from a shell line to the paths it writes: splitting it into simple
 * commands, finding the program, picking the written arguments, and placing a word inside or
 * outside the task folder. Each step is called by itself with literal input. Only the last test
 * needs real folders, because a link has to be followed on disk.
 */
#include "snapshot/after/shell.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot::after::Simple;
using snapshot_test::TempDir;
using Words = std::vector<std::string>;

// Holds one pair per simple command, in line order. Redirect targets belong in the second list and
// are not repeated among the words.
struct SplitCase {
  std::string line;
  std::vector<std::pair<Words, Words>> commands;  // words; writes
};

TEST(SimpleCommands, SplitsLinesAsTheShellWould) {
  // A digit touching > is a descriptor, so `x 2>err` has the one word x, while `echo 2 > f` keeps
  // 2 as a word. `2>&1` names no file and writes nothing. `$(date)` becomes a command of its own
  // and leaves "$" behind. An unclosed quote runs to the end, a backslash before a newline joins
  // the halves, and '' still gives an empty word. Separators with nothing between them give no
  // command.
  std::vector<SplitCase> cases = {
      {"cd a && rm -rf b; echo hi > out.txt",
       {{{"cd", "a"}, {}}, {{"rm", "-rf", "b"}, {}}, {{"echo", "hi"}, {"out.txt"}}}},
      {"cat <in.txt >>log 2>&1", {{{"cat"}, {"log"}}}},
      {"x 2>err", {{{"x"}, {"err"}}}},
      {"echo 2 > f", {{{"echo", "2"}, {"f"}}}},
      {"echo 'a b' e\\ f", {{{"echo", "a b", "e f"}, {}}}},
      {"echo $(date)", {{{"echo", "$"}, {}}, {{"date"}, {}}}},
      {"x >&f", {{{"x", "f"}, {}}}},
      {"x &>out", {{{"x"}, {"out"}}}},
      {"x < a b", {{{"x", "b"}, {}}}},
      {"x > ; y z", {{{"x"}, {}}, {{"z"}, {"y"}}}},
      {"echo \"a \\\"q\\\" b\" ''", {{{"echo", "a \"q\" b", ""}, {}}}},
      {"a | b || c & d", {{{"a"}, {}}, {{"b"}, {}}, {{"c"}, {}}, {{"d"}, {}}}},
      {"echo 'open", {{{"echo", "open"}, {}}}},
      {"one\\\ntwo", {{{"onetwo"}, {}}}},
      {"echo\u00a0hi", {{{"echo", "hi"}, {}}}},
      {"", {}},
      {" ; && | ", {}},
      {"x >", {{{"x"}, {}}}},
  };
  for (const auto& c : cases) {
    auto got = snapshot::after::simple_commands(c.line);
    // Has to stop the test on a mismatch, since the loop below uses got's size to index
    // c.commands.
    ASSERT_EQ(got.size(), c.commands.size()) << c.line;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].words, c.commands[i].first) << c.line;
      EXPECT_EQ(got[i].writes, c.commands[i].second) << c.line;
    }
  }
}

TEST(SimpleCommands, KeepsEachCommandsOwnText) {
  // Outer spaces are trimmed from each text, but the assignment, quotes and redirect stay as
  // typed.
  auto got = snapshot::after::simple_commands("  FOO=1 make 'all' >log ;echo done");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "FOO=1 make 'all' >log");
  EXPECT_EQ(got[1].text, "echo done");
}

TEST(Program, SkipsAssignmentsAndWrappers) {
  using snapshot::after::program_at;
  // The result is an index into the words: FOO=1, env and time are passed over, so make is at 3.
  EXPECT_EQ(program_at({"FOO=1", "env", "time", "make"}, false), 3u);
  EXPECT_EQ(program_at({"env", "-i", "x"}, false), 1u);
  // The flag decides whether sudo is passed over like the other wrappers or is itself the program.
  EXPECT_EQ(program_at({"sudo", "rm"}, false), 0u);
  EXPECT_EQ(program_at({"sudo", "rm"}, true), 1u);
  // With no name before the = it isn't an assignment, so the word at 0 counts as the program.
  EXPECT_EQ(program_at({"=x", "y"}, false), 0u);
  EXPECT_EQ(program_at({"A=1"}, false), std::nullopt);
  EXPECT_EQ(snapshot::after::program_name(".venv/bin/pip"), "pip");
  // A path ending in ".." has no program name and gives an empty string, while a trailing slash is
  // ignored.
  EXPECT_EQ(snapshot::after::program_name(".."), "");
  EXPECT_EQ(snapshot::after::program_name("a/b/"), "b");
}

TEST(WrittenPaths, ByProgram) {
  using snapshot::after::written_paths;
  // Only the last plain argument is written; a and b are just read.
  EXPECT_EQ(written_paths("cp", {"-r", "a", "b", "dst"}), Words{"dst"});
  EXPECT_EQ(written_paths("chmod", {"+x", "a", "b"}), (Words{"a", "b"}));
  // sed writes its files only with -i, here with a suffix attached. The x after -e is the script,
  // not a path.
  EXPECT_EQ(written_paths("sed", {"-i.bak", "-e", "x", "f"}), Words{"f"});
  EXPECT_EQ(written_paths("sed", {"-e", "x", "f"}), Words{});
  EXPECT_EQ(written_paths("dd", {"if=x", "of=y"}), Words{"y"});
  EXPECT_EQ(written_paths("tar", {"-xzf", "a.tgz", "-C", "out"}), Words{"out"});
  // -d has no folder after it, so there is nothing to list.
  EXPECT_EQ(written_paths("unzip", {"a.zip", "-d"}), Words{});
  EXPECT_EQ(written_paths("truncate", {"-s", "0", "f"}), (Words{"0", "f"}));
  EXPECT_EQ(written_paths("rm", {"-rf", "", "x"}), (Words{"", "x"}));
  EXPECT_EQ(written_paths("ls", {"x"}), Words{});
}

TEST(GitSubcommand, SkipsOptions) {
  using snapshot::after::git_subcommand;
  // -C, -c and --git-dir take the next word as their value, so both words are skipped; the form
  // with = is a single word.
  EXPECT_EQ(git_subcommand({"-C", "sub", "push"}), "push");
  EXPECT_EQ(git_subcommand({"--git-dir", "x", "push"}), "push");
  EXPECT_EQ(git_subcommand({"--git-dir=x", "push"}), "push");
  EXPECT_EQ(git_subcommand({"-c", "a=b", "--no-pager", "log"}), "log");
  // An empty word isn't an option, so it ends the search and push is not reached.
  EXPECT_EQ(git_subcommand({"", "push"}), "");
  EXPECT_EQ(git_subcommand({"-C"}), "");
}

TEST(Resolve, ExpandsHomeAndWorksOutDots) {
  using snapshot::after::resolve;
  // The arguments are the word, the folder it starts from and the home folder: /p/q/../x works out
  // to /p/x.
  EXPECT_EQ(resolve("../x", "/p/q", "/h"), "/p/x");
  EXPECT_EQ(resolve("~", "/p", "/h"), "/h");
  EXPECT_EQ(resolve("$HOME/notes", "/p", "/h"), "/h/notes");
  EXPECT_EQ(resolve("~/a/./b", "/p", "/h"), "/h/a/b");
  // ".." at the root stays at the root, so the extra steps up are dropped.
  EXPECT_EQ(resolve("/../../etc", "/p", "/h"), "/etc");
  EXPECT_EQ(resolve("a/", "/p", "/h"), "/p/a");
}

TEST(Outside, PlacesWords) {
  TempDir dir;
  fs::create_directories(dir / "home/task");
  fs::create_directories(dir / "elsewhere");
  // The link sits in the task folder but leads out of it, so the path's text alone would place it
  // inside.
  fs::create_symlink(dir / "elsewhere", dir / "home/task/linked");
  fs::path home = dir / "home";
  fs::path task = dir / "home/task";
  using snapshot::after::outside;
  // An empty optional means there is nothing to report; /dev/null gets one although it is an
  // absolute path outside the task.
  EXPECT_EQ(outside("/dev/null", task, task, home), std::nullopt);
  EXPECT_EQ(outside("-", task, task, home), std::nullopt);
  EXPECT_EQ(outside("$TMPDIR/x", task, task, home), std::nullopt);
  EXPECT_EQ(outside("src/a.txt", task, task, home), std::nullopt);
  EXPECT_EQ(outside("", task, task, home), std::nullopt);
  EXPECT_EQ(outside("../Documents/a.txt", task, task, home), "~/Documents/a.txt");
  EXPECT_EQ(outside("$HOME/n.txt", task, task, home), "~/n.txt");
  EXPECT_EQ(outside("/etc/hosts", task, task, home), "/etc/hosts");
  // Reported by the path as written, not by the place the link leads to.
  EXPECT_EQ(outside("linked/new.txt", task, task, home), "~/task/linked/new.txt");
  // new.txt doesn't exist, so its nearest existing parent is resolved through the link and the
  // name is added back. The comparison needs a temp path that has no links in it.
  EXPECT_EQ(snapshot::after::real_or_nearest(dir / "home/task/linked/new.txt"), dir / "elsewhere/new.txt");
}

}  // namespace
