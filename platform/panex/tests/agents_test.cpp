/*
 * Checks how an agent's kind and status follow from the detected program and from what sources
 * report about it. The tests store input in a Track with report, release or new_foreground, then
 * call settle to work out the kind, status and numbers that follow. The counter belongs to the
 * caller and is passed to settle, so several tracks can share one.
 */
#include "agents.h"

#include <gtest/gtest.h>

namespace panex::agents {
namespace {

TEST(PanexAgents, DetectedKindIsUnknownUntilReported) {
  Track track;
  uint64_t counter = 0;
  track.detected = "claude";
  Settled settled = settle(track, counter);
  EXPECT_TRUE(settled.kind_changed);
  EXPECT_EQ(track.kind, "claude");
  EXPECT_EQ(track.status, "unknown");
}

// A number must exceed the last one accepted from its source: after 100, both 100 and 99 are
// refused and 101 passes. Releases follow the same rule.
TEST(PanexAgents, SequenceNumbersMustGrowPerSource) {
  Track track;
  EXPECT_TRUE(report(track, "custom:vorn", "vibe", "idle", 100, 1));
  EXPECT_FALSE(report(track, "custom:vorn", "vibe", "working", 100, 2)) << "an equal seq is stale";
  EXPECT_FALSE(report(track, "custom:vorn", "vibe", "working", 99, 3));
  EXPECT_TRUE(report(track, "fixture", "vibe", "blocked", 5, 4)) << "another source counts on its own";
  EXPECT_FALSE(release(track, "custom:vorn", "vibe", 100));
  EXPECT_TRUE(report(track, "custom:vorn", "vibe", "working", 101, 5));
  EXPECT_EQ(track.reports.at("custom:vorn").state, "working");
}

TEST(PanexAgents, TheLatestReportSpeaksAndReleaseWithdrawsIt) {
  Track track;
  uint64_t counter = 0;
  track.detected = "claude";
  report(track, "a", "vibe", "working", 1, 1);
  // Both reports carry seq 1. That number counts within a source, so it can't rank a against b.
  report(track, "b", "vibe", "blocked", 1, 2);
  settle(track, counter);
  EXPECT_EQ(track.kind, "vibe");
  EXPECT_EQ(track.status, "blocked");
  // Returns true though the report stays: 2 is newer than b's 1, but the agent named is another.
  EXPECT_TRUE(release(track, "b", "other", 2));
  EXPECT_TRUE(track.reports.count("b")) << "a release names the agent it withdraws";
  release(track, "b", "vibe", 3);
  release(track, "a", "vibe", 2);
  settle(track, counter);
  EXPECT_EQ(track.kind, "claude") << "back to the kind of the foreground program";
  EXPECT_EQ(track.status, "unknown");
}

// Going straight from working to idle completes a turn and is listed as done; passing through
// blocked does not. A reported "done" counts as a completion by itself.
TEST(PanexAgents, IdleAfterWorkingIsACompletedTurn) {
  struct Case {
    std::vector<const char*> states;
    const char* listed;
    uint64_t completions;
  } cases[] = {
      {{"idle"}, "idle", 0},
      {{"working", "idle"}, "done", 1},
      {{"working", "idle", "idle"}, "done", 1},
      {{"working", "idle", "working", "idle"}, "done", 2},
      {{"working", "blocked", "idle"}, "idle", 0},
      {{"done"}, "done", 1},
  };
  for (const auto& c : cases) {
    Track track;
    uint64_t counter = 0, seq = 0, completions = 0, last_completion = 0;
    for (const char* state : c.states) {
      ++seq;
      report(track, "s", "claude", state, seq, seq);
      settle(track, counter);
      // completion_seq changes once per completed turn, so counting its changes counts turns. A
      // repeated idle leaves it alone.
      if (track.completion_seq != last_completion) ++completions, last_completion = track.completion_seq;
    }
    EXPECT_EQ(track.status, c.listed) << c.states.size();
    EXPECT_EQ(completions, c.completions) << c.states.size();
  }
}

// The shared counter gives 1 to a, 2 to b and 3 to a's idle, which also becomes its completion_seq
// because a turn ended. The fourth report repeats idle, so no number is used.
TEST(PanexAgents, EveryChangeGetsAServerWideNumber) {
  Track a, b;
  uint64_t counter = 0;
  report(a, "s", "claude", "working", 1, 1);
  settle(a, counter);
  report(b, "s", "codex", "working", 1, 2);
  settle(b, counter);
  report(a, "s", "claude", "idle", 2, 3);
  settle(a, counter);
  EXPECT_EQ(b.state_change_seq, 2u);
  EXPECT_EQ(a.state_change_seq, 3u);
  EXPECT_EQ(a.completion_seq, 3u);
  report(a, "s", "claude", "idle", 3, 4);
  EXPECT_FALSE(settle(a, counter).status_changed);
  EXPECT_EQ(a.state_change_seq, 3u);
}

// The source had reached 50, yet 1 is accepted afterwards, so the numbering is cleared along with
// the reports. Nothing was detected, so no kind is left either.
TEST(PanexAgents, ANewForegroundProgramForgetsTheReports) {
  Track track;
  uint64_t counter = 0;
  report(track, "fixture", "claude", "idle", 50, 1);
  settle(track, counter);
  new_foreground(track, 1234);
  Settled settled = settle(track, counter);
  EXPECT_FALSE(track.kind.has_value());
  EXPECT_TRUE(settled.status_changed);
  EXPECT_TRUE(report(track, "fixture", "claude", "idle", 1, 2)) << "the next program counts afresh";
}

}  // namespace
}  // namespace panex::agents
