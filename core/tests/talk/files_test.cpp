// The talk book's three files and their log: the files' exact bytes once
// written back, their defaults on read, what a damaged file does, the log
// kept through a crash, a torn line and its threshold, and the owner-only
// atomic write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "full_disk.h"
#include "support/temp_tree.h"
#include "talk/talk.h"
#include "support/talk_agents.h"

namespace {

namespace fs = std::filesystem;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

using talk_test::kAda;
using talk_test::kBob;

TEST(TalkFiles, AFreshBookCountsFromOneAndWritesAllThreeFiles) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  auto sent = book.ask(kAda, kBob, false, "Which port does the API use?", 100);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->thread, "t1");
  EXPECT_EQ(sent->message, 1u);
  // Opening the folder again folds in whatever the log still holds, writes the files back and
  // leaves the log empty, which the checks below count on.
  talk::Talk::open(dir.path());
  EXPECT_EQ(read(dir / "notes.json"), "[]");
  EXPECT_EQ(read(dir / "allowed.json"), "[]");
  // The exact bytes matter here, the order of the keys included. Unset fields are mostly written
  // as null, but an approval that wasn't given has no key at all. next_thread and next_message are
  // both 1 after t1 and message 1: they hold the last number used.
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
  // The log holds the same private text as the files, so it has to be readable by its owner alone
  // too.
  for (const char* name : {"threads.json", "notes.json", "allowed.json", "talk.log"})
    EXPECT_EQ(mode_of(dir / name), 0600u);
  EXPECT_EQ(fs::file_size(dir / "talk.log"), 0u);
  // Anything else in the folder would be a temporary file left behind by an atomic write.
  for (const auto& item : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(item.path().extension() == ".json" || item.path().filename() == "talk.log") << item.path();
}

TEST(TalkFiles, ApprovalNotesAndPairsComeBackAsWritten) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  // The true marks a request, which waits at the starting level, so there is something to decide
  // on the next line.
  ASSERT_TRUE(book.ask(kAda, kBob, true, "Please bump the version.", 100));
  // This always verdict, given with true, lets the message go and stores the pair in both
  // directions, as the last check of the test shows.
  ASSERT_TRUE(book.decide_from(1, {talk::Verdict::Kind::always, "", true}, "Pixel", 120));
  ASSERT_TRUE(book.add_user_note(" schema ", "Use UUIDs.", 130));
  auto again = talk::Talk::open(dir.path());
  // The approval has its own object just before claimed_approval. The device that gave it is kept
  // by name, along with the time of the decision and not that of the message.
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
  // The reopened book is compared with the one in memory that made the changes, so a field lost on
  // writing or on reading shows up here.
  EXPECT_EQ(again.book, book.book);
  EXPECT_EQ(again.notes, book.notes);
  EXPECT_EQ(again.allowed, (std::vector<talk::Pair>{{kAda, kBob}, {kBob, kAda}}));
}

TEST(TalkFiles, ANoteRewritesNoFileAndAddsOneLineToTheLog) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  ASSERT_TRUE(book.ask(kAda, kBob, false, "Which port does the API use?", 100));
  // Reopening moves the question into threads.json and empties the log. The files are then large
  // enough that the two short lines below don't set off a write-back.
  book = talk::Talk::open(dir.path());
  const std::string threads = read(dir / "threads.json"), notes = read(dir / "notes.json"),
                    allowed = read(dir / "allowed.json");
  ASSERT_TRUE(book.post_note("ada", "ports", "8080", 110));
  ASSERT_TRUE(book.add_user_note("ports", "Tests pick a free one.", 120));
  EXPECT_EQ(read(dir / "threads.json"), threads);
  EXPECT_EQ(read(dir / "notes.json"), notes);
  EXPECT_EQ(read(dir / "allowed.json"), allowed);
  // Each line carries the note's place in the list, 0 and then 1. Replaying a line over a file
  // that already has the note can therefore put it in its place instead of adding it twice.
  EXPECT_EQ(read(dir / "talk.log"),
            "{\"note\":{\"topic\":\"ports\",\"from\":\"ada\",\"text\":\"8080\",\"at\":110},\"index\":0}\n"
            "{\"note\":{\"topic\":\"ports\",\"from\":\"you\",\"text\":\"Tests pick a free one.\",\"at\":120},"
            "\"index\":1}\n");
  EXPECT_EQ(talk::Talk::open(dir.path()).notes, book.notes);
}

TEST(TalkFiles, KeysWithDefaultsMayBeAbsent) {
  TempDir dir;
  // The text leaves out each key that has a default and adds one the book doesn't know. Neither
  // may make the file count as damaged.
  write(dir / "threads.json",
        R"({"threads": [{"id": "t4", "asker": {"name": "a"}, "asked": {"name": "b", "project": null},
            "started": 5, "turns": 0, "paused": false, "extra": 1}],
            "messages": [{"id": 9, "thread": "t4", "from": {"name": "a"}, "to": {"name": "b"}, "kind": "reply",
            "text": "hi", "at": 6, "status": "read"}],
            "next_thread": 4, "next_message": 9})");
  auto book = talk::Talk::open(dir.path());
  ASSERT_EQ(book.book.messages.size(), 1u);
  const talk::Message& m = book.book.messages[0];
  // An absent project and a project of null read the same.
  EXPECT_EQ(m.from, (talk::AgentRef{"a", std::nullopt}));
  EXPECT_FALSE(m.reason || m.delivered_at || m.approved);
  EXPECT_FALSE(m.edited || m.by_user || m.auto_ || m.told || m.claimed_approval);
  EXPECT_TRUE(book.book.watching.empty());
  EXPECT_FALSE(book.book.threads[0].stopped || book.book.threads[0].question);
  auto sent = book.ask({"a", std::nullopt}, {"b", std::nullopt}, false, "next", 7);
  // The file's counters are 4 and 9, the last numbers used, so the next thread is t5 and the next
  // message 10.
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
  // This empties the log into the files, so the question stands only in the file about to be
  // damaged and can't come back by replay.
  talk::Talk::open(dir.path());
  std::string threads = read(dir / "threads.json");
  // The ten bytes are the word with its two quotes. The result is still valid JSON, but "pending"
  // is no status the book knows, and one such value makes the whole file unreadable.
  threads.replace(threads.find("\"approved\""), 10, "\"pending\"");
  write(dir / "threads.json", threads);
  auto book = talk::Talk::open(dir.path());
  EXPECT_TRUE(book.book.threads.empty());
  // The note lives in another file and isn't touched by the damage to the threads.
  EXPECT_EQ(book.notes.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "threads.json"));
  int aside = 0;
  for (const auto& item : fs::directory_iterator(dir.path()))
    if (item.path().filename().string().starts_with("threads.json.unreadable-")) {
      ++aside;
      // The file is set aside under a new name with its bytes unchanged, so its content can still
      // be recovered by hand.
      EXPECT_EQ(read(item.path()), threads);
    }
  EXPECT_EQ(aside, 1);
}

// The order matters to the crash test, where bit 0 of its counter stands for threads.json, bit 1
// for notes.json and bit 2 for allowed.json.
const char* const kFiles[] = {"threads.json", "notes.json", "allowed.json"};

// A book written back with long notes, so that the log of the changes
// after it stays under the files' size.
talk::Talk seeded(const fs::path& dir) {
  auto book = talk::Talk::open(dir);
  // At this level ada's request in change_everything is approved without a decision, and the
  // raised rate keeps the sends that follow from being refused.
  book.level = talk::Level::everything_freely;
  book.rate = 100;
  // Eight notes of 1500 letters make notes.json more than 12,000 bytes long, far above what the
  // tests log before they compare the files. EXPECT is used because a fatal assertion can't return
  // from a function that has a result.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(book.add_user_note("ports", std::string(1500, 'p'), 1));
  book.save();
  return book;
}

// Every kind of change, each appended to the log.
void change_everything(talk::Talk& book) {
  // The steps lean on each other's numbers: this is message 1 on t1, the reply is message 2, and
  // bob's question becomes message 3 on t2.
  ASSERT_TRUE(book.ask(kAda, kBob, true, "Please bump the version.", 100));
  ASSERT_TRUE(book.reply(kBob, "t1", "Done.", 101));
  // The level must change before the next question, or it would be approved at once and leave
  // nothing to decide.
  book.level = talk::Level::ask_every_time;
  ASSERT_TRUE(book.ask(kBob, kAda, false, "Which port?", 102));
  ASSERT_TRUE(book.decide_from(3, {talk::Verdict::Kind::always, "", true}, "Pixel", 103));
  book.revoke({kAda, kBob});
  // Delivering the question opens the only watch, which the next line takes from the front of the
  // list. Message 1 was never delivered and opened none.
  book.delivered(3, 104);
  book.watched(book.book.watching.at(0), "M src/a.cpp");
  ASSERT_TRUE(book.post_note("ada", "ports", "8080", 105));
  (void)book.check("bob", std::nullopt);
  ASSERT_TRUE(book.stop("t1"));
  ASSERT_TRUE(book.dismiss("t2"));
}

// The level and the rate are left out because the files have no place for them, so a reopened book
// doesn't have the values set in seeded().
void expect_same(const talk::Talk& got, const talk::Talk& want) {
  EXPECT_EQ(got.book, want.book);
  EXPECT_EQ(got.notes, want.notes);
  EXPECT_EQ(got.allowed, want.allowed);
}

TEST(TalkLog, ACrashBeforeTheFilesAreWrittenBackLosesNothing) {
  TempDir dir;
  auto book = seeded(dir.path());
  std::vector<std::string> before;
  for (const char* name : kFiles) before.push_back(read(dir / name));
  change_everything(book);
  // Unchanged files show that the changes above are in the log alone, so what the reopened book
  // knows of them must come from the replay.
  for (std::size_t i = 0; i < std::size(kFiles); ++i) ASSERT_EQ(read(dir / kFiles[i]), before[i]) << kFiles[i];
  const std::string log = read(dir / "talk.log");
  ASSERT_FALSE(log.empty());

  // A crash while the files were written back leaves any of them old or
  // new, with the whole log still there: the log replays over either.
  talk::Talk::open(dir.path());
  std::vector<std::string> after;
  for (const char* name : kFiles) after.push_back(read(dir / name));
  // The three bits run through all eight mixtures. With old at 5, binary 101, threads.json and
  // allowed.json are the old ones and notes.json is the new one.
  for (unsigned old = 0; old < 8; ++old) {
    SCOPED_TRACE(old);
    for (std::size_t i = 0; i < std::size(kFiles); ++i) write(dir / kFiles[i], old >> i & 1 ? before[i] : after[i]);
    // The log is put back in each round because the open of the round before emptied it.
    write(dir / "talk.log", log);
    auto again = talk::Talk::open(dir.path());
    expect_same(again, book);
    EXPECT_EQ(fs::file_size(dir / "talk.log"), 0u);
    // Whatever mixture it started from, the write-back has to end in the same bytes.
    for (std::size_t i = 0; i < std::size(kFiles); ++i) EXPECT_EQ(read(dir / kFiles[i]), after[i]) << kFiles[i];
  }
}

TEST(TalkLog, ATornLastLineIsDroppedAndADamagedOneSetsTheLogAside) {
  struct Case {
    const char* name;
    std::string tail;  // written after the note's whole line
    bool applied;      // the line after the damage is kept
    bool aside;
  };
  // The seeded book has notes 0 to 7 and the test posts note 8, so 9 is the next free place.
  const std::string later = talk::log_line({.note = talk::Note{"later", "you", "after", 9}, .index = 9});
  // A line counts only once its line feed is there. The second case is complete JSON and is still
  // dropped, quietly, as an append that was cut short. A whole line that can't be read is damage:
  // the log is set aside, but the good line after it still applies. The length of 11 is given
  // because the text starts with a zero byte, where a plain C string would end.
  const std::vector<Case> cases = {
      {"torn", later.substr(0, later.size() / 2), false, false},
      {"torn before its line feed", later.substr(0, later.size() - 1), false, false},
      {"damaged", "{\"note\": 7}\n" + later, true, true},
      {"not json", std::string("\0\xff garbage\n", 11) + later, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto book = seeded(dir.path());
    ASSERT_TRUE(book.post_note("ada", "ports", "8080", 105));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the book is opened again.
    std::ofstream(dir / "talk.log", std::ios::binary | std::ios::app) << c.tail;
    auto again = talk::Talk::open(dir.path());
    // This changes only the expected notes in memory; nothing is written.
    if (c.applied) book.notes.push_back({"later", "you", "after", 9});
    expect_same(again, book);
    // One more open must find the same notes, so the first one has left files that stand without
    // the damaged log.
    EXPECT_EQ(talk::Talk::open(dir.path()).notes, book.notes);
    int aside = 0;
    for (const auto& item : fs::directory_iterator(dir.path()))
      aside += item.path().filename().string().starts_with("talk.log.unreadable-");
    EXPECT_EQ(aside, c.aside ? 1 : 0);
  }
}

TEST(TalkLog, TheFilesAreWrittenBackOnceTheLogOutgrowsThem) {
  TempDir dir;
  auto book = seeded(dir.path());
  std::uint64_t files = 0;
  for (const char* name : kFiles) files += fs::file_size(dir / name);
  const std::string notes = read(dir / "notes.json");
  std::uint64_t logged = 0;
  int added = 0;
  for (;;) {
    // A line is about 90 bytes against files of more than 12,000, so the threshold is met long
    // before 1000 rounds. The limit only keeps a broken threshold from looping for ever.
    ASSERT_LT(added, 1000);
    const std::string text = "Tests pick a free port " + std::to_string(added);
    // The size is worked out before the note is added, with the place it will get: eight seeded
    // notes, then those added so far.
    const std::uint64_t line =
        talk::log_line({.note = talk::Note{"ports", "you", text, 2}, .index = 8u + added}).size();
    ASSERT_TRUE(book.add_user_note("ports", text, 2));
    ++added;
    // The log may grow to exactly the files' size. The first line that would take it beyond leads
    // to a write-back and an empty log.
    if (logged + line > files) {
      EXPECT_EQ(fs::file_size(dir / "talk.log"), 0u);
      break;
    }
    logged += line;
    ASSERT_EQ(fs::file_size(dir / "talk.log"), logged);
    ASSERT_EQ(read(dir / "notes.json"), notes);
  }
  // At least one note must have stayed in the log alone, or the checks on the log's size never
  // ran.
  EXPECT_GT(added, 1);
  EXPECT_EQ(talk::notes_from(read(dir / "notes.json")), book.notes);
}

// On a full disk every change asked for is refused in words and the book
// in memory stays what is stored; no part of a refused change reaches the
// files or the log, even one the disk took a few bytes of. Once there is
// room the changes go on, and a restart reads the same book.
TEST(TalkLog, AFullDiskRefusesEachChangeAndTheBookStaysAsStored) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  ASSERT_TRUE(book.add_user_note("ports", "The API listens on 8080.", 100));
  auto sent = book.ask(kAda, kBob, false, "Which port does the API use?", 101);
  ASSERT_TRUE(sent);
  const talk::Book threads = book.book;
  const auto notes = book.notes;
  const std::string files[] = {read(dir / "threads.json"), read(dir / "notes.json"), read(dir / "talk.log")};
  // With no room at all, not a byte is taken. With ten bytes beyond the log's size, an append gets
  // partly written before it fails, and that piece has to be cut off again.
  for (rlim_t room : {rlim_t(0), rlim_t(files[2].size() + 10)}) {
    test_support::FullDisk full(room);
    // The reason comes from the system's own words for the failure, so the whole sentence is
    // compared, not just the fact of a refusal.
    const std::unexpected<std::string> refused("The talk book couldn't be saved: " + full.said() + ".");
    EXPECT_EQ(book.add_user_note("ports", "Now 9090.", 102), refused) << room;
    EXPECT_EQ(book.post_note("ada", "ports", "9090 then.", 102), refused);
    EXPECT_EQ(book.ask(kAda, kBob, false, "And the database?", 102), refused);
    EXPECT_EQ(book.ask_for_user(kAda, kBob, "Please answer Ada.", 102), refused);
    EXPECT_EQ(book.reply(kBob, sent->thread, "8080.", 102), refused);
    EXPECT_EQ(book.dismiss(sent->thread), refused);
    EXPECT_EQ(book.clear(), refused);
    // Each call builds its change before it can know that the disk refuses it, so threads,
    // messages, counters and notes must all be as they were.
    EXPECT_EQ(book.book, threads);
    EXPECT_EQ(book.notes, notes);
  }
  EXPECT_EQ(read(dir / "threads.json"), files[0]);
  EXPECT_EQ(read(dir / "notes.json"), files[1]);
  EXPECT_EQ(read(dir / "talk.log"), files[2]);

  // The limit ended with its block, so this note can be stored.
  ASSERT_TRUE(book.add_user_note("ports", "Now 9090.", 103));
  const auto again = talk::Talk::open(dir.path());
  EXPECT_EQ(again.book, book.book);
  EXPECT_EQ(again.notes, book.notes);
  // The first note and the last: had a refused one been kept anywhere, there would be more.
  EXPECT_EQ(again.notes.size(), 2u);
}

// A message already typed to its agent stays delivered in memory when the
// disk can't take the mark, and the next change that can be stored writes
// the book whole with it.
TEST(TalkLog, ADeliveryTheDiskRefusedIsStoredWithTheNextChange) {
  TempDir dir;
  auto book = talk::Talk::open(dir.path());
  auto sent = book.ask_for_user(kAda, kBob, "Which port does the API use?", 100);
  ASSERT_TRUE(sent);
  {
    test_support::FullDisk full;
    // The text is already in bob's pane, so this mark can't be refused like a request. Taking it
    // back in memory would make the message due again and have it typed twice.
    book.delivered(sent->message, 101);
  }
  EXPECT_EQ(book.book.messages.at(0).status, talk::Status::delivered);
  // A reader of the folder still sees the older status, because the mark reached neither the files
  // nor the log.
  EXPECT_EQ(talk::Talk::open(dir.path()).book.messages.at(0).status, talk::Status::approved);
  ASSERT_TRUE(book.add_user_note("ports", "8080.", 102));
  // Logging only the note would leave the stored message approved. The earlier failure has to be
  // remembered until a write takes in the whole book.
  EXPECT_EQ(talk::Talk::open(dir.path()).book, book.book);
}

TEST(TalkFiles, WritePrivateMakesFoldersAndNarrowsAnOldFile) {
  TempDir dir;
  const fs::path target = dir / "a/b/x.agent";
  ASSERT_TRUE(talk::write_private(target, "one"));
  EXPECT_EQ(read(target), "one");
  // The file is opened up to other users first, so the next write has to set the mode itself and
  // can't just inherit a narrow one.
  chmod(target.c_str(), 0644);
  ASSERT_TRUE(talk::write_private(target, "two"));
  EXPECT_EQ(read(target), "two");
  EXPECT_EQ(mode_of(target), 0600u);
  // A single entry means that the temporary file of the atomic write is gone after both writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  // A plain file stands where a folder is needed, so the folder can't be made. The failure comes
  // back as a result and isn't thrown.
  write(dir / "file", "");
  EXPECT_FALSE(talk::write_private(dir / "file/inside.json", "x"));
}

TEST(TalkFiles, ABookWithoutAFolderWritesNothing) {
  TempDir dir;
  const fs::path was = fs::current_path();
  // A book without a folder might write to relative paths by mistake. Inside an empty folder such
  // a file would be seen.
  fs::current_path(dir.path());
  talk::Talk book;
  EXPECT_TRUE(book.ask(kAda, kBob, false, "q", 1));
  fs::current_path(was);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
