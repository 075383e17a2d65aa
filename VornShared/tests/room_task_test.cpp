/*
 * Follows finished tasks from a recap to the offer on a phone, and the phone's undo, retry or diff
 * request back to the core. The `recording` object plays the core: it supplies the facts and diffs
 * and counts the calls, so a test can show that something ran once or not at all. The fixture
 * keeps one inbox and one rising send number per phone, and answer() and diff() send a request and
 * wait for its reply.
 */
#include "vornshared/room/mac_room.h"

#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"
#include "room_inbox.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using R = RelayStatus::Outcome::Result;

// One character more than an offer shows: "src/" is 4, then 113, then "/x.c" is 4.
std::string longPath() { return "src/" + std::string(113, 'a') + "/x.c"; }  // 121 characters

// 45 changes, five more than an offer lists. The first has the long path and the rest run from
// src/f1.c to src/f44.c, so f40 to f44 fall past the cut.
TaskFacts facts() {
  TaskFacts made;
  for (int i = 0; i < 45; ++i) {
    auto path = i == 0 ? longPath() : "src/f" + std::to_string(i) + ".c";
    made.changes.push_back({path, TaskOffer::Change::How::edited});
    made.byTask.push_back(path);
  }
  return made;
}

class RoomTaskTest : public StartedRoomTest {
 protected:
  // The facts go in before the base class sets up, so the room can't ask for them too early.
  // Pairing comes after, since it needs the room.
  void SetUp() override {
    recording.facts = facts();
    StartedRoomTest::SetUp();
    phone = pair(*room);
  }

  template <class Body>
  std::optional<Body> next(ScriptedPhone& from, const std::function<bool(const Body&)>& fits = {}) {
    // The inbox is made on first use and kept, so all reads from one phone go through the same
    // one.
    auto& made = inboxes[&from];
    if (!made) made = std::make_unique<PhoneInbox>(from);
    return made->template take<Body>(fits);
  }
  // Sends a pick of option 1 and waits for a status that carries an outcome, passing over those
  // without. The number comes from the counter diff() shares, starting at 1, so a phone's messages
  // keep rising whichever helper sends them. Gives nullopt when no such status comes.
  std::optional<RelayStatus::Outcome> answer(const std::string& id, ScriptedPhone& from) {
    auto seq = ++seqs[&from];
    EXPECT_TRUE(from.send(seq, from.answer(id, PhonePick::option(1), seq)));
    auto status = next<RelayStatus>(from, [](const RelayStatus& s) { return !s.outcomes.empty(); });
    return status ? std::optional(status->outcomes[0]) : std::nullopt;
  }
  std::optional<TaskDiff> diff(const std::string& task, const std::string& path) {
    auto seq = ++seqs[phone.get()];
    EXPECT_TRUE(phone->send(seq, DiffRequest{task, path, phone->deviceId()}));
    // Matched by path alone, so a refusal must repeat the path as it was asked.
    return next<TaskDiff>(*phone, [&](const TaskDiff& d) { return d.path == path; });
  }

  std::unique_ptr<ScriptedPhone> phone;
  std::map<ScriptedPhone*, std::uint64_t> seqs;
  std::map<ScriptedPhone*, std::unique_ptr<PhoneInbox>> inboxes;
};

}  // namespace

TEST_F(RoomTaskTest, ATaskOfferListsFortyChangesAndShowsLongPathsByTheirEnd) {
  room->offer(std::vector<TaskRecap>{finished("t1")});
  auto offer = next<TaskOffer>(*phone);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->project, "shop");
  EXPECT_EQ(offer->changes.size(), 40u);
  EXPECT_EQ(offer->more, 5);
  // The mark counts as a character: 121 less the first 2 is 119, and the mark makes 120. The end
  // is kept because it holds the file name.
  EXPECT_EQ(offer->changes[0].path, "…" + longPath().substr(2));
  EXPECT_EQ(offer->changes[1].path, "src/f1.c");
  EXPECT_EQ(offer->diffs, true);
  EXPECT_FALSE(offer->failed);
  EXPECT_FALSE(offer->retry);
  EXPECT_FALSE(offer->noUndo);
  ASSERT_TRUE(offer->undo);
  // The id carries a digest of the facts, so an answer to an older offer can be told from one that
  // fits the present changes.
  EXPECT_EQ(offer->undo->questionId, "undo-t1-" + facts().digest());
  EXPECT_EQ(offer->undo->expiresAt, now.load() + MacRoom::undoWindow);
  EXPECT_EQ(offer->at, now.load());

  // Only a shown path gets its diff, and the core is asked by the real one.
  recording.diff = {"", "", TaskDiff::State::lines, 1, 0, false, false, {}, std::nullopt};
  struct Case {
    std::string path;
    std::optional<std::string> refused;
  };
  // f44 is a real change but lies past the forty shown. The full long path is real too, yet the
  // phone was only shown its shortened form, so that form alone is answered.
  for (const auto& c : std::vector<Case>{
           {"src/f44.c", "That file isn't one of the task's changes. Nothing was sent."},
           {longPath(), "That file isn't one of the task's changes. Nothing was sent."},
           {"…" + longPath().substr(2), std::nullopt},
       }) {
    auto got = diff("t1", c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->path, c.path);
    EXPECT_EQ(got->taskId, "t1");
    EXPECT_EQ(got->state, c.refused ? TaskDiff::State::refused : TaskDiff::State::lines) << c.path;
    EXPECT_EQ(got->said, c.refused) << c.path;
  }
  // The two refusals never reached the core, and the one call that did used the full path, not the
  // shortened one.
  EXPECT_EQ(recording.count("diff"), 1u);
  EXPECT_EQ(recording.count("diff t1 " + longPath()), 1u);

  // The same recap again costs nothing; a later offer keeps its first time.
  auto asked = recording.count("facts");
  room->offer(std::vector<TaskRecap>{finished("t1")});
  EXPECT_EQ(recording.count("facts"), asked);
  // Moves the clock, so an offer that took a new time would differ from the first by 50.
  now += 50;
  auto changed = finished("t1");
  changed.line = "Fixed the cart, and the tests";
  room->offer(std::vector<TaskRecap>{changed});
  auto again = next<TaskOffer>(*phone, [&](const TaskOffer& o) { return o.line == changed.line; });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->line, changed.line);
  EXPECT_EQ(again->at, offer->at);
}

TEST_F(RoomTaskTest, AnUndoRunsOnceAndStaysShown) {
  auto other = pair(*room, "Second");
  room->offer(std::vector<TaskRecap>{finished("t1")});
  auto offer = next<TaskOffer>(*phone);
  // The second phone's offer is read as well, so both have been shown the undo before either
  // answers.
  ASSERT_TRUE(offer && offer->undo && next<TaskOffer>(*other));
  EXPECT_EQ(answer(offer->undo->questionId, *phone),
            (RelayStatus::Outcome{offer->undo->questionId, R::sent, "Undone: w1's changes"}));
  auto undone = next<TaskOffer>(*phone, [](const TaskOffer& o) { return o.undone.has_value(); });
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->undone, recording.undone);
  EXPECT_FALSE(undone->undo);
  EXPECT_FALSE(undone->noUndo);
  EXPECT_FALSE(undone->diffs);
  // The same question from the other phone gets an answer, but the core isn't asked again.
  EXPECT_EQ(answer(offer->undo->questionId, *other),
            (RelayStatus::Outcome{offer->undo->questionId, R::answered,
                                  "That task was already undone. Nothing more was done."}));
  EXPECT_EQ(recording.count("undo"), 1u);
  // The undone offer stays on the phone, but its diffs are no longer served.
  auto gone = diff("t1", "src/f1.c");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->said, "That task isn't listed any more. Nothing was sent.");
}

TEST_F(RoomTaskTest, AnUndoOfChangedFactsIsStaleAndTheOfferRebuilt) {
  room->offer(std::vector<TaskRecap>{finished("t1")});
  auto offer = next<TaskOffer>(*phone);
  ASSERT_TRUE(offer && offer->undo);
  // Changes the facts after the offer went out, so the digest in its question id no longer fits.
  recording.facts->byOthers = {"src/f1.c"};
  EXPECT_EQ(answer(offer->undo->questionId, *phone),
            (RelayStatus::Outcome{offer->undo->questionId, R::stale,
                                  "That task's changes aren't what this iPhone showed. Nothing was undone."}));
  EXPECT_EQ(recording.count("undo"), 0u);
  auto rebuilt = next<TaskOffer>(*phone, [](const TaskOffer& o) { return !o.undo; });
  ASSERT_TRUE(rebuilt);
  EXPECT_FALSE(rebuilt->undo);
  // The rebuilt offer gives a reason in place of the undo, since another's work now touches one of
  // the files.
  EXPECT_EQ(rebuilt->noUndo, TaskOffer::NoUndo::onMac);
}

TEST_F(RoomTaskTest, ARetryTakesTheTaskOffTheList) {
  room->offer(std::vector<Entry>{}, {}, false);
  // Takes off the status caused by the empty offer, so the ones read later belong to the task.
  ASSERT_TRUE(next<RelayStatus>(*phone));
  room->offer(std::vector<TaskRecap>{finished("t1", true)});
  auto offer = next<TaskOffer>(*phone);
  ASSERT_TRUE(offer && offer->retry);
  EXPECT_EQ(offer->failed, true);
  EXPECT_EQ(offer->retry->questionId, "retry-t1");
  auto listed = next<RelayStatus>(*phone, [](const RelayStatus& s) { return s.tasks && !s.tasks->empty(); });
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->tasks, (std::vector<std::string>{"t1"}));

  EXPECT_EQ(answer("retry-t1", *phone), (RelayStatus::Outcome{"retry-t1", R::sent, "Started again: w1's task"}));
  // Waits for a list that is there and empty; a status without any list would not show that the
  // task was taken off.
  auto after = next<RelayStatus>(*phone, [](const RelayStatus& s) { return s.tasks && s.tasks->empty(); });
  ASSERT_TRUE(after);
  EXPECT_EQ(after->tasks, std::vector<std::string>{});
  auto gone = diff("t1", "src/f1.c");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->said, "That task isn't listed any more. Nothing was sent.");
  EXPECT_EQ(recording.count("retry"), 1u);
}

TEST_F(RoomTaskTest, TheLastTenFinishedTasksAreKept) {
  room->offer(std::vector<Entry>{}, {}, false);
  ASSERT_TRUE(next<RelayStatus>(*phone));
  std::vector<TaskRecap> recaps;
  // Twelve finished tasks, t10 to t21, two more than are kept.
  for (int i = 10; i < 22; ++i) recaps.push_back(finished("t" + std::to_string(i)));
  auto working = finished("t99");
  // Last in the list but not finished, so it must not push a finished task out.
  working.state = TaskRecap::State::working;
  recaps.push_back(working);
  room->offer(recaps);
  // Facts are fetched only for the ten that stay: t10 and t11 are dropped before the core is
  // asked.
  EXPECT_EQ(recording.count("facts"), 10u);
  auto status = next<RelayStatus>(*phone, [](const RelayStatus& s) { return s.tasks && s.tasks->size() == 10u; });
  ASSERT_TRUE(status);
  EXPECT_EQ(status->tasks->front(), "t12");
  EXPECT_EQ(status->tasks->back(), "t21");

  // The same list again builds nothing.
  room->offer(recaps);
  EXPECT_EQ(recording.count("facts"), 10u);
}
