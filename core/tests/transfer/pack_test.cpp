/*
 * Exercises packing on the sending side: chosen paths become an archive with a manifest, either
 * file by file under files/ or, for a git repository, as one bundle with the work in progress
 * committed at refs/vorn/sent. The tests read the archive back or clone the bundle to see what
 * really travelled. They also check that the person's repository is left as it was. The Packed
 * result owns a scratch folder that lives as long as it does, so the bundle can be read only while
 * the result is held.
 */
#include "transfer/pack/pack.h"

#include <gtest/gtest.h>

#include <functional>

#include "process/process.h"
#include "transfer/archive/reader.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer;
using namespace transfer::pack;
using transfer_test::TransferTest;

class PackTest : public TransferTest {
 protected:
  fs::path root() const { return dir / "proj"; }
  // Hides the base class's repo, which takes a path; the tests here all use the one project
  // folder.
  void repo() { TransferTest::repo(root()); }
  Result<Packed> run(const std::vector<fs::path>& paths, PackOptions options = {.mac_name = "Studio", .day = "May 1"}) {
    auto reporter = Reporter::quiet();
    return pack::pack(paths, options, reporter);
  }
  // The archive's entries after the manifest.
  std::vector<std::string> entries(const Packed& packed) {
    std::vector<std::string> names;
    // The comma expression stores the name and then returns an empty success, so reading goes on
    // to the next entry. EXPECT is used because ASSERT can't stand in a function that returns a
    // value.
    EXPECT_TRUE(
        archive::read(packed.archive, [&](archive::Entry& e) -> Done { return names.push_back(e.name), Done{}; }));
    return names;
  }
  // The refs of the packed bundle, "name=commit".
  std::string bundle_refs(const Packed& packed) {
    // Each line of list-heads is a commit and a ref. awk keeps the ref, and the names are sorted
    // and joined with spaces, so a test can compare them as one string.
    return sh(dir, "git bundle list-heads " + (packed.scratch / "repo.bundle").string() +
                       " | awk '{print $2}' | sort | tr '\\n' ' '");
  }
};

TEST_F(PackTest, FolderPacksFileByFile) {
  write(root() / "a.txt", "hello");
  write(root() / "src/b.txt", "bb");
  write(root() / "package.json", "{}");
  write(root() / "dist/big.js", std::string(1000, 'x'));
  fs::create_symlink("a.txt", root() / "inside");
  fs::create_symlink("/etc/hosts", root() / "outside");
  auto packed = run({root()});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->manifest.kind, archive::Kind::folder);
  EXPECT_EQ(packed->manifest.project, "proj");
  // a.txt with 5 bytes, src/b.txt with 2 and package.json with 2 make 9. The link inside the
  // folder is packed as an entry but adds nothing to either number.
  EXPECT_EQ(packed->manifest.files, 3u);
  EXPECT_EQ(packed->manifest.bytes, 9u);
  EXPECT_EQ(packed->manifest.skipped, std::vector<std::string>{"dist"});
  EXPECT_EQ(packed->manifest.origin->mac_name, "Studio");
  EXPECT_EQ(entries(*packed), (std::vector<std::string>{"files/a.txt", "files/inside", "files/package.json",
                                                        "files/src", "files/src/b.txt"}));
  // The link that leads out of the folder is left behind and reported, while the one pointing at
  // a.txt travels.
  EXPECT_NE(std::find(packed->skipped.begin(), packed->skipped.end(), skip::Skipped{"outside", skip::Reason::link}),
            packed->skipped.end());
  auto scratch = packed->scratch.path();
  // Assigning an error destroys the Packed value, and its scratch folder goes with it. The path
  // was copied first because it can't be asked for afterwards.
  packed = std::unexpected(Refused::of(Refused::Code::busy));
  EXPECT_FALSE(fs::exists(scratch));
}

// What the walk listed is read again below the folder, following no link:
// a file or folder swapped for a link after the walk, or a file that grew,
// stops the pack and nothing outside is read into it.
TEST_F(PackTest, WhatChangedAfterTheWalkIsNotPacked) {
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a file made a link",
       [&] {
         fs::remove(root() / "a.txt");
         fs::create_symlink(dir / "secret" / "b.txt", root() / "a.txt");
       }},
      {"a folder made a link",
       [&] {
         fs::remove_all(root() / "src");
         fs::create_directory_symlink(dir / "secret", root() / "src");
       }},
      {"a file grown", [&] { write(root() / "a.txt", "hello!"); }},
  };
  for (const Case& c : cases) {
    // Rebuilds the folder for each case. Links left by the case before are removed as links, so
    // the secret folder behind them isn't emptied.
    fs::remove_all(root());
    write(root() / "a.txt", "hello");
    write(root() / "src" / "b.txt", "bb");
    // Two bytes, just like src/b.txt with "bb". When src becomes a link the size still fits the
    // listing, so comparing sizes alone wouldn't notice the swap.
    write(dir / "secret" / "b.txt", "SE");
    std::vector<skip::Skipped> skipped;
    // The listing is made first and the change comes between it and pack_items, which is the gap
    // this test is about.
    auto items = folder_items(root(), "", false, skipped);
    ASSERT_TRUE(items) << c.what;
    c.change();
    auto reporter = Reporter::quiet();
    auto packed =
        pack_items(root(), "proj", *items, {}, {.mac_name = "Studio", .day = "May 1"}, reporter, std::nullopt);
    EXPECT_FALSE(packed) << c.what;
  }
}

TEST_F(PackTest, LooseItemsGetFreeNames) {
  write(dir / "one/notes.txt", "1");
  write(dir / "two/notes.txt", "2");
  write(dir / "three/notes.txt", "3");
  write(dir / "docs/x.md", "x");
  fs::create_symlink(dir / "one/notes.txt", dir / "alias");
  auto packed =
      run({dir / "one/notes.txt", dir / "two/notes.txt", dir / "three/notes.txt", dir / "docs", dir / "alias"});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->manifest.project, "files-may-1");
  // Items picked from different folders land side by side, so equal names are numbered in the
  // order given; the number goes after the extension.
  EXPECT_EQ(entries(*packed), (std::vector<std::string>{"files/notes.txt", "files/notes.txt 2", "files/notes.txt 3",
                                                        "files/docs", "files/docs/x.md"}));
  // A link picked by itself is skipped and reported, not followed to the file it points to.
  EXPECT_EQ(packed->skipped, (std::vector<skip::Skipped>{{"alias", skip::Reason::link}}));
  EXPECT_EQ(run({dir / "nothing"}).error(), Refused::no_such_folder((dir / "nothing").string()));
  EXPECT_EQ(run({}).error().code(), "no_such_folder");
}

// The name is known before packing, and is the one the pack gives.
TEST_F(PackTest, TheProjectNameIsKnownBeforePacking) {
  repo();
  write(root() / "app/a.txt", "a");
  sh(root(), "git add -A && git commit -q -m first");
  write(dir / "site/index.html", "hi");
  write(dir / "notes.txt", "n");
  struct Case {
    std::vector<fs::path> paths;
    std::optional<std::string> name;
    std::string project;
  } cases[] = {
      {{dir / "site"}, std::nullopt, "site"},
      {{root() / "app"}, std::nullopt, "proj"},
      {{dir / "notes.txt"}, std::nullopt, "files-may-1"},
      {{dir / "notes.txt", dir / "site"}, std::nullopt, "files-may-1"},
      {{dir / "site"}, "My Site", "my-site"},
  };
  for (const auto& c : cases) {
    PackOptions options{.mac_name = "Studio", .day = "May 1", .name = c.name};
    EXPECT_EQ(project_name(c.paths, options), c.project) << c.paths.front();
    auto packed = run(c.paths, options);
    ASSERT_TRUE(packed) << packed.error();
    EXPECT_EQ(packed->manifest.project, c.project) << c.paths.front();
  }
}

TEST_F(PackTest, TooBigNamesTheLargestFolders) {
  auto noise = TransferTest::noise(300000);
  write(root() / "a/1.bin", noise);
  write(root() / "b/1.bin", noise.substr(0, 100000));
  write(root() / "c/1.bin", noise.substr(0, 200000));
  write(root() / "d/1.bin", noise.substr(0, 10));
  write(root() / "top.bin", noise.substr(0, 5));
  auto packed = run({root()}, {.max_sealed = 200000});
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error().code(), "too_big");
  // The plain sizes added up: 300000 + 100000 + 200000 + 10 + 5. The list names only the three
  // largest folders, biggest first, so d and the file at the top are left out.
  EXPECT_EQ(packed.error().size(), 600015u);
  EXPECT_EQ(packed.error().largest(), (Refused::Largest{{"a", 300000}, {"c", 200000}, {"b", 100000}}));
  EXPECT_EQ(scratch_left(), 0u);
}

TEST_F(PackTest, CleanRepositoryOnMain) {
  repo();
  write(root() / "README.md", "hi");
  sh(root(), "git add -A && git commit -q -m first");
  auto head = sh(root(), "git rev-parse HEAD");
  // Counts loose objects, lists the refs and takes a checksum of the index. Compared again at the
  // end, this shows that packing wrote nothing into the person's repository.
  auto before = sh(root(), "git count-objects -v | head -1; git show-ref; md5sum .git/index");
  auto packed = run({root()});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->manifest.kind, archive::Kind::git);
  EXPECT_EQ(packed->manifest.base, (archive::Base{head, "main"}));
  EXPECT_FALSE(packed->manifest.branch);
  EXPECT_FALSE(packed->manifest.subdir);
  EXPECT_EQ(entries(*packed), std::vector<std::string>{"repo.bundle"});
  EXPECT_EQ(bundle_refs(*packed), "refs/heads/main refs/vorn/sent");
  // The sent commit holds HEAD's tree, on HEAD, with the marker line.
  sh(dir, "git clone -q " + (packed->scratch / "repo.bundle").string() + " back");
  // A clone fetches branches and tags only, so a ref under refs/vorn has to be asked for by name.
  sh(dir / "back", "git fetch -q origin refs/vorn/sent:refs/vorn/sent");
  EXPECT_EQ(sh(dir / "back", "git rev-parse refs/vorn/sent^{tree}"), sh(root(), "git rev-parse HEAD^{tree}"));
  EXPECT_EQ(sh(dir / "back", "git rev-parse refs/vorn/sent^"), head);
  EXPECT_EQ(sh(dir / "back", "git log -1 --format=%B refs/vorn/sent | sed '/^$/d' | tail -1"), "Vorn-Cloud: sent");
  EXPECT_EQ(sh(root(), "git count-objects -v | head -1; git show-ref; md5sum .git/index"), before);
  EXPECT_EQ(scratch_left(), 1u);  // the pack's own; the borrowed repository is gone
}

TEST_F(PackTest, UncommittedAndUntrackedWorkTravels) {
  repo();
  write(root() / "tracked.txt", "v1");
  // Committed, so it travels like any other file. The untracked node_modules below app is skipped,
  // although both have the same name.
  write(root() / "node_modules/lib/x.js", "tracked dependency");
  sh(root(), "git add -A && git commit -q -m first");
  write(root() / "tracked.txt", "v2");
  write(root() / "new.txt", "new");
  write(root() / "app/package.json", "{}");
  write(root() / "app/node_modules/y/index.js", "untracked dependency");
  write(root() / ".DS_Store", "");
  fs::create_symlink("/etc/hosts", root() / "out-link");
  fs::create_symlink("new.txt", root() / "in-link");
  // Only the app folder is picked, but the whole repository is packed, and subdir remembers which
  // part was meant.
  auto packed = run({root() / "app"});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->manifest.subdir, "app");
  EXPECT_EQ(packed->manifest.project, "proj");
  EXPECT_EQ(packed->manifest.skipped, std::vector<std::string>{"app/node_modules"});
  sh(dir, "git clone -q " + (packed->scratch / "repo.bundle").string() + " back");
  sh(dir / "back", "git fetch -q origin refs/vorn/sent:refs/vorn/sent");
  // The untracked .DS_Store and the link leading out are missing from the sent tree, while the
  // link to new.txt is in it.
  EXPECT_EQ(sh(dir / "back", "git ls-tree -r --name-only refs/vorn/sent | tr '\\n' ' '"),
            "app/package.json in-link new.txt node_modules/lib/x.js tracked.txt");
  EXPECT_EQ(sh(dir / "back", "git show refs/vorn/sent:tracked.txt"), "v2");
  // Nothing was staged on the way: the edit is still unstaged and the new files are still
  // untracked.
  EXPECT_EQ(sh(root(), "git status --porcelain | tr '\\n' ' '"),
            " M tracked.txt ?? .DS_Store ?? app/ ?? in-link ?? new.txt ?? out-link");
}

TEST_F(PackTest, NoCommitYetAndDetachedHead) {
  repo();
  write(root() / "a.txt", "a");
  auto unborn = run({root()});
  ASSERT_TRUE(unborn) << unborn.error();
  EXPECT_EQ(unborn->manifest.branch, "main");
  EXPECT_FALSE(unborn->manifest.base);
  // With no commit yet there is no base and no branch to bundle, only the sent commit. The
  // manifest's branch keeps the name main.
  EXPECT_EQ(bundle_refs(*unborn), "refs/vorn/sent");

  sh(root(), "git add -A && git commit -q -m first && git checkout -q --detach");
  auto detached = run({root()});
  ASSERT_TRUE(detached) << detached.error();
  ASSERT_TRUE(detached->manifest.base);
  EXPECT_FALSE(detached->manifest.base->branch);
  // A detached HEAD has no branch to carry its commit, so the base travels under a ref of its own.
  EXPECT_EQ(bundle_refs(*detached), "refs/vorn/base refs/vorn/sent");
}

TEST_F(PackTest, ShallowCloneIsRefused) {
  repo();
  write(root() / "a.txt", "a");
  sh(root(), "git add -A && git commit -q -m one && echo b > a.txt && git commit -qam two");
  sh(dir, "git clone -q --depth 1 file://" + root().string() + " shallow");
  auto packed = run({dir / "shallow"});
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error().message(),
            "git refused: it's a shallow clone: fetch its whole history first, or send it as a folder");
  EXPECT_EQ(scratch_left(), 0u);
}

TEST_F(PackTest, GitMissingFromThePath) {
  repo();
  env::Fixed no_git(env::process());
  // A search path holding only a folder without git, set on a copy of the environment, so the
  // repository above could still be made with the real one.
  no_git.set("PATH", (dir / "empty").string());
  // This question has no way to report an error, so a git that can't be started counts as no
  // commit; run, below, tells the reason.
  EXPECT_FALSE(git::has_commit(root(), "HEAD", no_git));
  auto failed = git::run(git::with(git::git(root(), no_git), {"status"}));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().said().starts_with("couldn't run git: ")) << failed.error().said();
}

}  // namespace
