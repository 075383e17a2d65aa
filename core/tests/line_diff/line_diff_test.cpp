/*
 * Checks that two texts split into lines become a list of edits, each with its start in the old
 * lines, its start in the new lines and its length, and that such edits are grouped into hunks
 * with context. A manual clock makes the time limit exact.
 */
#include "line_diff/line_diff.h"

#include <gtest/gtest.h>

namespace {
using line_diff::Edit;
using line_diff::Op;

TEST(LineDiff, FindsTheShortestEditsAndGroupsHunks) {
  clocks::Manual clock;
  std::string old = "a\nb\nc\nd\n";
  std::string now = "a\nx\nc\nd\ne";
  auto edits = line_diff::diff(line_diff::lines(old), line_diff::lines(now), clock, std::chrono::seconds(2));
  EXPECT_EQ(edits, (std::vector<line_diff::Edit>{{Op::same, 0, 0, 1},
                                                 {Op::removed, 1, 1, 1},
                                                 {Op::added, 2, 1, 1},
                                                 {Op::same, 2, 2, 2},
                                                 {Op::added, 4, 4, 1}}));
}

TEST(LineDiff, PastTheTimeLimitTheRestIsCoarse) {
  clocks::Manual clock;
  auto old = line_diff::lines("keep\na\nb\nc\n");
  auto now = line_diff::lines("keep\nc\nb\na\n");
  // The limit is used up at once. The shared first line is still matched, and the other three
  // become one removal and one addition.
  auto edits = line_diff::diff(old, now, clock, std::chrono::seconds(0));
  EXPECT_EQ(edits, (std::vector<line_diff::Edit>{{Op::same, 0, 0, 1}, {Op::removed, 1, 1, 3}, {Op::added, 4, 1, 3}}));
}

TEST(LineDiff, HunksKeepContextAndSplitLongRuns) {
  std::vector<Edit> edits = {
      {Op::same, 0, 0, 5}, {Op::removed, 5, 5, 1}, {Op::same, 6, 5, 7}, {Op::added, 13, 12, 1}, {Op::same, 13, 13, 2}};
  auto hunks = line_diff::hunks(edits, 3);
  ASSERT_EQ(hunks.size(), 2u);
  EXPECT_EQ(hunks[0], (line_diff::Hunk{{Op::same, 2, 2, 3}, {Op::removed, 5, 5, 1}, {Op::same, 6, 5, 3}}));
  EXPECT_EQ(hunks[1], (line_diff::Hunk{{Op::same, 10, 9, 3}, {Op::added, 13, 12, 1}, {Op::same, 13, 13, 2}}));
  EXPECT_TRUE(line_diff::hunks({{Op::same, 0, 0, 4}}, 3).empty());
}

}  // namespace
