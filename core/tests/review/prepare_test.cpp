// Review comments into one message: placing them on the current diff,
// cleaning their text, and the refusals.
#include <gtest/gtest.h>

#include <map>

#include "review/review.h"

namespace {

using review::Comment;
using review::DiffLine;
using review::FileDiff;
using review::LineKind;

// The expected texts below append their "\n- " lines to this, so a change to the opening wording
// needs one edit here.
constexpr std::string_view kHead = "Please address these review comments, changing only what they ask for:";

// The two numbers are the old and the new line number. A comment with its removed flag unset is
// found by the new number (10, 12 or 30), one with the flag set by the old number, here 7. The
// removed line's padding and backticks are there for the quoting test.
FileDiff lines_diff(std::string version = "v1") {
  return {"lines",
          version,
          {{{LineKind::same, 9, 10, "a"},
            {LineKind::removed, 7, std::nullopt, "  old `tick` line  "},
            {LineKind::added, std::nullopt, 12, "new"},
            {LineKind::same, 20, 30, "z"}}}};
}

// The map is moved into the returned function, which thus owns its diffs and can outlive the call.
// A path not in the map yields an error text that prepare hands on unchanged, as Refusals checks.
review::DiffOf diffs(std::map<std::string, FileDiff> by_path) {
  return [by_path = std::move(by_path)](std::string_view path) -> std::expected<FileDiff, std::string> {
    auto it = by_path.find(std::string(path));
    if (it == by_path.end()) return std::unexpected("That file isn't in the task's snapshot.");
    return it->second;
  };
}

// A refusal or a Changed result comes back as an empty Message, so the caller's comparison fails
// with a readable difference and std::get doesn't throw.
review::Message message_of(const std::vector<Comment>& comments, const review::DiffOf& diff_of) {
  auto prepared = review::prepare(comments, diff_of);
  EXPECT_TRUE(prepared) << (prepared ? "" : prepared.error());
  if (!prepared || !std::holds_alternative<review::Message>(*prepared)) return {};
  return std::get<review::Message>(*prepared);
}

TEST(ReviewPrepare, OneCommentOneLine) {
  review::Message m = message_of({{"src/a.rs", "v1", 12, false, "Rename this"}}, diffs({{"src/a.rs", lines_diff()}}));
  EXPECT_EQ(m.text, std::string(kHead) + "\n- `src/a.rs:12` \u2014 Rename this");
  EXPECT_EQ(m.comments, 1u);
}

TEST(ReviewPrepare, RemovedLinesQuoteTheirOldText) {
  // The old text stands between backticks in the message, so its own backticks become single
  // quotes; otherwise `tick` would end the quote early. The comment's tab turns into a space and
  // its outer blanks go.
  review::Message m = message_of({{"src/a.rs", "v1", 7, true, " fix\tthis "}}, diffs({{"src/a.rs", lines_diff()}}));
  EXPECT_EQ(m.text, std::string(kHead) + "\n- `src/a.rs`, removed line 7: `old 'tick' line` \u2014 fix this");

  FileDiff blank = lines_diff();
  // Index 1 is the removed line. Blanks alone trim down to nothing, and then the colon and the
  // quote are both left out.
  blank.hunks[0][1].text = "   ";
  m = message_of({{"src/a.rs", "v1", 7, true, "why"}}, diffs({{"src/a.rs", blank}}));
  EXPECT_EQ(m.text, std::string(kHead) + "\n- `src/a.rs`, removed line 7 \u2014 why");
}

TEST(ReviewPrepare, FilesInByteOrderLinesInDiffOrder) {
  review::Message m = message_of({{"b.rs", "v1", 10, false, "b"},
                                  {"a.rs", "v1", 30, false, "thirty"},
                                  {"a.rs", "v1", 10, false, "ten"},
                                  {"a.rs", "v1", 10, false, "ten again"}},
                                 diffs({{"a.rs", lines_diff()}, {"b.rs", lines_diff()}}));
  EXPECT_EQ(m.text, std::string(kHead) +
                        "\n- `a.rs:10` \u2014 ten\n- `a.rs:10` \u2014 ten again\n- `a.rs:30` \u2014 thirty"
                        "\n- `b.rs:10` \u2014 b");
  EXPECT_EQ(m.comments, 4u);
}

TEST(ReviewPrepare, ChangedFilesAreNamedAndNothingIsSent) {
  FileDiff big{"too_large", "v1", {}};
  auto prepared = review::prepare(
      {
          {"a.rs", "v1", 10, false, "fits"},
          {"c.rs", "v1", 10, false, "fits"},
          {"c.rs", "v1", 99, false, "not in the diff"},
          {"c.rs", "v1", 12, false, "fits"},
          {"d.rs", "v0", 10, false, "old version"},
          {"e.rs", "v1", 10, false, "too large"},
          {"a.rs", "v1", 12, true, "12 is no removed line"},
      },
      diffs({{"a.rs", lines_diff()}, {"c.rs", lines_diff()}, {"d.rs", lines_diff()}, {"e.rs", big}}));
  // A changed file is a normal result, not an error: the expected holds a value, and the variant
  // inside it tells Changed from Message.
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(std::holds_alternative<review::Changed>(*prepared));
  EXPECT_EQ(std::get<review::Changed>(*prepared).paths, (std::vector<std::string>{"a.rs", "c.rs", "d.rs", "e.rs"}));
}

TEST(ReviewPrepare, Refusals) {
  const auto all = diffs({{"a.rs", lines_diff()}});
  EXPECT_EQ(review::prepare({}, all).error(), "There are no comments to send.");
  // Too many is refused before any text is read.
  std::vector<Comment> many(51, Comment{"a.rs", "v1", 10, false, ""});
  // 51 is one past the limit. With their empty texts these comments would otherwise get the error
  // tested next.
  EXPECT_EQ(review::prepare(many, all).error(), "Send at most 50 comments at once.");
  // Blanks, tabs and newlines clean down to nothing and count as empty. The good first comment
  // doesn't save the batch.
  EXPECT_EQ(review::prepare({{"a.rs", "v1", 10, false, "ok"}, {"a.rs", "v1", 10, false, " \t\n"}}, all).error(),
            "A comment is empty. Write something or take it off.");
  EXPECT_EQ(review::prepare({{"gone.rs", "v1", 10, false, "ok"}}, all).error(),
            "That file isn't in the task's snapshot.");
}

TEST(ReviewCleaned, Text) {
  EXPECT_EQ(review::cleaned("  fix\tthis\n\nplease  ").value(), "fix this please");
  // The Unicode line and paragraph separators and a lone carriage return count as white space, so
  // a comment can't break out of its one line.
  EXPECT_EQ(review::cleaned("a\u2028b\u2029c\rd").value(), "a b c d");
  // Control characters vanish without leaving a space. Of the escape sequence only the ESC byte
  // goes; its printable rest, "[2J", stays.
  EXPECT_EQ(review::cleaned("x\x1b[2Jy\x7f\u0085z\x01").value(), "x[2Jyz");
  EXPECT_EQ(review::cleaned(std::string(500, 'e')).value(), std::string(500, 'e'));
  EXPECT_EQ(review::cleaned(std::string(501, 'e')).error(), "A comment is too long. Keep each under 500 characters.");
  // The limit counts characters, not bytes: 500 of these take 1000 bytes in UTF-8 and still pass.
  std::string accents;
  for (int i = 0; i < 500; ++i) accents += "é";
  EXPECT_TRUE(review::cleaned(accents));
}

TEST(ReviewLine, PathsLoseBackticksAndControls) {
  Comment c{"a`b\x1b\n.rs", "v1", 3, false, "t"};
  // The backtick becomes a single quote, ESC is dropped and the newline turns into a space, giving
  // "a'b .rs". With nullopt there is no old text to quote.
  EXPECT_EQ(review::line(c, std::nullopt, "t"), "- `a'b .rs:3` \u2014 t");
  std::string long_line(100, 'q');
  // Quotes are cut after 80 characters, and the ellipsis comes on top of those 80.
  EXPECT_EQ(review::quoted(long_line), std::string(80, 'q') + "\u2026");
}

}  // namespace
