/*
 * Checks snapshot::Store on real folders: a small tree is built and copied as task t1, the tree is
 * then changed by hand, and the store is asked for a plan, a file list, a diff or a restore. A
 * written transcript supplies the tool calls, and the store credits a change to the task by
 * matching those calls with the paths that differ from the copy. File times only decide whether
 * somebody else touched the same file later. The snapshot has to come before the changes, and the
 * transcript has to carry times after the snapshot.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include "snapshot/snapshot.h"
#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot::tree::Change;
using snapshot::tree::ChangeKind;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// Whole seconds since the epoch from the system clock, so the snapshot time can be set against
// file times and transcript stamps.
std::uint64_t wall_now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Sets access and modification time alike, to a whole second. With AT_SYMLINK_NOFOLLOW a link is
// stamped itself and its target keeps its times.
void set_mtime(const fs::path& path, std::uint64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.root = home_ / "data/snapshots";
    store_.home = home_;
    // transcript() writes below this same folder. If the two paths part, the store finds no record
    // and every test that expects changes by the task fails.
    store_.agents.claude = dir_ / "claude";
    write(app_ / "keep.txt", "keep");
    write(app_ / "edit.txt", "before\n");
    write(app_ / "del.txt", "deleted");
    write(app_ / "deldir/a", "a");
    write(app_ / "deldir/b", "b");
    // The mode has to be set before the copy is taken, because the restore test expects 0750 to
    // come back on a folder that was deleted.
    chmod((app_ / "deldir").c_str(), 0750);
    // This comes last, since whatever is written to app_ after it counts as a change. The undo
    // flag has to be true, or plan() and restore() would have nothing to work from.
    ASSERT_TRUE(store_.before_task("t1", app_.string(), taken_).undo);
  }

  // The agent's transcript: each call a second after the snapshot.
  void transcript(const std::vector<std::pair<std::string, nlohmann::json>>& uses) {
    std::string lines;
    // Starts at 1 so that no call falls in the second of the snapshot itself. The four calls of
    // run_task() land at taken_ + 1, + 2, + 3 and + 4.
    int second = 1;
    for (const auto& [name, input] : uses) {
      nlohmann::json line{{"type", "assistant"},
                          {"timestamp", snapshot::after::iso_seconds(taken_ + second++)},
                          {"message", {{"content", {{{"type", "tool_use"}, {"name", name}, {"input", input}}}}}}};
      lines += line.dump() + "\n";
    }
    // The folder name is derived from app_, which is how the store gets from a task's folder to
    // its transcript.
    write(dir_ / "claude/projects" / snapshot::after::project_folder(app_) / "session.jsonl", lines);
  }

  // What the task did, and one file the person added meanwhile.
  void run_task() {
    // The files get the present as their time, about 1000 seconds after the calls in the
    // transcript. A test that cares about also_by_you has to set the times itself afterwards.
    write(app_ / "edit.txt", "after\n");
    fs::remove(app_ / "del.txt");
    fs::remove_all(app_ / "deldir");
    write(app_ / "new.txt", "new");
    write(app_ / "newdir/x", "x");
    // No call below names this path, which is what makes it somebody else's change.
    write(app_ / "other.txt", "by the person");
    // The paths come in the forms a transcript can hold: bare names in a shell command, an
    // absolute path for Edit and a relative one for Write. Each has to lead to the same kind of
    // entry in the plan. The git push is there as a step with effects outside the folder.
    transcript({{"Bash", {{"command", "rm del.txt && rm -rf deldir"}}},
                {"Edit", {{"file_path", (app_ / "edit.txt").string()}}},
                {"Write", {{"file_path", "new.txt"}}},
                {"Bash", {{"command", "mkdir newdir && touch newdir/x && git push"}}}});
  }

  // The order of these members matters: home_ is built from dir_ and app_ from home_, and members
  // are initialised in the order they are declared.
  TempDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path app_ = home_ / "app";
  // Lies 1000 seconds back so that call times and file times up to taken_ + 100 are still in the
  // past.
  std::uint64_t taken_ = wall_now() - 1000;
  snapshot::Store store_;
};

TEST_F(UndoTest, PlanSplitsTheTasksChangesFromOthers) {
  run_task();
  set_mtime(app_ / "edit.txt", taken_ + 100);  // edited again long after the task's touch
  set_mtime(app_ / "new.txt", taken_ + 4);     // within 2 seconds of the task's write
  set_mtime(app_ / "newdir/x", taken_ + 4);
  set_mtime(app_ / "newdir", taken_ + 4);
  auto plan = store_.plan("t1");
  ASSERT_TRUE(plan) << plan.error();
  // A folder that went or came as a whole is one entry, so deldir/a and newdir/x aren't listed.
  EXPECT_EQ(plan->by_task, (std::vector<Change>{{"del.txt", ChangeKind::deleted},
                                                {"deldir", ChangeKind::deleted},
                                                {"edit.txt", ChangeKind::edited},
                                                {"new.txt", ChangeKind::added},
                                                {"newdir", ChangeKind::added}}));
  EXPECT_EQ(plan->by_others, (std::vector<Change>{{"other.txt", ChangeKind::added}}));
  EXPECT_TRUE(plan->record_found);
  // The Edit call is at taken_ + 2 and the file's time at taken_ + 100, 98 seconds apart, so
  // someone edited it after the task. For new.txt the call is at + 3 and the file at + 4, which is
  // close enough to be the task's own write.
  EXPECT_EQ(plan->also_by_you, std::vector<std::string>{"edit.txt"});
  nlohmann::json shown = *plan;
  EXPECT_EQ(shown["by_others"], nlohmann::json::parse(R"([{"change":"added","path":"other.txt"}])"));
}

TEST_F(UndoTest, ChangedFilesNameEachFileAndNothingOfGit) {
  write(app_ / ".git/HEAD", "ref: refs/heads/main\n");
  write(app_ / "src/lib/keep.c", "keep");
  write(app_ / "src/lib/gone.c", "gone");
  // A second snapshot, because the .git and src files were added after t1 was taken and would
  // otherwise show up as additions.
  ASSERT_TRUE(store_.before_task("t2", app_.string(), taken_).undo);
  run_task();
  write(app_ / ".git/HEAD", "ref: refs/heads/other\n");
  write(app_ / ".git/index", "index");
  fs::remove(app_ / "src/lib/gone.c");
  auto files = store_.changed_files("t2");
  ASSERT_TRUE(files) << files.error();
  // Unlike the plan, this goes down to single files and doesn't ask who made the change, so
  // other.txt is among them. Both .git changes are left out, and so is the unchanged
  // src/lib/keep.c.
  EXPECT_EQ(*files, (std::vector<Change>{{"del.txt", ChangeKind::deleted},
                                         {"deldir/a", ChangeKind::deleted},
                                         {"deldir/b", ChangeKind::deleted},
                                         {"edit.txt", ChangeKind::edited},
                                         {"new.txt", ChangeKind::added},
                                         {"newdir/x", ChangeKind::added},
                                         {"other.txt", ChangeKind::added},
                                         {"src/lib/gone.c", ChangeKind::deleted}}));
  EXPECT_EQ(store_.changed_files("missing").error(), store_.changes("missing").error());
}

TEST_F(UndoTest, RestoreGivesBackTheTreeByteForByte) {
  run_task();
  // The 5000 is the time of the restore, read back below as restored_at. The last argument names
  // paths to put back although the task isn't credited with them; here there are none.
  auto done = store_.restore("t1", 5000, {});
  ASSERT_TRUE(done) << done.error();
  // Undoing an addition means deleting it, so new.txt and newdir count as restored too.
  EXPECT_EQ(done->restored, (std::vector<std::string>{"del.txt", "deldir", "edit.txt", "new.txt", "newdir"}));
  // The last Bash call is taken apart at its && signs: mkdir and touch are undone with newdir, and
  // only the push is reported.
  EXPECT_EQ(
      done->cannot_undo,
      (std::vector<snapshot::CannotUndo>{{"git push", "It was pushed to another computer; undo can't take it back."}}));
  // Compares the stored copy with the live folder directly, so the result doesn't rest on what
  // restore() says it did.
  auto left = snapshot::tree::changes(store_.root / "t1/files", app_);
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, (std::vector<Change>{{"other.txt", ChangeKind::added}}));
  EXPECT_EQ(read(app_ / "edit.txt"), "before\n");
  struct stat st {};
  ASSERT_EQ(stat((app_ / "deldir").c_str(), &st), 0);
  // 0750 already holds the owner's 0700, so the expected mode is plainly 0750.
  EXPECT_EQ(st.st_mode & 07777, 0750u | 0700u);
  EXPECT_EQ(store_.record("t1")->restored_at, 5000u);

  // Naming other.txt overrides its being someone else's, while a name that matches no change is
  // passed over without an error.
  auto anyway = store_.restore("t1", 5001, {"other.txt", "not-a-change"});
  ASSERT_TRUE(anyway);
  EXPECT_EQ(anyway->restored, std::vector<std::string>{"other.txt"});
  EXPECT_FALSE(fs::exists(app_ / "other.txt"));
  auto again = store_.restore("t1", 5002, {});
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->restored.empty());
  EXPECT_EQ(again->cannot_undo.size(), 1u);  // the calls are judged every time
  EXPECT_TRUE(store_.changes("t1")->empty());
}

TEST_F(UndoTest, WithoutATranscriptEverythingIsOthers) {
  run_task();
  // Takes away the only link between the changes and the task. With nobody to credit, a restore
  // without named paths must leave the folder as it is.
  fs::remove_all(dir_ / "claude");
  auto plan = store_.plan("t1");
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->by_task.empty());
  EXPECT_FALSE(plan->record_found);
  auto done = store_.restore("t1", 5000, {});
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->restored.empty());
  EXPECT_EQ(read(app_ / "edit.txt"), "after\n");
}

TEST_F(UndoTest, AFolderReplacedByALinkOutsideComesBack) {
  write(dir_ / "outside/secret.txt", "keep me");
  fs::remove_all(app_ / "deldir");
  // The path deldir still exists but now leads out of the task's folder. The link has to be
  // removed and a real folder made before a and b are written.
  fs::create_symlink(dir_ / "outside", app_ / "deldir");
  transcript({{"Bash", {{"command", "rm -rf deldir && ln -s ../outside deldir"}}}});
  auto done = store_.restore("t1", 5000, {});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->restored, (std::vector<std::string>{"deldir", "deldir/a", "deldir/b"}));
  EXPECT_TRUE(done->cannot_undo.empty());
  EXPECT_FALSE(fs::is_symlink(app_ / "deldir"));
  EXPECT_EQ(read(app_ / "deldir/a"), "a");
  // A removal that followed the link would have deleted this file, and a write that followed it
  // would have left a copy of a out there.
  EXPECT_EQ(read(dir_ / "outside/secret.txt"), "keep me");
  EXPECT_FALSE(fs::exists(dir_ / "outside/a"));
}

TEST_F(UndoTest, NothingIsWrittenThroughALinkThatLeadsOutside) {
  fs::remove_all(app_ / "deldir");
  fs::create_directories(dir_ / "outside");
  fs::create_symlink(dir_ / "outside", app_ / "deldir");
  // There is no transcript, so the link at deldir isn't the task's and stays. Only deldir/a is
  // asked for, and its parent now resolves to the outside folder.
  auto done = store_.restore("t1", 5000, {"deldir/a"});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->restored, std::vector<std::string>{"deldir/a"});
  EXPECT_EQ(done->cannot_undo,
            (std::vector<snapshot::CannotUndo>{
                {"deldir/a", "It couldn't be put back: its folder now leads outside the task's folder."}}));
  EXPECT_FALSE(fs::exists(dir_ / "outside/a"));
}

// The task's folder replaced by a link to a look-alike: nothing there is
// touched and the restore says why.
TEST_F(UndoTest, NothingIsPutBackWhenTheTasksFolderIsNowALink) {
  const fs::path outside = dir_ / "outside";
  write(outside / "edit.txt", "theirs\n");
  write(outside / "new.txt", "theirs");
  run_task();
  // The real folder is moved away first so that its path is free for the link.
  fs::rename(app_, home_ / "aside");
  fs::create_symlink(outside, app_);
  // Names each path outright, so that it is the link and not the question of who made the change
  // that stops the restore.
  auto done = store_.restore("t1", 5000, {"new.txt", "edit.txt", "del.txt", "other.txt"});
  // The whole call fails here, whereas a link further down in the tree only gives an entry in
  // cannot_undo.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "The task's folder now leads somewhere else, so Vorn won't put anything back into it.");
  EXPECT_EQ(read(outside / "edit.txt"), "theirs\n");
  EXPECT_EQ(read(outside / "new.txt"), "theirs");
  EXPECT_FALSE(fs::exists(outside / "del.txt"));
  EXPECT_FALSE(fs::exists(outside / "keep.txt"));
}

TEST_F(UndoTest, SentencesBeforeTheFolderIsTouched) {
  const std::string none = "There's no snapshot for this task, so there's nothing to undo.";
  EXPECT_EQ(store_.plan("missing").error(), none);
  EXPECT_EQ(store_.changes("missing").error(), none);
  EXPECT_EQ(store_.restore("missing", 1, {}).error(), none);
  // A record written by hand, with a folder that doesn't exist: the answer must come from the undo
  // flag alone.
  write(store_.root / "off/taken.json",
        R"({"task_id":"off","folder":"f","real_folder":"f","undo":false,"taken_at":1})");
  EXPECT_EQ(store_.plan("off").error(), "Undo was off for this task.");
  fs::rename(app_, home_ / "moved");
  EXPECT_EQ(store_.restore("t1", 1, {}).error(),
            "The task's folder isn't there any more, so there is nothing to put back into.");
}

TEST_F(UndoTest, FileDiffOnlyForTheTasksChanges) {
  run_task();
  auto diff = store_.file_diff("t1", "edit.txt");
  ASSERT_TRUE(diff) << diff.error();
  EXPECT_EQ(diff->state, snapshot::diff::DiffState::lines);
  // One line, "before", became one other line, "after", which counts as one removed and one added.
  EXPECT_EQ(diff->added, 1u);
  EXPECT_EQ(diff->removed, 1u);
  EXPECT_EQ(store_.file_diff("t1", "keep.txt").error(), "keep.txt isn't one of this task's changes.");
  // A path is looked up among the changes before it is used, so one that climbs out of the folder
  // gets the same answer as an unchanged file.
  EXPECT_EQ(store_.file_diff("t1", "../../etc/passwd").error(), "../../etc/passwd isn't one of this task's changes.");
  EXPECT_EQ(store_.file_diff("t1", "deldir")->state, snapshot::diff::DiffState::folder);
  // An unknown task is a state here and not an error, unlike in plan(), changes() and restore().
  EXPECT_EQ(store_.file_diff("nothing", "x")->state, snapshot::diff::DiffState::no_copy);
}

}  // namespace
