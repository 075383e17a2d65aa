/*
 * Checks which paths in the task folder its calls may have changed, and when. Timed calls go in
 * through a fixture and come back as two lists matched by index, paths and times, with a flag for
 * git. Matching and time lookup are then tested on values built by hand, because an entry may be a
 * folder or a pattern that covers many files.
 */
#include "snapshot/after/touched.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot::after::Call;
using snapshot::after::matches;
using snapshot::after::Timed;
using snapshot_test::TempDir;
using Words = std::vector<std::string>;

// The default time serves tests that look only at paths.
Timed timed_run(const std::string& line, const std::string& at = "2025-01-01T00:00:01.000Z") {
  return {Call{Call::Command{line}}, at};
}

class TouchedTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(task_); }
  snapshot::after::Touched touched(const std::vector<Timed>& calls) {
    return snapshot::after::touched(calls, task_, home_);
  }
  TempDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path task_ = dir_ / "home/task";
};

TEST_F(TouchedTest, ALaterCommandRaisesTheTime) {
  // The full path and the relative name are the same file, so there is one entry. It keeps second
  // 9 although the call at second 5 comes later in the list.
  auto t = touched({{Call{Call::Wrote{(task_ / "a.txt").string()}}, "2025-01-01T00:00:01.000Z"},
                    timed_run("echo x > a.txt", "2025-01-01T00:00:09.000Z"),
                    timed_run("touch a.txt", "2025-01-01T00:00:05.000Z")});
  EXPECT_EQ(t.paths, Words{"a.txt"});
  EXPECT_EQ(t.times, Words{"2025-01-01T00:00:09.000Z"});
}

TEST_F(TouchedTest, ToolsAndTheirOutputs) {
  struct Case {
    std::string line;
    Words paths;
    bool git = false;
  };
  // npm, cargo and go list what the tool itself may write, though the line names none of it. `rm
  // *.log` keeps its pattern unexpanded, cd puts src/ before the name, and paths outside the task
  // are dropped. The word after git checkout is listed even when, like main, it may be a branch.
  std::vector<Case> cases = {
      {"npm install",
       {"node_modules", "package.json", "package-lock.json", "pnpm-lock.yaml", "yarn.lock", "bun.lockb", "bun.lock"}},
      {"cargo test", {"target", "Cargo.lock"}},
      {"git status", {}, true},
      {"git checkout -- a.txt", {"a.txt"}, true},
      {"git checkout main", {"main"}, true},
      {"curl -o out.bin https://x.invalid", {"out.bin"}},
      {"wget --output-document=page.html https://x.invalid", {"page.html"}},
      {"rm *.log", {"*.log"}},
      {"echo hi > ~/notes.txt", {}},
      {"cd src && rm old.rs", {"src/old.rs"}},
      {"sudo touch b", {"b"}},
      {"rm $TMPDIR/x ./", {}},
      {"go build", {"go.sum", "go.mod"}},
  };
  for (const auto& c : cases) {
    auto t = touched({timed_run(c.line)});
    EXPECT_EQ(t.paths, c.paths) << c.line;
    EXPECT_EQ(t.git, c.git) << c.line;
  }
}

TEST(Matches, FoldersAndPatterns) {
  struct Case {
    std::string touched, changed;
    bool matches;
  };
  std::vector<Case> cases = {
      {"src", "src/a.rs", true},
      {"src/a.rs", "src", true},
      {"src", "src2", false},
      {"*.log", "x.log", true},
      {"*.log", "logs/x.log", false},
      {"build/*", "build/a", true},
      {"build/*", "build/a/b", true},
      {"[abc].txt", "x.txt", true},
      {"a?c", "abc", true},
      {"a?c", "a/c", false},
      {"[x", "[x", true},
      {"node_modules", "node_modules/a/b.js", true},
      {"*", "a/b", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b", "a/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.touched, c.changed), c.matches) << c.touched << " " << c.changed;
}

TEST(LastAt, TakesTheLatestMatchingTime) {
  // src/a.rs is covered by both src and its own entry, and the later time, second 5, comes from
  // the folder.
  snapshot::after::Touched t{{"src", "src/a.rs", "other"},
                             {"2025-01-01T00:00:05.000Z", "2025-01-01T00:00:03.000Z", ""}};
  EXPECT_EQ(t.last_at("src/a.rs"), "2025-01-01T00:00:05.000Z");
  // The path matches, but an empty time counts as no time at all.
  EXPECT_EQ(t.last_at("other"), std::nullopt);
  EXPECT_EQ(t.last_at("nothing"), std::nullopt);
}

}  // namespace
