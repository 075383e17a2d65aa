/*
 * Exercises the return trip of a project: pack_back turns one in the machine's workspace into an
 * archive, and take_back opens that archive into a repository or folder on the other side. Both
 * sides live below one temporary dir, so a test can pack and take in turn and then look at either.
 * A git project travels as a bundle with a task branch, a plain folder as the files that differ
 * from its saved record. Some tests write the archive by hand with archive_of, so that manifest
 * and contents can disagree.
 */
#include "transfer/back/back.h"

#include <gtest/gtest.h>

#include "transfer/git/git.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer;
using transfer_test::TransferTest;

class BackTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    machine = {dir / "workspace", dir / "data"};
    mac = dir / "home/app";
  }
  fs::path project(const std::string& name = "app") const { return machine.workspace / name; }
  // A repository on the cloud machine and the same history on the Mac.
  void twin_repos() {
    repo(project());
    write(project() / "a.txt", "a\n");
    sh(project(), "git add -A && git commit -qm base");
    fs::create_directories(mac.parent_path());
    // Cloning makes the cloud project the origin of the Mac's repository, so a later git pull
    // there brings over commits made on the cloud side.
    sh(dir, "git clone -q " + project().string() + " " + mac.string());
  }
  Result<pack::Packed> pack(back::BackOptions options = {}) {
    auto r = Reporter::quiet();
    return back::pack_back(machine, "app", options, r);
  }
  // The label and day only show in the result when a folder comes back, where they form the dated
  // folder's name; a git project ignores them and gives a branch.
  Result<back::Collected> take(const pack::Packed& packed, const fs::path& into) {
    auto r = Reporter::quiet();
    return back::take_back(packed.archive, into, {"From Vorn Cloud", "2024-05-01"}, r);
  }
  unpack::Machine machine;
  fs::path mac;
};

TEST_F(BackTest, WorkGoesOnAFreshCloudBranchNamedForTheTask) {
  twin_repos();
  write(project() / "b.txt", "b\n");
  auto packed = pack({.title = "Fix the menu"});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->branch, "vorn/cloud-fix-the-menu");
  EXPECT_EQ(sh(project(), "git log -1 --format=%s"), "Vorn Cloud: work in progress");
  EXPECT_EQ(packed->manifest.files, 2u);  // no base: every path against the empty tree
  EXPECT_FALSE(packed->manifest.sent);
  // Back on main, the next pack needs a new branch; the first one still exists, so the name gets
  // the suffix -2.
  sh(project(), "git checkout -q main");
  auto again = pack({.title = "Fix the menu"});
  EXPECT_EQ(again->branch, "vorn/cloud-fix-the-menu-2");
  auto commits = sh(project(), "git rev-list --count HEAD");
  // HEAD is on the -2 branch by now, so the new title is not used and the pack stays where it is.
  auto stays = pack({.title = "Other"});
  EXPECT_EQ(stays->branch, "vorn/cloud-fix-the-menu-2");           // already on a cloud branch
  EXPECT_EQ(sh(project(), "git rev-list --count HEAD"), commits);  // nothing staged, no commit
}

TEST_F(BackTest, WithoutATitleTheBranchIsNamedForTheProject) {
  repo(machine.workspace / "My App");
  write(machine.workspace / "My App/a", "x");
  sh(machine.workspace / "My App", "git add -A && git commit -qm x");
  auto r = Reporter::quiet();
  auto packed = back::pack_back(machine, "My App", {}, r);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->branch, "vorn/cloud-my-app");
}

TEST_F(BackTest, TakenBackTwiceGivesTwoBranchesAndLeavesTheMacAlone) {
  twin_repos();
  write(project() / "a.txt", "changed\n");
  auto packed = pack({.title = "x"});
  ASSERT_TRUE(packed) << packed.error();
  // Taken after packing and before the first take, so a moved HEAD, a touched file or a switched
  // branch on the Mac would show in the comparison at the end.
  auto before = sh(mac, "git rev-parse HEAD && git status --porcelain && git branch --show-current");
  auto first = take(*packed, mac);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->branch, "vorn/cloud-x");
  EXPECT_EQ(first->files, 1u);
  // Nothing says which commit the work started from: all of it is new.
  EXPECT_EQ(first->changes, (std::vector<back::Change>{{"a.txt", back::ChangeKind::added}}));
  // The same archive again: vorn/cloud-x is taken by the first round, and an existing branch is
  // left as it was instead of being moved.
  auto second = take(*packed, mac);
  EXPECT_EQ(second->branch, "vorn/cloud-x-2");
  EXPECT_EQ(sh(mac, "git rev-parse HEAD && git status --porcelain && git branch --show-current"), before);
  EXPECT_EQ(sh(mac, "git show vorn/cloud-x:a.txt"), "changed");
}

TEST_F(BackTest, NothingBeyondTheBaseMakesNoBranch) {
  twin_repos();
  // Two -m options make two paragraphs, so the marker stands alone as the last line of the
  // message. The commit carrying it is the base the work is measured from, and with HEAD on it
  // there is nothing to bring back.
  sh(project(), "git commit -q --allow-empty -m sent -m 'Vorn-Cloud: sent'");
  sh(mac, "git pull -q");
  auto packed = pack({.title = "x", .recap = "Nothing to do"});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->manifest.files, 0u);
  auto got = take(*packed, mac);
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(got->branch);
  // The recap still arrives when there is no branch to go with it.
  EXPECT_EQ(got->summary, "Nothing to do");
  EXPECT_TRUE(got->changes.empty());
}

TEST_F(BackTest, ABundleWithoutTheTasksBranchIsRefused) {
  twin_repos();
  write(project() / "a.txt", "changed\n");
  auto packed = pack({.title = "x"});
  auto manifest = packed->manifest;
  // One name the bundle doesn't hold, one that git would read as an option if it reached a command
  // line, and no name at all. The bundle itself stays intact, so the manifest's branch alone
  // decides, and each gives the same refusal.
  for (std::optional<std::string> branch :
       {std::optional<std::string>("vorn/cloud-y"), std::optional<std::string>("--upload-pack=touch pwned"),
        std::optional<std::string>()}) {
    manifest.branch = branch;
    std::string bundle = slurp(packed->scratch / "repo.bundle");
    archive_of(dir / "forged.tar.zst", manifest, entry("repo.bundle", '0', bundle));
    auto r = Reporter::quiet();
    auto got = back::take_back(dir / "forged.tar.zst", mac, {}, r);
    EXPECT_EQ(got.error(), Refused::git_failed("the bundle hasn't got the task's branch"));
  }
  // The file would exist if the option-like name had been run as a command.
  EXPECT_FALSE(fs::exists(mac / "pwned"));
}

TEST_F(BackTest, AFolderComesBackIntoADatedFolder) {
  write(project() / "keep.txt", "same");
  write(project() / "gone.txt", "x");
  unpack::ProjectRecord record{.name = "app", .kind = archive::Kind::folder, .sent = {"ab", 1}};
  // Sizes and hashes are those of the files as they stand (4 bytes for "same", 1 for "x"), so the
  // first pack finds no difference and declares no files.
  record.files = {{"keep.txt", 4, 0, *unpack::sha256_of(project() / "keep.txt")},
                  {"gone.txt", 1, 0, *unpack::sha256_of(project() / "gone.txt")}};
  ASSERT_TRUE(machine.save_record(record));
  auto unchanged = pack();
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_EQ(unchanged->manifest.files, 0u);

  fs::remove(project() / "gone.txt");
  auto deletes_only = pack();
  fs::create_directories(mac);
  auto got = take(*deletes_only, mac);
  ASSERT_TRUE(got) << got.error();
  // With only a deletion to tell, no dated folder is made: the path is listed in the result and
  // the Mac's folder stays empty.
  EXPECT_FALSE(got->folder);
  EXPECT_EQ(got->deleted, std::vector<std::string>{"gone.txt"});
  EXPECT_EQ(std::distance(fs::directory_iterator(mac), fs::directory_iterator()), 0);

  write(project() / "new.txt", "n");
  auto packed = pack({.recap = "Added one"});
  // The record still lists gone.txt, but a deletion is not counted in files; only new.txt is.
  EXPECT_EQ(packed->manifest.files, 1u);
  // Links never travel back; one in an archive is only reported.
  archive_of(dir / "back.tar.zst", packed->manifest,
             entry("files/new.txt", '0', "n") + entry("files/link", '2', "", "new.txt"));
  // The dated name is occupied beforehand, which makes take_back choose the next free one, ending
  // in (2).
  fs::create_directories(mac / "From Vorn Cloud \u2013 2024-05-01");
  auto r = Reporter::quiet();
  got = back::take_back(dir / "back.tar.zst", mac, {"From Vorn Cloud", "2024-05-01"}, r);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->folder, text_of(mac / "From Vorn Cloud \u2013 2024-05-01 (2)"));
  EXPECT_EQ(got->summary, "Added one\n\nnew.txt");
  EXPECT_EQ(got->skipped, std::vector<std::string>{"link"});
  // Parsed before comparing, so key order and spacing in the text don't matter.
  EXPECT_EQ(nlohmann::json::parse(back::to_json(*got).dump()).at("changes"),
            nlohmann::json::parse(R"([{"path":"new.txt","change":"added"}])"));
}

// Work brought back holds no more than its manifest declares: for a
// folder the changed files and their bytes, for git the bundle's size.
TEST_F(BackTest, WorkBeyondItsManifestIsRefused) {
  // Each folder case is held against 2 files and 4 bytes: "12" and "34" just fit, "12" and "345"
  // make 5 bytes, and three files holding 1, 1 and 0 bytes stay within the bytes but exceed the
  // count.
  const archive::Manifest folder{.v = 1, .kind = archive::Kind::folder, .project = "app", .files = 2, .bytes = 4};
  twin_repos();
  write(project() / "b.txt", "b\n");
  auto packed = pack({.title = "x"});
  ASSERT_TRUE(packed) << packed.error();
  const std::string bundle = slurp(packed->scratch / "repo.bundle");
  auto bigger = packed->manifest;
  // Declares one byte less than the bundle has, so the real bundle is the larger of the two.
  bigger.bytes = bundle.size() - 1;
  struct Case {
    const char* what;
    archive::Manifest manifest;
    std::string entries;
    bool taken;
  } cases[] = {
      {"files as declared", folder, entry("files/a", '0', "12") + entry("files/d/b", '0', "34"), true},
      {"a byte more", folder, entry("files/a", '0', "12") + entry("files/b", '0', "345"), false},
      {"a file more", folder, entry("files/a", '0', "1") + entry("files/b", '0', "2") + entry("files/c", '0'), false},
      {"the bundle as declared", packed->manifest, entry("repo.bundle", '0', bundle), true},
      {"a bundle larger", bigger, entry("repo.bundle", '0', bundle), false},
      {"a second bundle", packed->manifest, entry("repo.bundle", '0', bundle) + entry("repo.bundle", '0'), false},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so files from an earlier one can't influence the next.
    fs::remove_all(dir / "into");
    fs::create_directories(dir / "into");
    const fs::path into = c.manifest.kind == archive::Kind::git ? mac : dir / "into";
    archive_of(dir / "back.tar.zst", c.manifest, c.entries);
    auto r = Reporter::quiet();
    auto got = back::take_back(dir / "back.tar.zst", into, {"From Vorn Cloud", "2024-05-01"}, r);
    EXPECT_EQ(got.has_value(), c.taken) << c.what << ": " << (got ? "" : to_string(got.error()));
    if (!got) {
      EXPECT_EQ(got.error().error(), "it holds more than its manifest says") << c.what;
    }
  }
}

TEST_F(BackTest, ChangesBetweenCallsATypeChangeAnEdit) {
  repo(project());
  write(project() / "f", "x");
  sh(project(), "git add -A && git commit -qm one");
  fs::remove(project() / "f");
  // The path stays and turns from a file into a link, which git reports as a type change, not as a
  // modification; it has to come out as edited.
  fs::create_symlink("elsewhere", project() / "f");
  write(project() / "g", "y");
  sh(project(), "git add -A && git commit -qm two");
  auto changes = back::changes_between(project(), "HEAD~1", "HEAD");
  ASSERT_TRUE(changes) << changes.error();
  EXPECT_EQ(*changes, (std::vector<back::Change>{{"f", back::ChangeKind::edited}, {"g", back::ChangeKind::added}}));
}

TEST_F(BackTest, ContinueSummary) {
  repo(project());
  // The title is trimmed, and an empty message leaves out its whole section.
  EXPECT_EQ(back::continue_summary("  go on  ", "", project()), "Task: go on\n\ngit status --short:\n(clean)");
  auto long_message = std::string(1500, 'x');
  // dir itself is no repository, so the git status section is missing here. A message of 1500
  // characters is kept whole; with one more it is cut back to 1500 and an ellipsis is added.
  EXPECT_EQ(back::continue_summary("t", long_message, dir), "Task: t\n\nThe agent's last message:\n" + long_message);
  EXPECT_EQ(back::continue_summary("t", long_message + "y", dir),
            "Task: t\n\nThe agent's last message:\n" + long_message + "\u2026");
}

TEST_F(BackTest, TaskBranchAndItsRefusals) {
  fs::create_directories(project("plain"));
  // A folder without a repository and a folder that doesn't exist are told apart by their codes.
  EXPECT_EQ(back::task_branch(machine.workspace, "plain", "t").error(), Refused::of(Refused::Code::not_a_repo));
  EXPECT_EQ(back::task_branch(machine.workspace, "none", "t").error(), Refused::of(Refused::Code::no_such_project));
  twin_repos();
  EXPECT_EQ(*back::task_branch(machine.workspace, "app", "Ship it"), "vorn/cloud-ship-it");
  // An empty title leaves nothing to build a name from, so the word task stands in.
  EXPECT_EQ(*back::create_branch(project(), "", "HEAD"), "vorn/cloud-task");
}

}  // namespace
