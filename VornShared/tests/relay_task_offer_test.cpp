/*
 * Checks how a task's diff is trimmed to a byte limit, and how diffs, diff requests and task
 * recaps pass through relay JSON. The size tests build their limits from the encoder's own output,
 * so they hit the exact byte where a line stops fitting. The message tests write a body, read it
 * back and compare, then feed in altered JSON to pin down which unknown values are tolerated and
 * which fail the whole message. No state is shared between tests.
 */
#include "base/json/encode.h"
#include "vornshared/relay/relay_message.h"
#include "vornshared/words/unicode_text.h"

#include <gtest/gtest.h>

using namespace VornShared;

namespace {

using Line = TaskDiff::Line;

Line line(std::string text, std::int64_t n) { return {Line::Kind::same, std::move(text), n, n}; }

// The counts, 3 added and 1 removed, don't match these unchanged lines, so a test can tell that
// fitting carries the counts over instead of counting again.
TaskDiff twoHunks() {
  return {"t1",
          "src/app.ts",
          TaskDiff::State::lines,
          3,
          1,
          true,
          false,
          {{{line("alpha", 1), line("beta", 2)}}, {{line("gamma", 9), line("delta", 10)}}},
          std::nullopt};
}

// Measured from the real encoding, quotes and member names included, so the limits below follow
// the wire format if it changes.
std::size_t sizeOf(const Line& l) { return json::encode(l).dump().size(); }

// What the diff's own members cost before any hunk.
std::size_t frame(const TaskDiff& diff) {
  // Works on a copy: the caller still compares against the hunks of its own diff.
  TaskDiff bare = diff;
  bare.hunks.clear();
  return json::encode(bare).dump().size() + 256;
}

}  // namespace

TEST(TaskDiff, FitsWholeHunksThenTheLinesThatStillFit) {
  const TaskDiff diff = twoHunks();
  const auto& h = diff.hunks;
  // A line costs its encoded size plus 1 and a hunk costs 16 more, so this is the smallest limit
  // that still admits gamma: two lines and a hunk, then one line and a hunk.
  const std::size_t throughGamma =
      frame(diff) + sizeOf(h[0].lines[0]) + 1 + sizeOf(h[0].lines[1]) + 1 + 16 + sizeOf(h[1].lines[0]) + 1 + 16;
  // At throughGamma the second hunk keeps gamma and loses delta. One byte less and gamma goes too,
  // and its hunk with it, so no empty hunk is left behind. With 5 bytes over the frame not even
  // alpha fits.
  struct Case {
    std::size_t limit;
    std::vector<TaskDiff::Hunk> hunks;
    bool cut;
  } cases[] = {
      {TaskDiff::most, h, false},
      {throughGamma, {h[0], {{h[1].lines[0]}}}, true},
      {throughGamma - 1, {h[0]}, true},
      {frame(diff) + 5, {}, true},
  };
  for (const auto& c : cases) {
    TaskDiff fitted = diff.fitted(c.limit);
    EXPECT_EQ(fitted.hunks, c.hunks) << c.limit;
    EXPECT_EQ(fitted.cut, c.cut) << c.limit;
    // Truncated was set on the way in and is separate from cut, so it stays true even where
    // nothing was dropped here.
    EXPECT_TRUE(fitted.truncated);
    EXPECT_EQ(fitted.added, 3);
    EXPECT_EQ(fitted.removed, 1);
  }
}

TEST(TaskDiff, EmptyHunksGoThroughUncheckedUntilALineDoesNotFit) {
  TaskDiff diff = twoHunks();
  diff.hunks.insert(diff.hunks.begin(), TaskDiff::Hunk{});
  // The 5 spare bytes are less than the 16 a hunk costs, yet the leading empty hunk is kept, since
  // size is checked when a line is added. Alpha then fails, which ends the fitting and sets cut.
  TaskDiff fitted = diff.fitted(frame(diff) + 5);
  EXPECT_EQ(fitted.hunks, std::vector<TaskDiff::Hunk>{TaskDiff::Hunk{}});
  EXPECT_TRUE(fitted.cut);

  diff.hunks.push_back(TaskDiff::Hunk{});
  EXPECT_EQ(diff.fitted(TaskDiff::most).hunks, diff.hunks);
  TaskDiff none = twoHunks();
  none.hunks.clear();
  none.cut = true;
  // With no lines to check, even a limit of 1, far below the frame, changes nothing, and a cut
  // flag that was already set survives.
  EXPECT_EQ(none.fitted(1), none);
}

TEST(TaskDiff, LongLinesAreShortenedToFourHundredCharacters) {
  struct Case {
    std::size_t characters;
    bool arrivesCut;
    bool shortened;
  } cases[] = {{400, false, false}, {401, false, true}, {1000, false, true}, {400, true, false}};
  // Length is counted in graphemes. At 401 the text keeps 399 of them and gains an ellipsis, which
  // makes 400; at exactly 400 it is left alone.
  for (const auto& c : cases) {
    std::string text;
    // Alternates a flag (two code points, 8 bytes) with an accented e (two code points, 3 bytes),
    // so counting bytes or code points, or cutting inside a character, would show.
    for (std::size_t i = 0; i < c.characters; ++i) text += (i % 2) ? "e\u0301" : "\U0001F1EB\U0001F1F7";
    TaskDiff diff{"t", "p", TaskDiff::State::lines, 1, 0, false, c.arrivesCut, {{{line(text, 1)}}}, std::nullopt};
    // The limit is raised so that the byte budget doesn't drop the long line before its shortening
    // can be seen.
    TaskDiff fitted = diff.fitted(TaskDiff::most * 4);
    const std::string& kept = fitted.hunks.at(0).lines.at(0).text;
    EXPECT_EQ(graphemes(kept).size(), std::min<std::size_t>(c.characters, 400)) << c.characters;
    EXPECT_EQ(kept.ends_with("\u2026"), c.shortened) << c.characters;
    if (c.shortened) {
      // The ellipsis takes 3 bytes in UTF-8; what stands before it must be an untouched start of
      // the text.
      EXPECT_TRUE(text.starts_with(kept.substr(0, kept.size() - 3)));
    }
    EXPECT_EQ(fitted.cut, c.shortened || c.arrivesCut) << c.characters;
  }
}

TEST(TaskDiff, RefusedAndKey) {
  EXPECT_EQ(TaskDiff::refused({"t", "a/b", "d"}, "Gone."),
            (TaskDiff{"t", "a/b", TaskDiff::State::refused, 0, 0, false, false, {}, "Gone."}));
  // A newline joins task and path, so the space in the path needs no escaping.
  EXPECT_EQ(TaskDiff::key("t1", "src/a b.ts"), "t1\nsrc/a b.ts");
}

TEST(TaskDiff, MessagesReadAndAnUnknownStateIsRefused) {
  RelayMessage diff{3, 4, twoHunks()};
  EXPECT_EQ(RelayMessage::from(diff.json()), diff);
  // A state given as an unknown word still reads, and falls back to refused. A state of the wrong
  // type, or an unknown line kind, fails the whole message instead.
  auto odd = RelayMessage::from(R"({"type":"diff","seq":1,"sent_at":1,"task_id":"t","path":"p","state":"binary",)"
                                R"("added":0,"removed":0,"truncated":false,"cut":false,"hunks":[]})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(std::get<TaskDiff>(odd->body).state, TaskDiff::State::refused);
  EXPECT_FALSE(RelayMessage::from(R"({"type":"diff","seq":1,"sent_at":1,"task_id":"t","path":"p","state":3,)"
                                  R"("added":0,"removed":0,"truncated":false,"cut":false,"hunks":[]})"));
  EXPECT_FALSE(RelayMessage::from(R"({"type":"diff","seq":1,"sent_at":1,"task_id":"t","path":"p","state":"lines",)"
                                  R"("added":0,"removed":0,"truncated":false,"cut":false,)"
                                  R"("hunks":[{"lines":[{"kind":"moved","text":"x"}]}]})"));

  auto asked =
      RelayMessage::from(R"({"type":"diff_request","seq":2,"sent_at":1,"task_id":"t","path":"p","device_id":"d"})");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->body, RelayMessage::Body(DiffRequest{"t", "p", "d"}));
  // A diff request is read strictly: one key too many turns it away, and the error names that key.
  auto extra = RelayMessage::from(
      R"({"type":"diff_request","seq":2,"sent_at":1,"task_id":"t","path":"p","device_id":"d","state":"x"})");
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error(), (MessageError{RelayProtocolError{RelayProtocolError::Case::notAllowedFromPhone, "state"}}));
}

TEST(TaskOffer, RecapRoundTripsAndReadsStrictly) {
  QuestionOffer undo;
  undo.questionId = "undo-t1";
  undo.agent = {"a", "Codex", "codex", std::nullopt, std::nullopt};
  undo.choices = {{1, "Undo", QuestionOffer::Option::Kind::answer, std::nullopt, std::nullopt}};
  undo.kind = QuestionOffer::Kind::undo;
  TaskOffer recap{{}, {}};
  recap.taskId = "t1";
  recap.agent = "Codex";
  recap.kind = "codex";
  recap.project = "demo";
  recap.line = "Added a dark mode";
  recap.changed = 3;
  recap.changes = {{"src/a.ts", TaskOffer::Change::How::added}, {"old.ts", TaskOffer::Change::How::deleted}};
  recap.more = 1;
  recap.undo = undo;
  // Set together with undo: the codec carries both and doesn't treat them as exclusive.
  recap.noUndo = TaskOffer::NoUndo::onMac;
  recap.undone = TaskOffer::Undone{2, {{"b.ts", "changed since"}}};
  recap.at = 1700000000;
  recap.failed = false;
  recap.diffs = true;
  RelayMessage message{5, 6, recap};
  std::string bytes = message.json();
  EXPECT_NE(bytes.find(R"("no_undo":"on_mac")"), std::string::npos);
  // Keys are written in alphabetical order, so not_undone comes before restored although the
  // struct lists them the other way round.
  EXPECT_NE(bytes.find(R"("undone":{"not_undone":[{"what":"b.ts","why":"changed since"}],"restored":2})"),
            std::string::npos);
  // A member left unset is omitted, not written as null.
  EXPECT_EQ(bytes.find("\"retry\""), std::string::npos);
  EXPECT_EQ(RelayMessage::from(bytes), message);
  EXPECT_EQ(recap.id(), "t1");

  std::string badHow = bytes;
  // The 7 covers the word and its two quotes, so the JSON stays well formed and only the value is
  // wrong. Unlike a diff's state, an unknown word here has no fallback.
  badHow.replace(badHow.find("\"added\""), 7, "\"moved\"");
  EXPECT_FALSE(RelayMessage::from(badHow));
  std::string badNoUndo = bytes;
  badNoUndo.replace(badNoUndo.find("\"on_mac\""), 8, "\"never\"");
  EXPECT_FALSE(RelayMessage::from(badNoUndo));
}
