// What wakes the outside-agents scan, against real folders and a real
// process. Every wait that expects an event has a long limit it never
// reaches: it returns as the event comes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "elsewhere/changes.h"
#include "process/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using elsewhere::Changes;
using elsewhere::Found;
using elsewhere::Moved;

constexpr auto kLong = std::chrono::milliseconds(20s);

// Declared before the Changes in each test, so it is destroyed after it: the folder is removed
// only when nothing watches it any more.
struct Folder {
  fs::path dir;
  Folder() {
    // A writable array and not a pointer to a literal, since mkdtemp puts the made name over the
    // X's in place.
    char pattern[] = "/tmp/elsewhere-changes-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(dir); }
};

// Makes the file if it isn't there; with an empty text that is all it does.
void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::app) << text; }

Found codex(std::uint32_t pid, const fs::path& rollout) {
  return Found{.transcript = rollout, .kind = "codex", .pid = pid};
}

TEST(ElsewhereChanges, AFolderNotThereYetIsWaitedFor) {
  Folder f;
  // The number is how many levels of folders below the given one are watched too: 0 here, 3 where
  // rollouts lie in year, month and day folders.
  Changes changes({{f.dir / "claude" / "sessions", 0}});
  ASSERT_TRUE(changes.evented());
  append(f.dir / "unrelated", "x");
  EXPECT_EQ(changes.wait(0ms), Moved::nothing) << "a file beside the way to the folder";
  fs::create_directories(f.dir / "claude" / "sessions");
  EXPECT_EQ(changes.wait(kLong), Moved::any);
  append(f.dir / "claude" / "sessions" / "41.json", "{}");
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "the new folder is watched";
  EXPECT_EQ(changes.wait(0ms), Moved::nothing);
}

// Both homes missing wait in the same parent, through one descriptor:
// each keeps its own wait, whichever comes first.
TEST(ElsewhereChanges, FoldersWaitedForInOneParent) {
  for (const char* first : {"claude", "codex"}) {
    SCOPED_TRACE(first);
    Folder f;
    Changes changes({{f.dir / "claude" / "sessions", 0}, {f.dir / "codex" / "sessions", 3}});
    ASSERT_TRUE(changes.evented());
    for (const std::string& made :
         {std::string(first), std::string(std::string(first) == "claude" ? "codex" : "claude")}) {
      // Both levels are made before wait() is called, so "sessions" may be there before its parent
      // could be watched. The watcher has to look for it and can't count on an event for it.
      fs::create_directories(f.dir / made / "sessions");
      EXPECT_EQ(changes.wait(kLong), Moved::any) << made << " made";
      append(f.dir / made / "sessions" / "41.json", "{}");
      EXPECT_EQ(changes.wait(kLong), Moved::any) << made << "'s folder is watched";
      // Leaves nothing pending, so the next round's first event can only come from the other
      // folder.
      EXPECT_EQ(changes.wait(0ms), Moved::nothing);
    }
  }
}

// A folder watched for its own changes that also leads to a missing one
// keeps both.
TEST(ElsewhereChanges, AWatchedFolderAlsoWaitedIn) {
  Folder f;
  // One folder in two roles: watched for its own files, and the nearest existing parent of the
  // missing "later". Neither role may replace the other.
  Changes changes({{f.dir, 0}, {f.dir / "later" / "sessions", 0}});
  append(f.dir / "41.json", "{}");
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "a file written in the watched folder";
  fs::create_directories(f.dir / "later" / "sessions");
  EXPECT_EQ(changes.wait(kLong), Moved::any);
  append(f.dir / "later" / "sessions" / "42.json", "{}");
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "the awaited folder is watched";
  append(f.dir / "41.json", "{}");
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "and the first one still";
}

TEST(ElsewhereChanges, AKnownRolloutOnlyGrows) {
  Folder f;
  const fs::path day = f.dir / "sessions" / "2025" / "12" / "01";
  fs::create_directories(day);
  // Made before the watch starts, so that its creation is no event and the first one seen is the
  // growth.
  append(day / "rollout-a.jsonl", "");
  Changes changes({{f.dir / "sessions", 3}});
  // follow() tells which rollouts belong to agents already found; growth of those is grew,
  // anything else is any. Process 1 runs as long as the system does, so no ending process disturbs
  // the waits.
  changes.follow({codex(1, day / "rollout-a.jsonl")});

  append(day / "rollout-a.jsonl", "{}\n");
  EXPECT_EQ(changes.wait(kLong), Moved::grew);
  append(day / "rollout-b.jsonl", "{}\n");
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "a rollout of no agent found yet";

  const fs::path next = f.dir / "sessions" / "2025" / "12" / "02";
  fs::create_directories(next);
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "a new day's folder";
  append(next / "rollout-c.jsonl", "{}\n");
  EXPECT_EQ(changes.wait(kLong), Moved::any) << "the new day's folder is watched";
  EXPECT_EQ(changes.wait(0ms), Moved::nothing);
}

TEST(ElsewhereChanges, AnAgentsProcessEnding) {
  Folder f;
  Changes changes({{f.dir, 0}});
  // The shell blocks on its input, so it lives exactly until the test closes the pipe.
  auto child = process::spawn({.program = "sh", .args = {"-c", "read line"}}, {.in = process::Stream::pipe});
  ASSERT_TRUE(child) << child.error();
  changes.follow({Found{.kind = "claude", .pid = static_cast<std::uint32_t>(child->pid)}});
  EXPECT_EQ(changes.wait(0ms), Moved::nothing);
  // Closing the pipe ends the read and with it the shell. Nobody has waited for it yet, so its pid
  // stays in the process table as a zombie.
  child->in.reset();
  EXPECT_EQ(changes.wait(kLong), Moved::any);
  EXPECT_EQ(changes.wait(0ms), Moved::nothing) << "its end is heard once, reaped or not";
  // Following the ended process again must not report its end a second time; otherwise each scan
  // would wake the next for as long as the zombie stays.
  changes.follow({Found{.kind = "claude", .pid = static_cast<std::uint32_t>(child->pid)}});
  EXPECT_EQ(changes.wait(0ms), Moved::nothing) << "still in the table, not yet reaped";
  // Reaping takes the pid out of the table, which sets up the last case.
  waitpid(child->pid, nullptr, 0);
  // A fresh watcher has never heard of this process, so what it reports can only come from finding
  // the pid gone when asked to follow it.
  Changes later({{f.dir, 0}});
  later.follow({Found{.kind = "claude", .pid = static_cast<std::uint32_t>(child->pid)}});
  EXPECT_EQ(later.wait(0ms), Moved::any) << "gone before it could be followed";
}

}  // namespace
