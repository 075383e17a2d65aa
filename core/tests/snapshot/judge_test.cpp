/*
 * Checks which of a task's calls are reported as beyond undo, with the exact wording and order.
 * Each test hands a list of shell lines or direct writes to a fixture that has a home folder with
 * the task folder inside it. A finding pairs a command or path with a reason. Whole vectors are
 * compared, so an extra or reordered finding fails as well.
 */
#include "snapshot/after/judge.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot::CannotUndo;
using snapshot::after::Call;
using snapshot_test::TempDir;

// Executes nothing: the line is only wrapped as a Command call to be judged as text.
Call run(const std::string& line) { return Call{Call::Command{line}}; }

class Judge : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(task_); }
  std::vector<CannotUndo> judge(const std::vector<Call>& calls) { return snapshot::after::judge(calls, task_, home_); }
  // Must stay above home_ and task_: members are built in the order declared, and both paths start
  // from this one.
  TempDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path task_ = dir_ / "home/task";
};

TEST_F(Judge, CommandsInsideTheFolderGiveNothing) {
  // Several of these are near twins of lines reported in the next test: npm install without -g,
  // rsync without a host, and pip run from the folder's own .venv.
  EXPECT_TRUE(judge({run("cargo build && cargo test"), run("rm -rf target; echo x > out.txt"), run("git status"),
                     run("npm install tool"), run("uv pip install x"), run("rsync -a src dst"),
                     run(".venv/bin/pip install x"), run("echo hi > /dev/null"), Call{Call::Wrote{"src/a.rs"}}})
                  .empty());
}

TEST_F(Judge, SentencesByProgram) {
  struct Case {
    std::string line;
    std::string why;
  };
  // In `git -C other push` the option and its value have to be passed over before push is seen.
  // brew is judged by its subcommand: services gives the service sentence, install the software
  // one.
  std::vector<Case> cases = {
      {"git -C other push", "It was pushed to another computer; undo can't take it back."},
      {"git send-email x", "It was sent; undo can't take it back."},
      {"npm install -g tool", "It installed software outside the folder."},
      {"npm publish", "It was published; undo can't take it back."},
      {"pip install x", "It installed Python packages outside the folder."},
      {"uv tool run x", "It installed Python packages outside the folder."},
      {"rsync -a src host:dst", "It reached another computer; undo can't take that back."},
      {"curl https://example.invalid", "It reached the internet; whatever it sent or changed there stays."},
      {"gh pr create", "It was sent to GitHub or GitLab; undo can't take it back."},
      {"brew services start x", "It changed a service on this Mac."},
      {"brew install x", "It installed or removed software outside the folder."},
      {"docker ps", "It changed a service or container outside the folder."},
      {"sqlite3 /tmp/x.db", "It changed a database outside the folder."},
      {"defaults write a b c", "It changed a setting on this Mac."},
      {"osascript -e x", "It ran an AppleScript, which reaches outside the folder."},
      {"mail someone", "It sent a message; undo can't take it back."},
      {"cargo publish", "It was published; undo can't take it back."},
      {"go install x", "It installed software outside the folder."},
  };
  for (const auto& c : cases) {
    // Exactly one finding is expected per line, and it carries the whole command as typed.
    EXPECT_EQ(judge({run(c.line)}), (std::vector<CannotUndo>{{c.line, c.why}})) << c.line;
  }
  EXPECT_TRUE(judge({run("npm install --global=true x"), run("sqlite3 data.db"), run("gh pr list")}).empty());
}

TEST_F(Judge, SudoAndItsProgram) {
  // One command gives two findings: sudo itself with the full line, then the path that rm writes.
  // With ls below there is no written path, so only the first kind remains.
  EXPECT_EQ(judge({run("sudo rm -rf /tmp/x")}),
            (std::vector<CannotUndo>{{"sudo rm -rf /tmp/x", "It ran as an administrator, outside what undo covers."},
                                     {"/tmp/x", "It's outside the task's folder."}}));
  EXPECT_EQ(judge({run("sudo -u admin ls")}),
            (std::vector<CannotUndo>{{"sudo -u admin ls", "It ran as an administrator, outside what undo covers."}}));
}

TEST_F(Judge, WritesOutsideTheFolder) {
  // cd moves the folder that later words in the same line start from, so x becomes /tmp/x.
  EXPECT_EQ(judge({run("cd /tmp && touch x")}),
            (std::vector<CannotUndo>{{"/tmp/x", "It's outside the task's folder."}}));
  // cd holds only within its own call.
  EXPECT_TRUE(judge({run("cd /tmp"), run("touch x")}).empty());
  // Two calls write the same file, but it is reported once, with the home folder shown as ~.
  EXPECT_EQ(judge({run("echo hi > ~/note.txt"), run("echo again > ~/note.txt")}),
            (std::vector<CannotUndo>{{"~/note.txt", "It's outside the task's folder."}}));
  EXPECT_EQ(judge({Call{Call::Wrote{(home_ / "other/a.txt").string()}}}),
            (std::vector<CannotUndo>{{"~/other/a.txt", "It's outside the task's folder."}}));
}

TEST_F(Judge, LongCommandsAreCut) {
  // The line has 5 + 95 = 100 characters; 79 are kept and the ellipsis makes 80.
  std::string line = "curl " + std::string(95, 'x');
  auto found = judge({run(line)});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].what, line.substr(0, 79) + "…");
}

}  // namespace
