/*
 * Checks what a folder walk takes along and what it leaves behind, from the bottom up: glob
 * matching, the stack of ignore rules, walk() with its found and skipped lists, untracked() for
 * given paths, and link_inside() for where a link leads. SkipTest builds a project under root()
 * from real files and links, and found() turns a walk into names that compare as one list. What
 * the rules ignore goes unmentioned, whereas rebuildable, repository and unreadable entries are
 * listed in `skipped`.
 */
#include "transfer/skip/skip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "ignore/ignore.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer;
using namespace transfer::skip;
using transfer_test::TransferTest;

TEST(IgnoreGlob, Table) {
  struct Case {
    std::string_view glob, path;
    bool want;
  } cases[] = {
      {"*.o", "a.o", true},
      {"*.o", "d/a.o", false},
      {"a/*/c", "a/b/c", true},
      {"a/*/c", "a/b/x/c", false},
      {"**/c", "c", true},
      {"**/c", "a/b/c", true},
      {"a/**", "a/b/c", true},
      {"a/**", "a", false},
      {"a/**/z", "a/z", true},
      {"a/**/z", "a/b/c/z", true},
      {"?.txt", "ab.txt", false},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"\\*x", "*x", true},
      {"\\*x", "ax", false},
      {"[ab", "[ab", true},
      {"**", "any/thing", true},
      {"a*b*c*d*e*f",
       std::string_view(
           "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(ignore::glob_match(c.glob, c.path), c.want) << c.glob << " " << c.path;
}

TEST(IgnoreStack, DeeperFilesAndLaterRulesWin) {
  ignore::Stack rules;
  // Rules are added from the root down, and the last that matches decides: keep.log matches *.log,
  // then !keep.log. A closing slash limits a rule to folders, a leading one ties it to the rule
  // file's own folder.
  rules.add("", ignore::parse("# comment\n*.log\nbuild/\n/top.txt\n!keep.log\n"));
  rules.add("src", ignore::parse("!*.log\ngen\n"));
  EXPECT_TRUE(rules.ignored("a.log", false));
  EXPECT_FALSE(rules.ignored("keep.log", false));
  EXPECT_TRUE(rules.ignored("x/build", true));
  EXPECT_FALSE(rules.ignored("x/build", false));
  EXPECT_TRUE(rules.ignored("top.txt", false));
  EXPECT_FALSE(rules.ignored("x/top.txt", false));
  EXPECT_FALSE(rules.ignored("src/a.log", false));
  EXPECT_TRUE(rules.ignored("src/deep/gen", true));
  // Moving on to other drops the rules of src, which isn't above it, so gen matches nothing any
  // more.
  rules.leave_to("other");
  EXPECT_FALSE(rules.ignored("src/deep/gen", true));
}

class SkipTest : public TransferTest {
 protected:
  fs::path root() const { return dir / "p"; }
  std::vector<std::string> found(const Walked& w) {
    std::vector<std::string> out;
    for (const auto& f : w.found)
      out.push_back(f.rel + (f.kind == skip::Kind::dir ? "/" : f.kind == skip::Kind::link ? "@" : ""));
    return out;
  }
};

TEST_F(SkipTest, WalkLeavesOutWhatStaysBehind) {
  write(root() / ".gitignore", "ignored_modules/\n*.tmp\n");
  write(root() / ".env", "SECRET=1");
  // This file makes the build beside it rebuildable; tools/build has no such neighbour and is
  // kept.
  write(root() / "CMakeLists.txt", "");
  write(root() / "build/out.o", "");
  write(root() / "node_modules/x/index.js", "");
  write(root() / "ignored_modules/node_modules/y.js", "");
  write(root() / "tools/build/keep.txt", "");
  write(root() / "env1/pyvenv.cfg", "");
  write(root() / "src/a.tmp", "");
  write(root() / "src/main.c", "int");
  write(root() / "src/.DS_Store", "");
  // A .git counts as a repository both as a file and as a folder; the folder around it is still
  // taken along.
  write(root() / "vendor/.git", "gitdir: elsewhere");
  write(root() / "sub/.git/HEAD", "");
  fs::create_symlink("../CMakeLists.txt", root() / "src/link");
  auto w = walk(root(), false);
  EXPECT_EQ(found(w),
            (std::vector<std::string>{".env", ".gitignore", "CMakeLists.txt", "src/", "src/link@", "src/main.c", "sub/",
                                      "tools/", "tools/build/", "tools/build/keep.txt", "vendor/"}));
  EXPECT_EQ(w.skipped, (std::vector<Skipped>{{"build", Reason::rebuildable},
                                             {"env1", Reason::rebuildable},
                                             {"node_modules", Reason::rebuildable},
                                             {"sub/.git", Reason::repository},
                                             {"vendor/.git", Reason::repository}}));
  EXPECT_EQ(w.found[0].size, 8u);

  auto kept = found(walk(root(), true));
  EXPECT_NE(std::find(kept.begin(), kept.end(), "node_modules/"), kept.end());
  EXPECT_EQ(walk(root(), true).skipped.size(), 2u);  // only the two repositories
}

TEST_F(SkipTest, UnreadableFolderIsRecordedAndTheWalkGoesOn) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  write(root() / "locked/x", "");
  write(root() / "z.txt", "");
  chmod((root() / "locked").c_str(), 0);
  auto w = walk(root(), false);
  // Put back before the checks, because what is inside a folder of mode 0 can't be deleted when
  // the tree is removed.
  chmod((root() / "locked").c_str(), 0700);
  EXPECT_EQ(w.skipped, (std::vector<Skipped>{{"locked", Reason::unreadable}}));
  EXPECT_EQ(found(w).back(), "z.txt");
}

// A ".gitignore" is read from its opened folder as git reads it: a plain
// file of at most 16 MiB, never through a link. Anything else there is
// unreadable, and the walk goes on without its rules.
TEST_F(SkipTest, AGitignoreThatIsNoPlainFileIsUnreadable) {
  // A plain read would hang on two of these: opening a FIFO waits for a writer, and /dev/zero
  // never ends. The huge file is a small one stretched to one byte over the limit.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"a link", [&](const fs::path& at) { fs::create_symlink(dir / "rules", at); }},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
      {"huge",
       [](const fs::path& at) {
         write(at, "*.txt\n");
         ASSERT_EQ(::truncate(at.c_str(), (16 << 20) + 1), 0);
       }},
  };
  // This rule, also the huge file's first line, would hide a.txt, so finding a.txt shows that it
  // wasn't applied.
  write(dir / "rules", "*.txt\n");
  for (const auto& c : cases) {
    fs::remove_all(root());
    write(root() / "sub/a.txt", "a");
    c.plant(root() / "sub/.gitignore");
    auto w = walk(root(), false);
    EXPECT_EQ(w.skipped, (std::vector<Skipped>{{"sub/.gitignore", Reason::unreadable}})) << c.what;
    auto names = found(w);
    EXPECT_NE(std::find(names.begin(), names.end(), "sub/a.txt"), names.end()) << c.what;
  }
}

// The markers beside a folder count only as plain files: a link named
// Cargo.toml doesn't make "target" rebuildable, nor one named pyvenv.cfg
// its folder.
TEST_F(SkipTest, AMarkerThatIsALinkMarksNothing) {
  write(dir / "elsewhere", "");
  write(root() / "target/x.rs", "");
  write(root() / "env/x.py", "");
  // Both links lead to a real plain file, so only a check that doesn't follow them refuses the
  // marker.
  fs::create_symlink(dir / "elsewhere", root() / "Cargo.toml");
  fs::create_symlink(dir / "elsewhere", root() / "env/pyvenv.cfg");
  auto w = walk(root(), false);
  EXPECT_TRUE(w.skipped.empty());
  EXPECT_FALSE(rebuildable(root() / "target"));
  EXPECT_FALSE(rebuildable(root() / "env"));
}

TEST_F(SkipTest, UntrackedPaths) {
  write(root() / "package.json", "{}");
  fs::create_directories(root() / "node_modules/a");
  // A closing slash is a folder given whole, here a nested repository. The two files under
  // node_modules give one entry, and dist is judged by its path, since the test never creates it.
  // `skipped` comes sorted, not in the order given.
  auto [stay, skipped] = untracked(
      root(), {"src/new.c", "vendor/lib/", "node_modules/a/x.js", "node_modules/b.js", "docs/.DS_Store", "dist/app.js"},
      false);
  EXPECT_EQ(stay, std::vector<std::string>{"src/new.c"});
  EXPECT_EQ(skipped, (std::vector<Skipped>{{"dist", Reason::rebuildable},
                                           {"docs/.DS_Store", Reason::ds_store},
                                           {"node_modules", Reason::rebuildable},
                                           {"vendor/lib", Reason::repository}}));
}

// Links on disk are walked through as the system would: ".." after a link
// goes up from where it led.
TEST_F(TransferTest, LinksInsideThroughAChainOfLinks) {
  const fs::path root = dir / "p";
  fs::create_directories(root / "x/y");
  // c leads back to its own folder, so x/y/c/c/c/c is still x/y. Three steps up then pass x and
  // the root and end outside, though counting names alone would stop at x/y/c, inside.
  fs::create_symlink("../y", root / "x/y/c");
  fs::create_symlink("x/y", root / "short");
  // loop leads to itself and never resolves, so it doesn't count as inside.
  fs::create_symlink("loop", root / "loop");
  struct Case {
    const char* target;
    bool inside;
  } cases[] = {
      {"x/y/c/c/c/c/../../../../outside/secret.txt", false},
      {"x/y/c/c/c/c/../../../secret.txt", false},
      {"x/y/c/c/../a.txt", true},
      {"short/../a.txt", true},  // short leads to x/y: its ".." is x
      {"short/../../../outside", false},
      {"loop/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(link_inside(root, root / "a", c.target), c.inside) << c.target;
}

TEST(SkipLinks, InsideWhereNothingIsOnDisk) {
  EXPECT_TRUE(link_inside("/p", "/p/docs/l", "../README.md"));
  EXPECT_FALSE(link_inside("/p", "/p/docs/l", "../../etc/passwd"));
  // The root itself isn't inside: neither "." nor /../../p, which resolves to /p, passes. /pa/a
  // shares the letters of /p but not the folder.
  EXPECT_FALSE(link_inside("/p", "/p/l", "."));
  EXPECT_TRUE(link_inside("/p", "/p/l", "/p/a"));
  EXPECT_FALSE(link_inside("/p", "/p/l", "/pa/a"));
  EXPECT_FALSE(link_inside("/p", "/p/l", "/../../p"));
  EXPECT_EQ(relative("/p", "/p"), ".");
  EXPECT_EQ(relative("/p", "/p/a/b"), "a/b");
  EXPECT_EQ(relative("/p", "/q/a"), "/q/a");
}

}  // namespace
