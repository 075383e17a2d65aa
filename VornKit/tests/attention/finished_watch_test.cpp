/*
 * Checks how a FinishedWatch turns one inbox list after another into notices of newly finished
 * agents, and how such a notice is worded and when it is spoken. The watch remembers who was
 * finished and unread at the last look, so a test makes a first look to teach it before it expects
 * a notice. Task recaps passed with the list can supply the number of changed files. The tests of
 * the notice itself are tables without state.
 */
#include "vornkit/attention/finished_watch.h"

#include <gtest/gtest.h>

namespace {

using VornKit::FinishedNotice;
using VornKit::FinishedWatch;
using VornKit::QuietHours;
using VornKit::SoundMode;
using VornKit::SoundSilence;
using VornShared::AgentState;
using VornShared::Entry;
using VornShared::TaskRecap;

// To count as finished, an entry must be both reported as done and unread. Title and project stay
// unset, so the notice falls back to the target as its name.
Entry finished(const std::string& target, std::int64_t changed = 0, bool unread = true) {
  Entry entry;
  entry.paneId = target;
  entry.target = target;
  entry.reported = AgentState::done;
  entry.unread = unread;
  entry.changed = changed;
  return entry;
}

TaskRecap task(const std::string& agent, TaskRecap::State state, std::int64_t changed) {
  TaskRecap recap;
  recap.taskId = "t-" + agent;
  recap.agent = agent;
  recap.state = state;
  recap.changed = changed;
  return recap;
}

TEST(FinishedWatchTest, TheFirstLookOnlyLearns) {
  FinishedWatch watch;
  EXPECT_TRUE(watch.notices({finished("a"), finished("b")}, {}).empty());
  EXPECT_TRUE(watch.notices({finished("a"), finished("b")}, {}).empty());
  // b is already known, so its count going from 0 to 2 brings no new notice. Agents are told apart
  // by who they are, not by their changes.
  auto third = watch.notices({finished("a"), finished("b", 2), finished("c", 1)}, {});
  EXPECT_EQ(third, (std::vector<FinishedNotice>{{"c", 1}}));
}

TEST(FinishedWatchTest, ReadThenFinishedAgainIsToldAgain) {
  FinishedWatch watch;
  (void)watch.notices({finished("a")}, {});
  EXPECT_TRUE(watch.notices({finished("a", 0, false)}, {}).empty()) << "read: it leaves the set";
  EXPECT_EQ(watch.notices({finished("a")}, {}), (std::vector<FinishedNotice>{{"a", 0}}));
  // Still unread, but no longer done: this too takes the agent out of the set, so its next finish
  // is new.
  auto working = finished("a");
  working.reported = AgentState::working;
  (void)watch.notices({working}, {});
  EXPECT_EQ(watch.notices({finished("a")}, {}), (std::vector<FinishedNotice>{{"a", 0}}))
      << "worked again, then finished";
}

TEST(FinishedWatchTest, ADoneTaskGivesTheCountAndTheStripName) {
  FinishedWatch watch;
  (void)watch.notices({}, {});
  auto named = finished("w1", 9);
  named.title = "Fix the page";
  named.project = "web-site";
  auto other = finished("w2", 4);
  auto third = finished("w3", 5);
  // w1 has 9 in its entry and 3 in its done task, and 3 is used. w2 and w3 keep their own 4 and 5,
  // since their tasks aren't done. The recaps are in another order than the entries: they are
  // matched by agent, and the notices follow the entries.
  auto notices = watch.notices({named, other, third},
                               {task("w2", TaskRecap::State::working, 1), task("w1", TaskRecap::State::done, 3),
                                task("w3", TaskRecap::State::needsYou, 7)});
  EXPECT_EQ(notices, (std::vector<FinishedNotice>{{"web-site", 3}, {"w2", 4}, {"w3", 5}}))
      << "a task still working or waiting doesn't give the count";
}

TEST(FinishedNoticeTest, Texts) {
  struct Row {
    FinishedNotice notice;
    std::optional<std::string> changes, shortChanges;
    std::string line, spoken;
  };
  // A count of 0 or below gives no text about files at all. The spoken form turns dashes and
  // underscores into spaces, "my-app_x" to "my app x", while the written line keeps the name as it
  // is.
  const Row rows[] = {
      {{"web", 0}, std::nullopt, std::nullopt, "web finished", "web finished."},
      {{"web", -2}, std::nullopt, std::nullopt, "web finished", "web finished."},
      {{"my-app_x", 1},
       "1 file changed",
       "1 file",
       "my-app_x finished \u00b7 1 file changed",
       "my app x finished, 1 file changed."},
      {{"web", 3},
       "3 files changed",
       "3 files",
       "web finished \u00b7 3 files changed",
       "web finished, 3 files changed."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.notice.changes(), row.changes) << row.line;
    EXPECT_EQ(row.notice.shortChanges(), row.shortChanges) << row.line;
    EXPECT_EQ(row.notice.line(), row.line);
    EXPECT_EQ(row.notice.spoken(), row.spoken);
  }
}

TEST(FinishedNoticeTest, WhenItIsSpoken) {
  // Default values silence nothing, so a row that names one field tests that field alone.
  const SoundSilence open{};
  struct Row {
    bool asked;
    SoundMode mode;
    SoundSilence silence;
    bool listening;
    bool speaks;
  };
  // From the third row on, each row differs from the first in one thing, and that alone must stop
  // the speech. Quiet hours that let approvals through still silence this notice, since finishing
  // isn't an approval.
  const Row rows[] = {
      {true, SoundMode::all, open, false, true},
      {true, SoundMode::needsYou, open, false, true},
      {false, SoundMode::all, open, false, false},
      {true, SoundMode::off, open, false, false},
      {true, SoundMode::all, open, true, false},
      {true, SoundMode::all, {.focus = true}, false, false},
      {true, SoundMode::all, {.sharing = true}, false, false},
      {true, SoundMode::all, {.interfaceSoundsOff = true}, false, false},
      {true, SoundMode::all, {.quiet = QuietHours::Now::approvalsOnly}, false, false},
      {true, SoundMode::all, {.quiet = QuietHours::Now::nothing}, false, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    EXPECT_EQ(FinishedNotice::speaks(r.asked, r.mode, r.silence, r.listening), r.speaks) << "row " << i;
  }
}

}  // namespace
