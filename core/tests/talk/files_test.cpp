// The talk book's three files: their exact bytes, their defaults on read,
// what a damaged file does, and the owner-only atomic write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_tree.h"
#include "talk/talk.h"

namespace {

namespace fs = std::filesystem;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

const talk::AgentRef kAda{"ada", "shop"};
const talk::AgentRef kBob{"bob", std::nullopt};

TEST(TalkFiles, AFreshBookCountsFromOneAndWritesAllThreeFiles) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  auto sent = book.ask(kAda, kBob, false, "Which port does the API use?", 100);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->thread, "t1");
  EXPECT_EQ(sent->message, 1u);
  EXPECT_EQ(read(dir / "notes.json"), "[]");
  EXPECT_EQ(read(dir / "allowed.json"), "[]");
  EXPECT_EQ(read(dir / "threads.json"), R"({
  "threads": [
    {
      "id": "t1",
      "asker": {
        "name": "ada",
        "project": "shop"
      },
      "asked": {
        "name": "bob",
        "project": null
      },
      "started": 100,
      "turns": 1,
      "paused": false,
      "stopped": false,
      "question": true,
      "changes": null,
      "told_changes": false,
      "dismissed": false
    }
  ],
  "messages": [
    {
      "id": 1,
      "thread": "t1",
      "from": {
        "name": "ada",
        "project": "shop"
      },
      "to": {
        "name": "bob",
        "project": null
      },
      "kind": "ask",
      "text": "Which port does the API use?",
      "at": 100,
      "status": "approved",
      "reason": null,
      "edited": false,
      "by_user": false,
      "written_by_user": false,
      "auto": true,
      "answer_only": true,
      "delivered_at": null,
      "told": false,
      "claimed_approval": false
    }
  ],
  "next_thread": 1,
  "next_message": 1,
  "watching": []
})");
  for (const char* name : {"threads.json", "notes.json", "allowed.json"}) EXPECT_EQ(mode_of(dir / name), 0600u);
  for (const auto& item : fs::directory_iterator(dir.path()))
    EXPECT_EQ(item.path().extension(), ".json") << item.path();
}

TEST(TalkFiles, ApprovalNotesAndPairsComeBackAsWritten) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  ASSERT_TRUE(book.ask(kAda, kBob, true, "Please bump the version.", 100));
  ASSERT_TRUE(book.decide_from(1, {talk::Verdict::Kind::always, "", true}, "Pixel", 120));
  ASSERT_TRUE(book.add_user_note(" schema ", "Use UUIDs.", 130));
  EXPECT_NE(read(dir / "threads.json").find(R"(      "approved": {
        "at": 120,
        "by": "Pixel"
      },
      "claimed_approval": false)"),
            std::string::npos);
  EXPECT_EQ(read(dir / "notes.json"), R"([
  {
    "topic": "schema",
    "from": "you",
    "text": "Use UUIDs.",
    "at": 130
  }
])");
  auto again = talk::Talk::open(dir.path());
  EXPECT_EQ(again.book, book.book);
  EXPECT_EQ(again.notes, book.notes);
  EXPECT_EQ(again.allowed, (std::vector<talk::Pair>{{kAda, kBob}, {kBob, kAda}}));
}

TEST(TalkFiles, ANoteRewritesOnlyTheNotes) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  ASSERT_TRUE(book.ask(kAda, kBob, false, "Which port does the API use?", 100));
  // Planted marks: a note that rewrote the other files would replace them.
  write(dir / "threads.json", "threads as saved");
  write(dir / "allowed.json", "pairs as saved");
  ASSERT_TRUE(book.post_note("ada", "ports", "8080", 110));
  ASSERT_TRUE(book.add_user_note("ports", "Tests pick a free one.", 120));
  EXPECT_EQ(read(dir / "threads.json"), "threads as saved");
  EXPECT_EQ(read(dir / "allowed.json"), "pairs as saved");
  EXPECT_EQ(talk::Talk::open(dir.path()).notes, book.notes);
}

TEST(TalkFiles, KeysWithDefaultsMayBeAbsent) {
  TempDir dir;
  write(dir / "threads.json",
        R"({"threads": [{"id": "t4", "asker": {"name": "a"}, "asked": {"name": "b", "project": null},
            "started": 5, "turns": 0, "paused": false, "extra": 1}],
            "messages": [{"id": 9, "thread": "t4", "from": {"name": "a"}, "to": {"name": "b"}, "kind": "reply",
            "text": "hi", "at": 6, "status": "read"}],
            "next_thread": 4, "next_message": 9})");
  auto book = talk::Talk::open(dir.path());
  ASSERT_EQ(book.book.messages.size(), 1u);
  const talk::Message& m = book.book.messages[0];
  EXPECT_EQ(m.from, (talk::AgentRef{"a", std::nullopt}));
  EXPECT_FALSE(m.reason || m.delivered_at || m.approved);
  EXPECT_FALSE(m.edited || m.by_user || m.auto_ || m.told || m.claimed_approval);
  EXPECT_TRUE(book.book.watching.empty());
  EXPECT_FALSE(book.book.threads[0].stopped || book.book.threads[0].question);
  auto sent = book.ask({"a", std::nullopt}, {"b", std::nullopt}, false, "next", 7);
  EXPECT_EQ(sent->thread, "t5");
  EXPECT_EQ(sent->message, 10u);
}

TEST(TalkFiles, ADamagedFileIsSetAsideAndOnlyItsPartStartsEmpty) {
  TempDir dir;
  {
    auto book = talk::Talk::open(dir.path());
    ASSERT_TRUE(book.ask(kAda, kBob, false, "q", 1));
    ASSERT_TRUE(book.post_note("ada", "t", "note", 1));
  }
  std::string threads = read(dir / "threads.json");
  threads.replace(threads.find("\"approved\""), 10, "\"pending\"");
  write(dir / "threads.json", threads);
  auto book = talk::Talk::open(dir.path());
  EXPECT_TRUE(book.book.threads.empty());
  EXPECT_EQ(book.notes.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "threads.json"));
  int aside = 0;
  for (const auto& item : fs::directory_iterator(dir.path()))
    if (item.path().filename().string().starts_with("threads.json.unreadable-")) {
      ++aside;
      EXPECT_EQ(read(item.path()), threads);
    }
  EXPECT_EQ(aside, 1);
}

TEST(TalkFiles, WritePrivateMakesFoldersAndNarrowsAnOldFile) {
  TempDir dir;
  const fs::path target = dir / "a/b/x.agent";
  ASSERT_TRUE(talk::write_private(target, "one"));
  EXPECT_EQ(read(target), "one");
  chmod(target.c_str(), 0644);
  ASSERT_TRUE(talk::write_private(target, "two"));
  EXPECT_EQ(read(target), "two");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  write(dir / "file", "");
  EXPECT_FALSE(talk::write_private(dir / "file/inside.json", "x"));
}

TEST(TalkFiles, ABookWithoutAFolderWritesNothing) {
  TempDir dir;
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  talk::Talk book;
  EXPECT_TRUE(book.ask(kAda, kBob, false, "q", 1));
  fs::current_path(was);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
