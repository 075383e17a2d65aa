/*
 * Checks the file that holds the marks, from text to Book and back. Load takes a path and gives a
 * book in every case: an empty one when there is no file or the file doesn't read, and otherwise
 * the marks, notices and settled list it held. Save and text write the full form with nulls for
 * what is unset, while shown and on_entry give smaller forms of one mark. Most tests compare whole
 * texts, so the order of the keys and the indentation count too.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloud/marks/book.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::marks::Book;
using cloud::marks::Changes;
using cloud::marks::Mark;
using cloud::marks::State;
using Json = nlohmann::json;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// A mark as the book writes it, every key present.
constexpr const char* kOldMarkFile = R"({
  "marks": [
    {
      "mark_id": "0123456789abcdef0123456789abcdef",
      "target": "ada",
      "kind": "claude",
      "folder": "/p/api",
      "slot": "fedcba9876543210fedcba9876543210",
      "state": "ready",
      "marked_at": 100,
      "later_key": [1, 2]
    }
  ]
})";

// The book above after one load and save. Keys it lacked are written as null, except looked_at,
// which becomes 0, and the two lists, which become empty. later_key, which the book doesn't know,
// is dropped.
constexpr const char* kOldMarkWritten = R"({
  "v": 0,
  "marks": [
    {
      "mark_id": "0123456789abcdef0123456789abcdef",
      "target": "ada",
      "pane_id": null,
      "kind": "claude",
      "folder": "/p/api",
      "subdir": null,
      "slot": "fedcba9876543210fedcba9876543210",
      "project": null,
      "state": "ready",
      "marked_at": 100,
      "error": null,
      "sent": null,
      "base": null,
      "changes": null,
      "held": null,
      "away": null,
      "worked_at": null,
      "looked_at": 0,
      "gone_since": null,
      "back_job": null
    }
  ],
  "notices": [],
  "settled": []
})";

TEST(MarksBook, NoFileIsAnEmptyBookOfVersionOne) {
  TempDir dir;
  // The settings folder doesn't exist yet, so save has to make it.
  auto path = dir / "settings/cloud-marks.json";
  auto book = Book::load(path);
  EXPECT_EQ(book, Book{});
  ASSERT_TRUE(book.save(path));
  EXPECT_EQ(read(path), "{\n  \"v\": 1,\n  \"marks\": [],\n  \"notices\": [],\n  \"settled\": []\n}");
  // Only the owner may read or write the file.
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(MarksBook, AnOldBookKeepsItsVersionAndIsWrittenWithEveryKey) {
  TempDir dir;
  auto path = dir / "cloud-marks.json";
  write(path, kOldMarkFile);
  auto book = Book::load(path);
  // A file without "v" reads as version 0, not as the 1 of a new Book, and saving doesn't raise
  // it.
  EXPECT_EQ(book.v, 0u);
  ASSERT_EQ(book.marks.size(), 1u);
  EXPECT_EQ(book.marks[0].looked_at, 0);
  EXPECT_EQ(book.marks[0].state, State::ready);
  EXPECT_TRUE(book.notices.empty());
  EXPECT_TRUE(book.settled.empty());
  ASSERT_TRUE(book.save(path));
  EXPECT_EQ(read(path), kOldMarkWritten);
  // An unknown key or an absent optional one doesn't make a file unreadable, so nothing was put
  // aside.
  EXPECT_FALSE(fs::exists(dir / "cloud-marks.json.unreadable"));
}

// Every kind of value a mark holds comes back as it went, in both kinds of base.
TEST(MarksBook, AFullBookReadsBackAsItWasWritten) {
  Book book;
  book.v = 3;
  Mark m;
  m.mark_id = "0123456789abcdef0123456789abcdef";
  m.target = "ada";
  m.pane_id = "%3";
  m.kind = "codex";
  m.folder = "/p/api";
  m.subdir = "web";
  m.slot = "fedcba9876543210fedcba9876543210";
  m.project = "api";
  m.state = State::moved;
  m.marked_at = 100;
  m.error = {{"code", "x"}, {"message", "y"}};
  m.sent = cloud::marks::SentRef{"job1", 101, "abc"};
  m.base = cloud::marks::SendBase{transfer::archive::Kind::git, "abc", {}};
  m.changes = Changes{2, 110, 300, Json{{"code", "c"}, {"message", "m"}}, "fp"};
  m.held = cloud::marks::Held{120, "goodbye"};
  m.away = cloud::marks::AwayRef{"away1", 119, "sleep"};
  m.worked_at = 118;
  m.looked_at = 117;
  m.gone_since = 116;
  m.back_job = "job2";
  book.marks.push_back(m);
  m.mark_id = "1123456789abcdef0123456789abcdef";
  // m is used again for the second mark, since push_back stored a copy. A folder base has no
  // commit and lists its files, where the git base above has a commit and no files.
  m.base =
      cloud::marks::SendBase{transfer::archive::Kind::folder, std::nullopt, {{"a.txt", 3, 7, std::string(64, 'a')}}};
  m.state = State::sending;
  book.marks.push_back(m);
  book.notices.push_back(
      {"2123456789abcdef0123456789abcdef", "over_hours", std::nullopt, std::nullopt, 5, std::nullopt, "Nothing moves"});
  book.notices.push_back(
      {"3123456789abcdef0123456789abcdef", "not_moved", m.mark_id, "ada", 6, "no_plan", "ada stayed"});
  book.settled = {"away0", "away1"};
  auto text = book.text();
  auto back = cloud::marks::parse(text);
  ASSERT_TRUE(back) << back.error();
  // Both directions are checked: equal books show that parse lost nothing, and equal texts that
  // writing again changes nothing.
  EXPECT_EQ(*back, book);
  EXPECT_EQ(back->text(), text);
  EXPECT_NE(text.find("\"files\": null"), std::string::npos) << "a git base has no files";
}

// Files that aren't a book are put aside, said so, and the book starts empty.
TEST(MarksBook, AnUnreadableFileIsRenamedAsideWithALine) {
  // The keys a mark needs except its state. Each case adds a state and then its own flaw.
  const std::string mark =
      R"("mark_id": "m", "target": "ada", "kind": "claude", "folder": "/p", "slot": "s", "marked_at": 1)";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"marks\": ["},
      {"not an object", "[]"},
      {"an unknown state word", "{\"marks\": [{" + mark + ", \"state\": \"parked\"}]}"},
      {"held without a reason", "{\"marks\": [{" + mark + ", \"state\": \"moving\", \"held\": {\"at\": 5}}]}"},
      {"a required key missing", R"({"marks": [{"target": "ada", "state": "ready"}]})"},
      {"a value of the wrong type", "{\"marks\": [{" + mark + ", \"state\": \"ready\", \"looked_at\": \"soon\"}]}"},
      {"a base that isn't one", "{\"marks\": [{" + mark + ", \"state\": \"ready\", \"base\": {\"commit\": 3}}]}"},
      {"notices not a list", R"({"notices": 3})"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto path = dir / "cloud-marks.json";
    write(path, c.text);
    // Only the load is captured, so the line compared below comes from it alone.
    testing::internal::CaptureStderr();
    auto book = Book::load(path);
    auto said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(book, Book{}) << c.what;
    // The file is moved, not copied. Its text stays whole under the new name, and the next save
    // can't overwrite it.
    EXPECT_FALSE(fs::exists(path)) << c.what;
    EXPECT_EQ(read(dir / "cloud-marks.json.unreadable"), c.text) << c.what;
    EXPECT_TRUE(said.starts_with("cloud marks: " + path.string() + " couldn't be read")) << c.what << ": " << said;
  }
}

TEST(MarksBook, TheShownFormLeavesOutWhatIsTheKeepersOwn) {
  Mark m;
  m.mark_id = "m1";
  m.target = "ada";
  m.kind = "claude";
  m.folder = "/p";
  m.slot = "s1";
  m.state = State::ready;
  m.marked_at = 9;
  m.base = cloud::marks::SendBase{transfer::archive::Kind::git, "abc", {}};
  m.worked_at = 8;
  m.looked_at = 7;
  m.gone_since = 6;
  m.back_job = "j";
  // The unset values stay as nulls, but base, worked_at, looked_at, gone_since and back_job are
  // absent although they were set above.
  auto bare = Json::parse(R"({"away": null, "changes": null, "error": null, "folder": "/p", "held": null,
    "kind": "claude", "mark_id": "m1", "marked_at": 9, "pane_id": null, "project": null, "sent": null,
    "slot": "s1", "state": "ready", "subdir": null, "target": "ada"})");
  EXPECT_EQ(m.shown(), bare);
  EXPECT_NE(m.to_json().dump().find("\"changes\":null"), std::string::npos);

  // The fingerprint "fp" is the one part of the change set that the shown form drops; an unset
  // error stays as null.
  m.changes = Changes{2, 10, 300, nullptr, "fp"};
  auto with_changes = bare;
  with_changes["changes"] = {{"n", 2}, {"at", 10}, {"size", 300}, {"error", nullptr}};
  EXPECT_EQ(m.shown(), with_changes);

  // on_entry is smaller still: only the id, the state, held and away.
  m.held = cloud::marks::Held{5, "button"};
  EXPECT_EQ(m.on_entry(), Json::parse(R"({"mark_id": "m1", "state": "ready", "held": {"at": 5, "reason": "button"},
    "away": null})"));
}

}  // namespace
