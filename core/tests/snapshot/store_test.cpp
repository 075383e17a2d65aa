/*
 * Checks the store that copies a folder before a task and keeps a record beside the copy, from
 * deciding whether a folder can be undone to clearing old copies. The fixture points the store's
 * home and root into a temp tree. A refusal is an exact sentence, and an empty optional means undo
 * is on. Each snapshot lives under its task id as taken.json and, if the copy succeeded, files;
 * later questions about the task are answered from that record. Times are passed in as numbers or
 * come from a manual clock, so no test waits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "snapshot/snapshot.h"
#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / "app");
    // Only the path is set and nothing is created here, which lets a later test check that refused
    // ids leave no root behind.
    store_.root = home_ / "data/snapshots";
    store_.home = home_;
  }
  // Passing false for size leaves out the count of entries, so a folder over the limit can still
  // be accepted.
  std::optional<std::string> off(const fs::path& folder, bool size = true) {
    return store_.reason_off(folder.string(), size);
  }
  TempDir dir_;
  fs::path home_ = dir_ / "home";
  snapshot::Store store_;
};

TEST_F(StoreTest, ReasonsUndoIsOffInOrder) {
  write(home_ / "file.txt", "x");
  fs::create_directories(home_ / "Library/Mobile Documents/x");
  fs::create_directories(home_ / "Library/CloudStorage/x");
  fs::create_directories(home_ / "Library/Prefs");
  fs::create_directories(home_ / "Desktop/proj");
  fs::create_directories(home_ / "Documents/proj");
  // This folder is what marks Desktop as kept in iCloud. Documents has no such twin, so the alike
  // Documents/proj is allowed.
  fs::create_directories(home_ / "Library/Mobile Documents/com~apple~CloudDocs/Desktop");
  fs::create_symlink(home_, dir_ / "home-link");
  // The store's root is below data, which must exist here, or the answer would be that the folder
  // isn't there.
  fs::create_directories(home_ / "data");
  EXPECT_EQ(off(home_ / "missing"), "That folder isn't there.");
  EXPECT_EQ(off(home_ / "file.txt"), "That's a file, not a folder.");
  EXPECT_EQ(off(dir_.path()), "It's outside your home folder, and undo only covers folders inside it.");
  // By its own path the link is outside home; the home reason shows that links are resolved before
  // the place is judged.
  EXPECT_EQ(off(dir_ / "home-link"), "Your whole home folder is too big to undo; pick a folder inside it.");
  EXPECT_EQ(off(home_ / "data"), "It holds Vorn's own snapshots.");
  EXPECT_EQ(off(home_ / "Library/Mobile Documents/x"),
            "It's in iCloud Drive, where files may be only in the cloud, so Vorn can't copy them to undo.");
  EXPECT_EQ(off(home_ / "Library/CloudStorage/x"),
            "It's in cloud storage, where files may be only online, so Vorn can't copy them to undo.");
  EXPECT_EQ(off(home_ / "Desktop/proj"),
            "Desktop is kept in iCloud, where files may be only in the cloud, so Vorn can't copy them to undo.");
  EXPECT_EQ(off(home_ / "Documents/proj"), std::nullopt);  // no iCloud Documents folder
  // Both cloud folders above are inside Library too, so their reasons have to be tried before this
  // general one.
  EXPECT_EQ(off(home_ / "Library/Prefs"), "It's inside Library, where apps keep their own files.");
  EXPECT_EQ(off(home_ / "app"), std::nullopt);
  // With no home set, no folder can be inside it, and the one accepted just above is refused.
  store_.home.clear();
  EXPECT_EQ(off(home_ / "app"), "It's outside your home folder, and undo only covers folders inside it.");
}

TEST_F(StoreTest, TheSizeCheckCountsEntries) {
  // The limit itself is allowed: three files pass and the fourth turns undo off.
  store_.limit = 3;
  for (int i = 0; i < 3; ++i) write(home_ / "app" / std::to_string(i), "x");
  EXPECT_EQ(off(home_ / "app"), std::nullopt);
  write(home_ / "app/3", "x");
  EXPECT_EQ(off(home_ / "app"), "It's too big to undo: more than 3 files.");
  EXPECT_EQ(off(home_ / "app", false), std::nullopt);
}

TEST_F(StoreTest, TaskIdsThatNameAFolder) {
  // Refused are an empty id, a leading dot, a slash, a space and 101 characters; 100 is the
  // longest accepted.
  for (const std::string& bad : std::vector<std::string>{"", ".hidden", "a/b", "a b", std::string(101, 'x')}) {
    auto taken = store_.before_task(bad, (home_ / "app").string(), 10);
    EXPECT_FALSE(taken.undo) << bad;
    EXPECT_EQ(taken.why_not, "That task can't be named in a folder.") << bad;
  }
  // The id is refused before anything is written, so not even the root exists.
  EXPECT_FALSE(fs::exists(store_.root));
  EXPECT_TRUE(store_.task_dir("task-1.2_B"));
  EXPECT_TRUE(store_.task_dir(std::string(100, 'x')));
}

TEST_F(StoreTest, TakingASnapshotWritesTheRecordAndTheCopy) {
  write(home_ / "app/a.txt", "a");
  auto taken = store_.before_task("t1", (home_ / "app").string(), 1000);
  EXPECT_TRUE(taken.undo);
  EXPECT_EQ(taken.why_not, std::nullopt);
  EXPECT_EQ(read(store_.root / "t1/files/a.txt"), "a");
  // Compared byte for byte: key order, two-space indent and no final newline all matter, and
  // optional values that are unset have no key. folder and real_folder agree because no link is on
  // the way.
  std::string expected = "{\n  \"task_id\": \"t1\",\n  \"folder\": \"" + (home_ / "app").string() +
                         "\",\n  \"real_folder\": \"" + (home_ / "app").string() +
                         "\",\n  \"undo\": true,\n  \"taken_at\": 1000\n}";
  EXPECT_EQ(read(store_.root / "t1/taken.json"), expected);
  struct stat st {};
  ASSERT_EQ(stat((store_.root / "t1/taken.json").c_str(), &st), 0);
  // The record is readable and writable by its owner only, and the root can be entered by its
  // owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(store_.root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The record answers here, so the second argument plays no part even though it names no real
  // folder.
  EXPECT_EQ(store_.why_not("t1", "ignored"), std::nullopt);
  nlohmann::json reply = taken;
  // The reply is smaller than the record: real_folder and taken_at are left out, and an empty
  // why_not gives no key.
  EXPECT_EQ(reply, (nlohmann::json{{"task_id", "t1"}, {"folder", (home_ / "app").string()}, {"undo", true}}));
}

TEST_F(StoreTest, AStoppedCopyIsRecordedWithoutFiles) {
  store_.limit = 1;
  write(home_ / "app/a.txt", "a");
  write(home_ / "app/b.txt", "b");
  auto taken = store_.before_task("t1", (home_ / "app").string(), 1000);
  EXPECT_FALSE(taken.undo);
  EXPECT_EQ(taken.why_not, "It's too big to undo: more than 1 files.");
  // A copy that stops leaves no files folder, but its record stays, so the same sentence is given
  // by the two calls below.
  EXPECT_FALSE(fs::exists(store_.root / "t1/files"));
  EXPECT_EQ(store_.why_not("t1", "x"), "It's too big to undo: more than 1 files.");
  EXPECT_EQ(store_.undoable("t1").error(), "It's too big to undo: more than 1 files.");
}

TEST_F(StoreTest, WhyNotWithoutARecord) {
  // Without a record the folder is judged afresh: a good one gives the sentence about no snapshot,
  // a missing one its own reason.
  EXPECT_EQ(store_.why_not("none", (home_ / "app").string()),
            "There's no snapshot for this task, so there's nothing to undo.");
  EXPECT_EQ(store_.why_not("none", (home_ / "gone").string()), "That folder isn't there.");
}

TEST_F(StoreTest, CleanUpKeepsSevenDays) {
  write(home_ / "app/a.txt", "a");
  std::uint64_t now = 2'000'000;
  // Taken 50 after now and still kept. With unsigned times, a plain now - taken would wrap round
  // to a huge age.
  store_.before_task("future", (home_ / "app").string(), now + 50);
  // An age of exactly the limit is kept; one more, as in the next call, is removed.
  store_.before_task("exact", (home_ / "app").string(), now - snapshot::kMostAge);
  store_.before_task("older", (home_ / "app").string(), now - snapshot::kMostAge - 1);
  // A record that can't be parsed and a folder without one have no usable time, and both are
  // cleared.
  write(store_.root / "broken/taken.json", "{");
  fs::create_directories(store_.root / "bare");
  write(store_.root / "loose-file", "x");
  // Entries can't be deleted from a folder without owner write, so clearing has to restore that
  // first.
  chmod((store_.root / "older/files").c_str(), 0500);
  // The three are older, broken and bare.
  EXPECT_EQ(store_.clean_older_than(now, snapshot::kMostAge), 3u);
  EXPECT_TRUE(fs::exists(store_.root / "exact"));
  EXPECT_TRUE(fs::exists(store_.root / "future"));
  EXPECT_TRUE(fs::exists(store_.root / "loose-file"));
  EXPECT_FALSE(fs::exists(store_.root / "older"));
  EXPECT_GT(store_.space_used(), 0u);
  // Counts the two snapshots left, exact and future, and not the loose file.
  EXPECT_EQ(store_.empty(), 2u);
  EXPECT_EQ(store_.space_used(), 0u);
}

TEST(Record, ParsesRequiredAndOptionalKeys) {
  // A null why_not reads the same as an absent one, and the unknown key x is ignored.
  auto record = snapshot::Record::parse(
      R"({"task_id":"t","folder":"f","real_folder":"r","undo":false,"why_not":null,"taken_at":5,"restored_at":7,"x":1})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->why_not, std::nullopt);
  EXPECT_EQ(record->restored_at, 7u);
  // taken_at is missing here; in the next case undo is a number where a boolean is required.
  EXPECT_FALSE(snapshot::Record::parse(R"({"task_id":"t","folder":"f","real_folder":"r","undo":false})"));
  EXPECT_FALSE(snapshot::Record::parse(R"({"task_id":"t","folder":"f","real_folder":"r","undo":1,"taken_at":5})"));
  EXPECT_FALSE(snapshot::Record::parse("[]"));
}

TEST(UndoOffCache, AnswersFromTheCacheForThirtySeconds) {
  TempDir dir;
  clocks::Manual clock;
  std::string folder = (dir / "not-yet").string();
  EXPECT_EQ(snapshot::undo_off_reason(folder, clock), "That folder isn't there.");
  // The folder exists from here on, so the old sentence can only come from the cache.
  fs::create_directories(dir / "not-yet");
  clock.advance(std::chrono::seconds(29));
  EXPECT_EQ(snapshot::undo_off_reason(folder, clock), "That folder isn't there.");
  // 29 + 1 = 30 seconds, so an answer exactly that old is no longer used.
  clock.advance(std::chrono::seconds(1));
  // Checks only that the old answer is gone; the next reason, if there is one, is left open.
  EXPECT_NE(snapshot::undo_off_reason(folder, clock), "That folder isn't there.");
}

}  // namespace
