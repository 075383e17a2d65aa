/*
 * Exercises the edits sent after a project has already gone to the cloud: pack_changes compares
 * the Mac's folder with a saved base, and apply puts the numbered result into the cloud's copy. A
 * test writes its files, calls send_and_mark once to send them and set the base, edits either
 * side, and then calls send_change, which runs the whole way from packing to applying. Folder
 * projects are checked against the record's file list before anything is written, while git
 * projects get a new branch. Forged archives go straight to apply and skip the transfer.
 */
#include "transfer/changes/changes.h"

#include <gtest/gtest.h>

#include "base/json/write.h"
#include "standin_fixture.h"
#include "transfer/flow/flow.h"
#include "transfer/git/git.h"

namespace {

using namespace transfer;
using transfer_test::StandinTest;

class ChangesTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    mac = dir / "home/site";
    cloud = {dir / "cloud/workspace", dir / "cloud/data"};
  }
  // The project sent to the cloud machine and received there, with the
  // base the mark keeps.
  void send_and_mark() {
    // The ASSERT macros return from the function they stand in, which is why this returns void. A
    // failure here ends the helper, not the test that called it.
    auto svc = client(false);
    auto r = Reporter::quiet();
    auto sent = flow::send_to_cloud({mac}, {.mac_name = "Studio", .day = "d"}, svc, mac_keys, r);
    ASSERT_TRUE(sent) << sent.error();
    auto host = client(true);
    auto got = flow::receive(
        {sent->transfer_id, sent->size, std::nullopt}, cloud, [](std::string_view) { return false; }, host, cloud_keys,
        r);
    ASSERT_TRUE(got) << got.error();
    // Read while the Mac's folder is still as it was sent, so the base describes exactly what the
    // cloud received. Edits made before this point would be missing from later change sets.
    auto now = changes::SendBase::now(mac);
    ASSERT_TRUE(now) << now.error();
    base = *now;
  }
  Result<pack::Packed> pack(uint64_t n) {
    auto r = Reporter::quiet();
    // The base is not moved on between change sets, so set 2 holds everything since the first send
    // and not just what came after set 1.
    return changes::pack_changes(mac, base, changes::ChangeOptions::make("task:1", n, "site", "Studio"), r);
  }
  // Packs, stores, fetches, opens and applies change set `n`.
  Result<changes::Applied> send_change(uint64_t n, std::string tag = "task0042abc") {
    // Each stage hands its error straight back, so a test can compare the refusal whether it came
    // from packing, the transfer or apply.
    auto packed = pack(n);
    if (!packed) return std::unexpected(packed.error());
    auto svc = client(false);
    auto r = Reporter::quiet();
    auto id = changes::upload_object(svc, mac_keys, "task:1", "changes", packed->archive, r);
    if (!id) return std::unexpected(id.error());
    auto host = client(true);
    // The cloud side knows only the id and asks the service where the object can be fetched.
    auto slots = host.call("GET", standin->url() + "/v1/cloud/host/changes/" + *id, std::nullopt);
    if (!slots) return std::unexpected(slots.error());
    auto object = service::object_slots(*slots);
    if (!object) return std::unexpected(object.error());
    fs::create_directories(dir / "work");
    auto opened = changes::open_object(host, cloud_keys, *object, dir / "work", r);
    if (!opened) return std::unexpected(opened.error());
    return changes::apply(cloud, "site", *opened, tag, r);
  }
  fs::path copy() const { return cloud.workspace / "site"; }

  fs::path mac;
  unpack::Machine cloud;
  changes::SendBase base;
};

TEST_F(ChangesTest, SendBaseJson) {
  changes::SendBase git{archive::Kind::git, "abc", {}};
  EXPECT_EQ(json::compact(changes::to_json(git)), R"({"kind":"git","commit":"abc","files":[]})");
  // A null file list is read as an empty one, and in the next line a base without commit and files
  // is accepted too.
  EXPECT_EQ(changes::parse_base(R"({"kind":"git","commit":"abc","files":null})"), git);
  EXPECT_EQ(changes::parse_base(R"({"kind":"folder"})"), (changes::SendBase{archive::Kind::folder, std::nullopt, {}}));
  // The kind is the one field that can't be left out, and giving it twice is refused instead of
  // letting one of the values win.
  EXPECT_FALSE(changes::parse_base(R"({"commit":"abc"})"));
  EXPECT_FALSE(changes::parse_base(R"({"kind":"git","kind":"folder"})"));
}

TEST_F(ChangesTest, AFolderChangeSetIsAppliedOnce) {
  write(mac / "a.txt", "a");
  write(mac / "b.txt", "b");
  write(mac / "dir/c.txt", "c");
  send_and_mark();
  auto fingerprint = changes::fingerprint(mac);
  write(mac / "a.txt", "aa");
  write(mac / "new.txt", "n");
  fs::remove(mac / "b.txt");
  EXPECT_NE(*changes::fingerprint(mac), *fingerprint);

  auto packed = pack(1);
  ASSERT_TRUE(packed) << packed.error();
  // The edited a.txt and the added new.txt. The removed b.txt travels as a deletion and isn't
  // counted, and dir/c.txt didn't change.
  EXPECT_EQ(packed->manifest.files, 2u);
  EXPECT_EQ(packed->manifest.changes->n, 1u);

  auto applied = send_change(1);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied->n, 1u);
  EXPECT_EQ(slurp(copy() / "a.txt"), "aa");
  EXPECT_EQ(slurp(copy() / "new.txt"), "n");
  EXPECT_FALSE(fs::exists(copy() / "b.txt"));
  auto record = cloud.record("site");
  EXPECT_EQ(record->changes_n, 1u);
  // The record has to follow the copy after each apply, because the next change set is refused
  // when the two differ.
  EXPECT_EQ(record->files, *changes::folder_files(copy()));

  auto before = slurp(cloud.record_path("site"));
  write(mac / "a.txt", "aaa");  // a later change under the same number
  // The record already stands at number 1, so apply reports success without writing: a.txt stays
  // "aa" and the record keeps the same bytes. A repeated delivery therefore does no harm.
  auto again = send_change(1);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->n, 1u);
  EXPECT_EQ(slurp(copy() / "a.txt"), "aa");
  EXPECT_EQ(slurp(cloud.record_path("site")), before);
}

TEST_F(ChangesTest, AFolderChangedOnTheCloudIsRefused) {
  write(mac / "a.txt", "a");
  send_and_mark();
  write(mac / "a.txt", "b");
  // The copy no longer matches its record. The refusal has to come before any write, or the
  // cloud's own edit would be lost.
  write(copy() / "a.txt", "cloud");
  auto got = send_change(1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Refused::of(Refused::Code::changed_on_cloud));
  EXPECT_EQ(slurp(copy() / "a.txt"), "cloud");
  EXPECT_EQ(cloud.record("site")->changes_n, 0u);
}

TEST_F(ChangesTest, NothingChangedGivesAManifestAlone) {
  write(mac / "a.txt", "a");
  send_and_mark();
  // Only the time moves, by an hour. The content is the same, so the file doesn't count as
  // changed.
  fs::last_write_time(mac / "a.txt", fs::last_write_time(mac / "a.txt") + std::chrono::hours(1));
  auto packed = pack(1);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->manifest.files, 0u);
  EXPECT_EQ(packed->manifest.bytes, 0u);
}

TEST_F(ChangesTest, AChangeSetCantWriteThroughAPlantedLink) {
  write(mac / "a.txt", "a");
  write(mac / "d/x.txt", "x");
  send_and_mark();
  write(mac / "d/x.txt", "changed");
  // Someone replaced the folder with a link after the record was made.
  fs::create_directories(dir / "outside");
  fs::remove_all(copy() / "d");
  fs::create_directory_symlink(dir / "outside", copy() / "d");
  auto record = *cloud.record("site");
  // The record is made to agree with the copy as it now is. Otherwise apply would stop at
  // changed_on_cloud and the write to d/x.txt, which the link would lead outside, would never be
  // tried.
  record.files = *changes::folder_files(copy());
  ASSERT_TRUE(cloud.save_record(record));
  auto got = send_change(1);
  ASSERT_FALSE(got);
  // The error kind shows that the write itself failed and not the earlier comparison with the
  // record.
  EXPECT_EQ(got.error().kind(), Refused::Code::io_failed);
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST_F(ChangesTest, ADeletedLineCantRemoveOutside) {
  write(mac / "a.txt", "a");
  send_and_mark();
  write(dir / "outside/victim", "keep me");
  fs::create_directory_symlink(dir / "outside", copy() / "out");
  archive::Manifest manifest{.v = 1,
                             .kind = archive::Kind::folder,
                             .project = "site",
                             .made_at = 1,
                             .changes = archive::ChangesRef{"task:1", 5, 1}};
  // The first line passes through the link in the copy, the second climbs out with dots. Neither
  // makes apply fail; the victim simply has to survive.
  archive_of(dir / "forged.tar.zst", manifest, entry("deleted.txt", '0', "out/victim\n../outside/victim\n"));
  auto r = Reporter::quiet();
  auto got = changes::apply(cloud, "site", dir / "forged.tar.zst", "t", r);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(slurp(dir / "outside/victim"), "keep me");
}

// A change set holds no more than its manifest declares: the changed
// files and their bytes, or the bundle's size.
TEST_F(ChangesTest, ChangesBeyondTheManifestAreRefused) {
  write(mac / "a.txt", "a");
  send_and_mark();
  const archive::Manifest declared{.v = 1,
                                   .kind = archive::Kind::folder,
                                   .project = "site",
                                   .files = 1,
                                   .bytes = 2,
                                   .changes = archive::ChangesRef{"task:1", 1, 1}};
  // The accepted case stands last on purpose: it raises the record to number 1, and a later
  // archive with that number would be passed over as already applied.
  struct Case {
    const char* what;
    std::string entries;
    bool taken;
  } cases[] = {
      {"a byte more", entry("files/a.txt", '0', "abc"), false},
      {"a file more", entry("files/a.txt", '0', "a") + entry("files/b.txt", '0'), false},
      {"as declared", entry("files/a.txt", '0', "ab"), true},
  };
  for (const Case& c : cases) {
    archive_of(dir / "forged.tar.zst", declared, c.entries);
    auto r = Reporter::quiet();
    auto got = changes::apply(cloud, "site", dir / "forged.tar.zst", "t", r);
    EXPECT_EQ(got.has_value(), c.taken) << c.what;
    if (!got) {
      EXPECT_EQ(got.error().error(), "it holds more than its manifest says") << c.what;
    }
    // A refused set leaves the old content in place, so nothing is written before the limits are
    // known to hold.
    EXPECT_EQ(slurp(copy() / "a.txt"), c.taken ? "ab" : "a") << c.what;
    EXPECT_FALSE(fs::exists(copy() / "b.txt")) << c.what;
  }
}

TEST_F(ChangesTest, AGitChangeSetLargerThanItsManifestIsRefused) {
  repo(mac);
  write(mac / "a.txt", "one\n");
  sh(mac, "git add -A && git commit -qm one");
  send_and_mark();
  write(mac / "a.txt", "two\n");
  auto packed = pack(1);
  ASSERT_TRUE(packed) << packed.error();
  auto manifest = packed->manifest;
  const std::string bundle = slurp(packed->scratch / "repo.bundle");
  // Makes sure the declared bytes are the bundle's exact size, so that taking one off puts the
  // declaration just below it.
  ASSERT_EQ(manifest.bytes, bundle.size());
  manifest.bytes -= 1;
  archive_of(dir / "forged.tar.zst", manifest, entry("repo.bundle", '0', bundle));
  auto r = Reporter::quiet();
  auto got = changes::apply(cloud, "site", dir / "forged.tar.zst", "t", r);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().error(), "it holds more than its manifest says");
  EXPECT_EQ(slurp(copy() / "a.txt"), "one\n");
}

TEST_F(ChangesTest, AGitChangeSetLandsOnAnAwayBranchAndKeepsTheCopysWork) {
  repo(mac);
  write(mac / "a.txt", "one\n");
  sh(mac, "git add -A && git commit -qm one");
  send_and_mark();
  write(mac / "a.txt", "two\n");
  write(mac / "b.txt", "new\n");
  // For a repository the fingerprint starts with the commit and a colon. The edits above are
  // uncommitted, so HEAD is still the base's commit.
  EXPECT_TRUE(changes::fingerprint(mac)->starts_with(base.commit.value() + ":"));

  // The copy has no work of its own yet, so nothing is kept and the branch takes the plain name.
  auto clean = send_change(1, "abc");
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_EQ(clean->branch, "vorn/away-abc");
  EXPECT_FALSE(clean->kept);
  EXPECT_EQ(slurp(copy() / "b.txt"), "new\n");
  EXPECT_EQ(sh(copy(), "git symbolic-ref --short HEAD"), "vorn/away-abc");
  // The refs used while applying are gone again; leftovers would keep old commits alive in the
  // copy.
  EXPECT_EQ(sh(copy(), "git for-each-ref refs/vorn/away/"), "");

  write(mac / "a.txt", "three\n");
  // Uncommitted work on the cloud is committed to the branch it was made on, vorn/away-abc, and
  // the new set then lands on vorn/away-abc-2.
  write(copy() / "mine.txt", "cloud work\n");
  auto kept = send_change(2, "abc");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->branch, "vorn/away-abc-2");
  EXPECT_EQ(kept->kept, "vorn/away-abc");
  EXPECT_EQ(sh(copy(), "git show vorn/away-abc:mine.txt"), "cloud work");
  EXPECT_EQ(slurp(copy() / "a.txt"), "three\n");
  EXPECT_EQ(cloud.record("site")->sent_branch, "vorn/away-abc-2");
  EXPECT_EQ(sh(copy(), "git for-each-ref refs/vorn/away/"), "");
}

TEST_F(ChangesTest, ADetachedCopyKeepsItsWorkOnAKeptBranch) {
  repo(mac);
  write(mac / "a.txt", "one\n");
  sh(mac, "git add -A && git commit -qm one");
  send_and_mark();
  // Without a current branch there is none to commit the untracked file to, so a kept branch is
  // made, named after the first eight characters of the tag.
  sh(copy(), "git checkout -q --detach");
  write(copy() / "untracked.txt", "u\n");
  write(mac / "a.txt", "two\n");
  auto got = send_change(1, "tag12345678");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->kept, "vorn/kept-tag12345");
  EXPECT_EQ(sh(copy(), "git show vorn/kept-tag12345:untracked.txt"), "u");
  EXPECT_EQ(git::commit(copy(), "HEAD"), cloud.record("site")->sent_commit);
}

TEST_F(ChangesTest, AnArchiveWithoutChangesIsNoChangeSet) {
  write(mac / "a.txt", "a");
  send_and_mark();
  archive::Manifest manifest{.v = 1, .kind = archive::Kind::folder, .project = "site", .made_at = 1};
  archive_of(dir / "full.tar.zst", manifest, "");
  auto r = Reporter::quiet();
  EXPECT_EQ(changes::apply(cloud, "site", dir / "full.tar.zst", "t", r).error(),
            Refused::io_failed(text_of(dir / "full.tar.zst"), "it isn't a change set"));
  // No project is called gone, yet the answer is about the archive: what it is gets checked before
  // the project is looked up.
  EXPECT_EQ(changes::apply(cloud, "gone", dir / "full.tar.zst", "t", r).error().error(), "it isn't a change set");
}

TEST_F(ChangesTest, UploadObjectAnnouncesTheSealedSize) {
  write(dir / "empty", "");
  auto svc = client(false);
  auto r = Reporter::quiet();
  auto id = changes::upload_object(svc, mac_keys, "task:1", "changes", dir / "empty", r);
  ASSERT_TRUE(id) << id.error();
  // Even an empty file has a sealed size, 65 bytes here, and the first request has to name that
  // size and not the file's 0.
  EXPECT_EQ(nlohmann::json::parse(standin->seen().front().body).at("size"), 65);
  EXPECT_EQ(standin->stored(*id)->size(), 65u);
}

}  // namespace
