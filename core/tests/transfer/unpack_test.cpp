/*
 * Packs or hand-builds archives, unpacks them into a machine made of a workspace and a data folder
 * under the fixture's temporary folder, and checks what landed on disk and in the project's
 * record. Entries under files/ become the project, and the manifest gives its name, its origin and
 * the limits on files and bytes. The refusal tests also check that nothing is left in the
 * workspace. Tests that unpack several times in a loop clear the workspace between rounds, since a
 * name already taken would move the project to a numbered one.
 */
#include "transfer/unpack/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "transfer/pack/pack.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer;
using transfer_test::TransferTest;

// The SHA-256 of no bytes at all, which every empty file must get.
constexpr std::string_view empty_sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class UnpackTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // Neither folder is created here, so the first unpack or saved record has to make its own.
    machine = {dir / "workspace", dir / "data"};
  }
  archive::Manifest folder_manifest(std::string project = "Site",
                                    std::optional<archive::Origin> origin = archive::Origin{"Studio", "~/site"}) {
    // Room for what any archive here holds.
    return {.v = 1,
            .kind = archive::Kind::folder,
            .project = project,
            .origin = origin,
            .made_at = 5,
            .files = 100,
            .bytes = 1 << 20};
  }
  // Each call overwrites the same in.tar.zst and uses the same transfer id, so projects unpacked
  // within one test differ by manifest and entries alone. `busy` is the answer given for whichever
  // project name is asked about.
  Result<unpack::Unpacked> unpack(const std::string& entries, archive::Manifest manifest, bool busy = false) {
    auto archive = dir / "in.tar.zst";
    archive_of(archive, manifest, entries);
    auto r = Reporter::quiet();
    return unpack::unpack(
        archive, "abcdef0123", std::nullopt, machine, [busy](std::string_view) { return busy; }, r);
  }
  Result<unpack::Unpacked> unpack(const std::string& entries) { return unpack(entries, folder_manifest()); }
  // Writes one raw entry into `root` through an Extract.
  Result<std::optional<unpack::FileRecord>> extract(const fs::path& root, const std::string& one) {
    auto archive = dir / "one.tar.zst";
    archive_of(archive, folder_manifest(), one);
    // Carries the result of write out of the callback. The callback itself reports success even
    // when the entry is refused, so a failed read of the archive and a refused entry stay apart:
    // the first fails the test here, the second goes back to the caller.
    Result<std::optional<unpack::FileRecord>> out = std::nullopt;
    auto read = archive::read(archive, [&](archive::Entry& e) -> Done {
      out = unpack::Extract{root, true}.write(e.name, e);
      return {};
    });
    EXPECT_TRUE(read) << read.error();
    return out;
  }
  unpack::Machine machine;
};

TEST_F(UnpackTest, RecordIsWrittenByteForByte) {
  // The name has a dot in it on purpose: ".json" must be appended to give my.app.json, not put in
  // place of ".app". Optional fields that aren't set are written as null, not left out.
  unpack::ProjectRecord record{.v = 1,
                               .name = "my.app",
                               .kind = archive::Kind::folder,
                               .origin = archive::Origin{"Studio", "~/my.app"},
                               .sent = {"ab12", 7},
                               .received_at = 9,
                               .skipped = {"node_modules"},
                               .files = {{"a.txt", 1, 2, std::string(empty_sha)}}};
  ASSERT_TRUE(machine.save_record(record));
  EXPECT_EQ(machine.record_path("my.app"), dir / "data/projects/my.app.json");
  EXPECT_EQ(slurp(dir / "data/projects/my.app.json"), R"({
  "v": 1,
  "name": "my.app",
  "kind": "folder",
  "origin": {
    "mac_name": "Studio",
    "path": "~/my.app"
  },
  "base": null,
  "sent": {
    "transfer_id": "ab12",
    "made_at": 7
  },
  "received_at": 9,
  "sent_commit": null,
  "sent_branch": null,
  "subdir": null,
  "skipped": [
    "node_modules"
  ],
  "files": [
    {
      "path": "a.txt",
      "size": 1,
      "mtime": 2,
      "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
    }
  ],
  "changes_n": 0
})");
  EXPECT_EQ(machine.record("my.app"), record);
  // The temporary neighbour must be gone once the save has succeeded.
  EXPECT_FALSE(fs::exists(dir / "data/projects/my.app.json.new"));
}

TEST_F(UnpackTest, RecordsAreReadLeniently) {
  // An unknown version and an unknown key are accepted, and absent lists and counts read as empty
  // and zero. A missing received_at, a key given twice and a top level that isn't an object are
  // refused below.
  constexpr std::string_view least =
      R"({"v": 7, "name": "x", "kind": "git", "sent": {"transfer_id": "a", "made_at": 1}, "received_at": 2, "extra": 1})";
  auto record = unpack::parse_record(least);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v, 7u);
  EXPECT_TRUE(record->files.empty() && record->skipped.empty() && record->changes_n == 0);
  EXPECT_FALSE(
      unpack::parse_record(R"({"v": 1, "name": "x", "kind": "git", "sent": {"transfer_id": "a", "made_at": 1}})"));
  EXPECT_FALSE(unpack::parse_record(
      R"({"v": 1, "name": "x", "name": "y", "kind": "git", "sent": {"transfer_id": "a", "made_at": 1}, "received_at": 2})"));
  EXPECT_FALSE(unpack::parse_record("[1, \"x\"]"));
  EXPECT_FALSE(machine.record("none"));
}

TEST_F(UnpackTest, DigestOfAnEmptyFile) {
  write(dir / "empty", "");
  EXPECT_EQ(*unpack::sha256_of(dir / "empty"), empty_sha);
  EXPECT_EQ(unpack::sha256_of(dir / "none").error().kind(), Refused::Code::io_failed);
}

TEST_F(UnpackTest, AFolderLandsUnderItsSlugWithItsRecord) {
  // The entry vorn-extra lies outside files/, so it is passed over without an error and must not
  // show up among the record's files.
  auto got = unpack(entry("files/a/b.txt", '0', "bee", "", 0744, 1700000000) + entry("vorn-extra", '0', "x") +
                    entry("files/empty", '0', "", "", 0664));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->name, "site");
  EXPECT_FALSE(got->replaced);
  auto project = dir / "workspace/site";
  EXPECT_EQ(slurp(project / "a/b.txt"), "bee");
  struct stat st {};
  ASSERT_EQ(::stat((project / "a/b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0744u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  ASSERT_EQ(::stat((project / "empty").c_str(), &st), 0);
  // The file was sent as 0664, with no execute bit, and must not gain one. Its group write bit
  // isn't checked here.
  EXPECT_EQ(st.st_mode & 0111, 0u);
  auto record = machine.record("site");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->files.size(), 2u);
  EXPECT_EQ(record->files[1], (unpack::FileRecord{"empty", 0, 0, std::string(empty_sha)}));
  EXPECT_EQ(record->sent.transfer_id, "abcdef0123");
  EXPECT_FALSE(record->sent_branch);
  // Any staging folder made beside the project during the unpack must be gone by now.
  for (const auto& e : fs::directory_iterator(dir / "workspace"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vorn")) << e.path();
}

// A file's and a folder's permission bits travel with them, packed here
// and unpacked there: private stays private. The owner may always write,
// others never.
TEST_F(UnpackTest, ModesTravelWithTheFilesAndFolders) {
  const fs::path home = dir / "home";
  struct Case {
    std::string name;
    bool folder;
    fs::perms mode;
    fs::perms arrives;
  };
  // The owner's write bit is added and the write bits of group and others are taken away; the rest
  // stays. So 0400 arrives as 0600, 0666 as 0644 and 0777 as 0755, while 0750 is unchanged.
  const Case cases[] = {
      {"token", false, fs::perms(0600), fs::perms(0600)},       {"run.sh", false, fs::perms(0750), fs::perms(0750)},
      {"notes.txt", false, fs::perms(0644), fs::perms(0644)},   {"read-only", false, fs::perms(0400), fs::perms(0600)},
      {"open to all", false, fs::perms(0666), fs::perms(0644)}, {"keys", true, fs::perms(0700), fs::perms(0700)},
      {"shared", true, fs::perms(0755), fs::perms(0755)},       {"everyone's", true, fs::perms(0777), fs::perms(0755)},
  };
  // The same items are sent twice: once as the project folder, once as a list of separate paths.
  for (const bool loose : {false, true}) {
    SCOPED_TRACE(loose ? "loose items" : "one folder");
    fs::remove_all(home);
    fs::remove_all(machine.workspace);
    const fs::path project = home / "proj";
    std::vector<fs::path> paths{project};
    for (const Case& c : cases) {
      const fs::path path = project / c.name;
      if (c.folder) {
        write(path / "inside.txt", "x");
      } else {
        write(path, "x");
      }
      if (loose) paths.push_back(path);
    }
    // Drops the project folder itself from the list, so that just its items are packed.
    if (loose) paths.erase(paths.begin());
    // The modes are set after all content is written, because a file that is already 0400 could
    // not be opened for writing by an ordinary user.
    for (const Case& c : cases) fs::permissions(project / c.name, c.mode);
    // A folder sent whole lands with its own bits too; loose items land in
    // a folder of the receiver's making.
    fs::permissions(project, fs::perms(0700));

    auto reporter = Reporter::quiet();
    auto packed = pack::pack(paths, {.mac_name = "Studio", .day = "May 1"}, reporter);
    ASSERT_TRUE(packed) << packed.error();
    auto r = Reporter::quiet();
    auto got = unpack::unpack(
        packed->archive, "abcdef0123", std::nullopt, machine, [](std::string_view) { return false; }, r);
    ASSERT_TRUE(got) << got.error();
    for (const Case& c : cases) {
      const auto landed = fs::status(machine.workspace / got->name / c.name).permissions();
      EXPECT_EQ(landed, c.arrives) << c.name;
    }
    // Loose items have no folder of their own to take bits from, so theirs gets 0755. The folder
    // sent whole keeps the 0700 set above.
    EXPECT_EQ(fs::status(machine.workspace / got->name).permissions(), fs::perms(loose ? 0755 : 0700));
  }
}

TEST_F(UnpackTest, NamesTakenByOthersGetTheNextOne) {
  ASSERT_TRUE(unpack(entry("files/a", '0', "1")));
  // The same project name from another origin is another project, so it may not replace the first
  // one and takes the next free number.
  auto other = unpack(entry("files/a", '0', "2"), folder_manifest("Site", archive::Origin{"Other", "~/site"}));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->name, "site-2");
  // Without an origin there is nothing to match against the projects already there, so this one
  // gets a new name too.
  auto no_origin = unpack(entry("files/a", '0', "3"), folder_manifest("Site", std::nullopt));
  EXPECT_EQ(no_origin->name, "site-3");
  EXPECT_EQ(slurp(dir / "workspace/site/a"), "1");
}

TEST_F(UnpackTest, EveryNameTaken) {
  fs::create_directories(dir / "workspace/site");
  // With "site" itself this fills 999 names, from site and site-2 up to site-999, the last suffix
  // that is tried.
  for (int n = 2; n <= 999; ++n) fs::create_directories(dir / ("workspace/site-" + std::to_string(n)));
  auto got = unpack(entry("files/a", '0', "1"));
  EXPECT_EQ(got.error(), Refused::io_failed(text_of(dir / "workspace/site"), "every name is taken"));
}

TEST_F(UnpackTest, AStaleRecordUnderAFreeNameIsReplaced) {
  // The record exists but no workspace folder does, so the name counts as free. The new record
  // replaces the old one whole: changes_n goes from 4 back to 0 instead of being carried over.
  unpack::ProjectRecord stale{.name = "site", .sent = {"old", 1}, .changes_n = 4};
  ASSERT_TRUE(machine.save_record(stale));
  ASSERT_TRUE(unpack(entry("files/a", '0', "1")));
  EXPECT_EQ(machine.record("site")->sent.transfer_id, "abcdef0123");
  EXPECT_EQ(machine.record("site")->changes_n, 0u);
}

TEST_F(UnpackTest, AFailedUnpackLeavesNoTrace) {
  // The directory and the first x are fine, and the second x fails because the file is already
  // there. By then part of the project has been written, which is what makes the empty workspace
  // below worth checking.
  auto got = unpack(entry("files/a", '5') + entry("files/a/x", '0', "1") + entry("files/a/x", '0', "2"));
  EXPECT_EQ(got.error().kind(), Refused::Code::io_failed);
  EXPECT_TRUE(fs::is_empty(dir / "workspace"));
  EXPECT_FALSE(machine.record("site"));
}

// An archive holds no more files, and no more bytes in them, than its
// manifest declares.
TEST_F(UnpackTest, FilesBeyondTheManifestAreRefused) {
  auto manifest = folder_manifest();
  manifest.files = 2;
  manifest.bytes = 10;
  // The limits are 2 files and 10 bytes. The first case meets both exactly, 5 + 5 bytes in two
  // files, and its directory entry isn't counted. The second has 5 + 6 = 11 bytes. The third has
  // three files but 2 bytes in all, so it breaks the file limit alone.
  struct Case {
    const char* what;
    std::string entries;
    bool taken;
  } cases[] = {
      {"as declared", entry("files/a", '0', "12345") + entry("files/d", '5') + entry("files/d/b", '0', "67890"), true},
      {"a byte more", entry("files/a", '0', "12345") + entry("files/b", '0', "678901"), false},
      {"a file more", entry("files/a", '0', "1") + entry("files/b", '0', "2") + entry("files/c", '0'), false},
  };
  for (const Case& c : cases) {
    // Both folders go, so each case starts with the name free and the check for workspace/site
    // sees this case's result.
    fs::remove_all(dir / "workspace");
    fs::remove_all(dir / "data");
    auto got = unpack(c.entries, manifest);
    EXPECT_EQ(got.has_value(), c.taken) << c.what;
    if (!got) {
      EXPECT_EQ(got.error().error(), "it holds more than its manifest says") << c.what;
    }
    EXPECT_EQ(fs::exists(dir / "workspace/site"), c.taken) << c.what;
  }
}

// A git project's sent commit, checked out, holds no more files and bytes
// than the working tree the manifest declares; its bundle may be larger,
// since it carries the history.
TEST_F(UnpackTest, AGitProjectBeyondItsManifestIsRefused) {
  const auto root = dir / "proj";
  repo(root);
  write(root / "a.txt", "hello");
  write(root / "b.txt", "bb");
  sh(root, "git add -A && git commit -qm one");
  // Written after the commit, yet the manifest counts it: 5 + 2 + 3 = 10 bytes in three files.
  write(root / "c.txt", "ccc");
  auto r = Reporter::quiet();
  auto packed = pack::pack({root}, {.mac_name = "Studio", .day = "d"}, r);
  ASSERT_TRUE(packed) << packed.error();
  const auto declared = packed->manifest;
  ASSERT_EQ(declared.files, 3u);
  ASSERT_EQ(declared.bytes, 10u);
  // The bundle is taken from the pack's scratch folder and put into new archives below, so the
  // same history can be sent under different manifests.
  const std::string bundle = slurp(packed->scratch / "repo.bundle");
  // Each limit is lowered by one on its own. The commit made above holds 2 files and 7 bytes,
  // which would still fit, so the refusals show that the commit sent includes the uncommitted
  // c.txt.
  struct Case {
    const char* what;
    uint64_t files, bytes;
    bool taken;
  } cases[] = {
      {"as declared", declared.files, declared.bytes, true},
      {"a file more", declared.files - 1, declared.bytes, false},
      {"a byte more", declared.files, declared.bytes - 1, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "workspace");
    fs::remove_all(dir / "data");
    auto manifest = declared;
    manifest.files = c.files;
    manifest.bytes = c.bytes;
    auto got = unpack(entry("repo.bundle", '0', bundle), manifest);
    EXPECT_EQ(got.has_value(), c.taken) << c.what << ": " << (got ? "" : to_string(got.error()));
    if (!got) {
      EXPECT_EQ(got.error().error(), "it holds more than its manifest says") << c.what;
    }
    EXPECT_EQ(fs::exists(dir / "workspace/proj/a.txt"), c.taken) << c.what;
  }
}

TEST_F(UnpackTest, ExtractRefusals) {
  // The first archive makes `a` a link and then names a file below it; the second names a file and
  // then a directory of the same name. The name .git is refused at any depth and in any letter
  // case, as .GIT inside sub shows, since git would read such a folder's config and run its hooks.
  struct Case {
    std::string entries;
    std::string error;
  } cases[] = {
      {entry("files/a", '2', "", "b") + entry("files/a/c", '0', "x"), "it goes through a link"},
      {entry("files/f", '0', "x") + entry("files/f", '5'), "it's there twice"},
      {entry("files/.git/config", '0', "[core]"), "not a plain name"},
      {entry("files/sub/.GIT/hooks/post-checkout", '0', "#!/bin/sh"), "not a plain name"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir / "workspace");
    auto got = unpack(c.entries);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error().error(), c.error);
  }
  // Two files of one name are refused as well; just the kind of the refusal is compared here.
  auto twice = unpack(entry("files/f", '0', "x") + entry("files/f", '0', "y"));
  EXPECT_EQ(twice.error().kind(), Refused::Code::io_failed);
}

TEST_F(UnpackTest, LinksLeadingOutAreNotMade) {
  // A link that leads out is dropped without failing the rest of the archive. The link "in"
  // arrives before its target "a" and is still kept, so a target that isn't there yet is no reason
  // to drop it.
  auto got = unpack(entry("files/in", '2', "", "a") + entry("files/abs", '2', "", "/etc/hosts") +
                    entry("files/up", '2', "", "../../outside") + entry("files/a", '0', "x"));
  ASSERT_TRUE(got) << got.error();
  auto project = dir / "workspace/site";
  EXPECT_TRUE(fs::is_symlink(project / "in"));
  // symlink_status looks at the link itself. Plain exists follows it, and would also say false for
  // a link left behind that points at nothing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "abs")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "up")));
  // The record lists regular files, so the link that was kept isn't in it.
  EXPECT_EQ(machine.record("site")->files.size(), 1u);
}

// A chain of links that leads out, whichever of its links comes first in
// the archive: the link leading out is not left behind.
TEST_F(UnpackTest, AChainOfLinksLeadingOutIsNotLeft) {
  // c points to ../y, seen from x/y, which is x/y again, so every further /c stays in the same
  // folder.
  const std::string chain = entry("files/x", '5') + entry("files/x/y", '5') + entry("files/x/y/c", '2', "", "../y");
  // Going by the text, four ".." cancel the four "c" and the target seems to lie within x/y. On
  // disk x/y/c/c/c/c is x/y, and four steps up from there pass x, the project and the workspace,
  // ending beside the workspace in "outside". The target has to be judged by following the links,
  // not by counting names.
  const std::string out = entry("files/a", '2', "", "x/y/c/c/c/c/../../../../outside/secret.txt");
  // In the second order the link is read before c exists, so a check made at that moment alone
  // can't see where it leads.
  for (const std::string& entries : {chain + out, out + chain}) {
    fs::remove_all(dir / "workspace");
    fs::remove_all(dir / "data");
    auto got = unpack(entries);
    ASSERT_TRUE(got) << got.error();
    const auto project = dir / "workspace/site";
    EXPECT_TRUE(fs::is_symlink(project / "x/y/c"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(project / "a")));
  }
}

TEST_F(UnpackTest, APlantedLinkIsNeverWrittenThrough) {
  auto root = dir / "root";
  fs::create_directories(root);
  fs::create_directories(dir / "outside");
  // This link is in the root before extraction begins, so looking at the archive's own entries
  // would not reveal it.
  fs::create_directory_symlink(dir / "outside", root / "evil");
  auto got = extract(root, entry("evil/x", '0', "gotcha"));
  EXPECT_EQ(got.error().error(), "it goes through a link");
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  // The target doesn't exist, so an open that followed the link would create it outside the root;
  // the check below makes sure that it didn't.
  fs::create_symlink(dir / "outside/target", root / "file");
  EXPECT_EQ(extract(root, entry("file", '0', "gotcha")).error().kind(), Refused::Code::io_failed);
  EXPECT_FALSE(fs::exists(dir / "outside/target"));
  // From here on this local hides the fixture's extract method, which is why the later call goes
  // through `this`.
  unpack::Extract extract{root, true};
  // A removal through a link answers false, meaning nothing was removed, and not an error.
  EXPECT_FALSE(*extract.remove_file("evil/x"));

  // The folder itself replaced by a link.
  fs::create_directory_symlink(dir / "outside", dir / "swapped");
  EXPECT_FALSE(this->extract(dir / "swapped", entry("x", '0', "gotcha")));
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

}  // namespace
