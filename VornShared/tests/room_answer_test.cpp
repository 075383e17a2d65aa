/*
 * Runs a Mac room against scripted phones and checks what becomes of each answer they send. A test
 * offers questions, stops or talk requests, the phone replies over the relay, the room checks the
 * reply and may call the recording core, and an outcome travels back to the phone. Tests compare
 * that outcome with the calls the core wrote down, which shows both what the person is told and
 * what was really done. An offer has to come before its answer, and message numbers are counted
 * per phone.
 */
#include "vornshared/room/mac_room.h"

#include "base/json/read.h"
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"
#include "room_inbox.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using R = RelayStatus::Outcome::Result;

// The base class starts the room with the recording core in place; the phone can be paired only
// after that.
class RoomAnswerTest : public StartedRoomTest {
 protected:
  void SetUp() override {
    StartedRoomTest::SetUp();
    phone = pair(*room);
  }

  // Keyed by the phone's address and kept for later calls, so a phone has to outlive the use of
  // its inbox.
  PhoneInbox& inbox(ScriptedPhone& of) {
    auto& made = inboxes[&of];
    if (!made) made = std::make_unique<PhoneInbox>(of);
    return *made;
  }
  std::optional<RelayStatus::Outcome> outcome(ScriptedPhone& of) { return inbox(of).outcome(); }
  // Each call takes a fresh number, starting at 1, and uses it both for the message and for making
  // the answer. Calling this twice therefore repeats an answer in a new message; a true replay has
  // to be sent by hand with an old number.
  std::optional<RelayStatus::Outcome> answer(const std::string& id, const PhonePick& pick, bool sign = true,
                                             ScriptedPhone* from = nullptr) {
    from = from ? from : phone.get();
    auto seq = ++seqs[from];
    EXPECT_TRUE(from->send(seq, from->answer(id, pick, seq, sign)));
    return outcome(*from);
  }
  // Offers the inbox and reads what it sent the phone.
  RelayStatus offer(const std::vector<Entry>& entries, const std::vector<TalkMessage>& requests = {}) {
    // Waits for the status this offer causes, so a test that goes on to answer knows the phone has
    // been told. A missing status fails the test but still returns an empty one.
    room->offer(entries, requests, false);
    auto status = inbox(*phone).take<RelayStatus>();
    EXPECT_TRUE(status);
    return status.value_or(RelayStatus{});
  }

  // Members are destroyed in reverse order, so the inboxes go before the phone they were built on.
  std::unique_ptr<ScriptedPhone> phone;
  std::map<ScriptedPhone*, std::uint64_t> seqs;
  std::map<ScriptedPhone*, std::unique_ptr<PhoneInbox>> inboxes;
};

RelayStatus::Outcome said(std::string id, R result, std::string label) {
  return {std::move(id), result, std::move(label)};
}

}  // namespace

TEST_F(RoomAnswerTest, AnAnswerIsSignedCheckedAndCarriedOutOnce) {
  offer({asking("w1", "q1")});
  EXPECT_EQ(answer("q1", PhonePick::option(1), false),
            said("q1", R::refused, "That answer wasn't confirmed with Face ID. Nothing was sent."));
  EXPECT_TRUE(recording.taken().empty());

  // The unsigned try left no stored outcome behind, so the same pick, now signed, is carried out.
  EXPECT_EQ(answer("q1", PhonePick::option(1)), said("q1", R::sent, "Sent: Yes"));
  // The same answer again, as after a lost reply: its first outcome, nothing carried out twice.
  EXPECT_EQ(answer("q1", PhonePick::option(1)), said("q1", R::sent, "Sent: Yes"));
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));

  // A decline needs no Face ID; another answer to a question no longer waiting
  // goes to the core, whose refusal the phone gets.
  recording.refusals["answer"] = {"answered", "w1's question was already answered. Nothing more was sent."};
  // Option 2 is marked as declining by the entry helper, which is why it passes unsigned. It
  // differs from the stored pick, so the core is asked again and the count rises to 2.
  EXPECT_EQ(answer("q1", PhonePick::option(2), false),
            said("q1", R::answered, "w1's question was already answered. Nothing more was sent."));
  EXPECT_EQ(recording.count("answer"), 2u);

  // A message replayed with its number is turned away.
  auto replayed = phone->answer("q1", PhonePick::option(1), seqs[phone.get()]);
  // Number 4 was booked by the decline, even though the core refused it. The number is checked
  // before stored outcomes: option 1 has "Sent: Yes" on record, yet the replay doesn't get it.
  ASSERT_TRUE(phone->send(seqs[phone.get()], replayed));
  EXPECT_EQ(outcome(*phone), said("q1", R::refused, "That answer was already received. Nothing more was sent."));
  EXPECT_EQ(recording.count("answer"), 2u);

  auto log = room->log();
  // Refusals, the repeat and the replay are logged as well, one entry per message; index 1 is the
  // answer that was carried out.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1].device, "Test iPhone");
  EXPECT_EQ(log[1].agent, "w1");
  EXPECT_EQ(log[1].outcome, said("q1", R::sent, "Sent: Yes"));
  // Log times come from the clock the test sets, not from the system.
  EXPECT_EQ(log[1].at, now.load());
}

// A refused message books no number: neither an unsigned answer nor a diff
// request (which carries no signature) with a high one locks the phone out.
TEST_F(RoomAnswerTest, OnlyAnAnswerThatPassedEveryCheckBooksItsNumber) {
  offer({asking("w1", "q1")});
  // Sent by hand, so the phone's own counter stays at 0 and the next ordinary answer goes out as
  // number 1. Had the high number been booked, that answer would be turned away as already
  // received.
  const std::uint64_t high = 1'000'000;
  ASSERT_TRUE(phone->send(high, phone->answer("q1", PhonePick::option(1), high, false)));
  EXPECT_EQ(outcome(*phone), said("q1", R::refused, "That answer wasn't confirmed with Face ID. Nothing was sent."));
  ASSERT_TRUE(phone->send(high + 1, DiffRequest{"t9", "src/a.c", phone->deviceId()}));
  auto refused = inbox(*phone).take<TaskDiff>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->state, TaskDiff::State::refused);

  EXPECT_EQ(answer("q1", PhonePick::option(1)), said("q1", R::sent, "Sent: Yes"));
  // The diff request left no call here, so its refusal came from the room and not from the core.
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));
  // The carried-out answer's number is booked: sent again, it is turned away.
  const auto seq = seqs[phone.get()];
  ASSERT_TRUE(phone->send(seq, phone->answer("q1", PhonePick::option(1), seq)));
  EXPECT_EQ(outcome(*phone), said("q1", R::refused, "That answer was already received. Nothing more was sent."));
}

TEST_F(RoomAnswerTest, BadInputGetsItsOutcomeAndReachesNoCore) {
  offer({asking("w1", "q1")});
  // Wraps an answer under the phone's next number and returns it as JSON, which lets a case add or
  // change keys before the bytes are sent.
  auto message = [&](const PhoneAnswer& answer) {
    return json::parse(RelayMessage{++seqs[phone.get()], RelayClock::now(), answer}.json()).value();
  };
  auto extra = message(phone->answer("q1", PhonePick::option(1), 0));
  extra["colour"] = "red";
  auto other = phone->answer("q1", PhonePick::option(1), 0);
  other.deviceId = "someone-else";
  struct Case {
    std::string name;
    std::string bytes;
    RelayStatus::Outcome outcome;
  };
  // The outcome carries the question's id where the room could read one, even from an incomplete
  // message, and an empty id otherwise or when the sender or kind is wrong. An unknown id that
  // begins with "stop-" gets the wording for a finished turn instead of the one for a question.
  const std::vector<Case> cases = {
      {"not a message", R"({"type":"answer","question_id":"q1"})",
       said("q1", R::refused, "Vorn couldn't read that answer. Nothing was sent.")},
      {"not even JSON", "{{{", said("", R::refused, "Vorn couldn't read that answer. Nothing was sent.")},
      {"a key a phone may not send", extra.dump(),
       said("q1", R::refused, "The phone can't send colour. Nothing was sent.")},
      {"another device's answer", message(other).dump(),
       said("", R::refused, "Only an answer can come from the phone.")},
      {"a question never offered", message(phone->answer("q9", PhonePick::option(1), 0)).dump(),
       said("q9", R::stale, "That question isn't waiting any more. Nothing was sent.")},
      {"a stop never offered", message(phone->answer("stop-00", PhonePick::option(1), 0)).dump(),
       said("stop-00", R::stale, "That agent's turn is over. Nothing was stopped.")},
      {"a kind a phone may not send", json::parse(RelayMessage{++seqs[phone.get()], 0, Here{}}.json())->dump(),
       said("", R::refused, "Only an answer can come from the phone.")},
  };
  for (const auto& c : cases) {
    // Goes out as raw bytes, since several of these cases can't be expressed as a valid message.
    ASSERT_TRUE(phone->sendRaw(c.bytes));
    EXPECT_EQ(outcome(*phone), c.outcome) << c.name;
  }
  EXPECT_TRUE(recording.taken().empty());
  // The offer still stands.
  EXPECT_EQ(answer("q1", PhonePick::option(1)), said("q1", R::sent, "Sent: Yes"));
}

TEST_F(RoomAnswerTest, AnExpiredOfferIsTooOld) {
  offer({asking("w1", "q1")});
  // Moves the clock by exactly the window: an offer of that age already counts as too old.
  now += MacRoom::answerWindow;
  EXPECT_EQ(answer("q1", PhonePick::option(1)),
            said("q1", R::stale, "That question is too old to answer from the phone. Nothing was sent."));
  EXPECT_TRUE(recording.taken().empty());
}

TEST_F(RoomAnswerTest, AStopIsCarriedOutOnceAcrossPhones) {
  auto other = pair(*room, "Second");
  // Turns the asking entry into a busy agent. With no question and a working state, the room
  // offers a stop for it.
  Entry working = asking("w1", "q1");
  working.question.reset();
  working.needsYou = false;
  working.reported = AgentState::working;
  auto status = offer({working});
  ASSERT_TRUE(status.stops && status.stops->size() == 1u);
  // The room makes up the stop's id, so it has to be read from the status.
  auto id = (*status.stops)[0].questionId;
  EXPECT_EQ(answer(id, PhonePick::option(1), false),
            said(id, R::refused, "That answer wasn't confirmed with Face ID. Nothing was sent."));
  EXPECT_EQ(answer(id, PhonePick::option(1)), said(id, R::sent, "Stopped: w1"));
  // The other phone counts its own numbers and has no stored outcome, so it is told the agent was
  // already stopped instead of "Sent", and the core isn't called again.
  EXPECT_EQ(answer(id, PhonePick::option(1), true, other.get()),
            said(id, R::answered, "w1 was already stopped from an iPhone. Nothing more was sent."));
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"stop w1"}));
}

TEST_F(RoomAnswerTest, AFailedStopMayBeTriedAgain) {
  Entry working = asking("w1", "q1");
  working.question.reset();
  working.needsYou = false;
  working.reported = AgentState::working;
  auto id = (*offer({working}).stops)[0].questionId;
  // An unreachable core is a passing state, so this refusal isn't stored: the same answer reaches
  // the core three times, and the third succeeds once the refusal is lifted.
  recording.refusals["stop"] = {"unreachable", "Vorn isn't running."};
  EXPECT_EQ(answer(id, PhonePick::option(1)), said(id, R::refused, "Vorn isn't running."));
  EXPECT_EQ(answer(id, PhonePick::option(1)), said(id, R::refused, "Vorn isn't running."));
  recording.refusals.clear();
  EXPECT_EQ(answer(id, PhonePick::option(1)), said(id, R::sent, "Stopped: w1"));
  EXPECT_EQ(recording.count("stop"), 3u);
}

TEST_F(RoomAnswerTest, ATalkRequestIsDecidedWithTheDevice) {
  TalkMessage message;
  message.id = 7;
  message.from = {"w1", std::nullopt};
  message.to = {"w2", std::nullopt};
  message.reason = "approval";
  offer({}, {message});
  // The id is "talk-" and the message's id. Option 1 sends the request and needs signing; option 2
  // declines and doesn't.
  EXPECT_EQ(answer("talk-7", PhonePick::option(1)), said("talk-7", R::sent, "Sent: w1's request to w2"));
  EXPECT_EQ(answer("talk-7", PhonePick::option(2), false), said("talk-7", R::sent, "Declined: w1's request to w2"));
  // The device's name goes along with the decision. The second, different pick reached the core
  // too: the room leaves it to the core to object.
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"decide 7 send Test iPhone", "decide 7 decline Test iPhone"}));
}

TEST_F(RoomAnswerTest, CoreRefusalsBecomeOutcomesByTheirCode) {
  struct Case {
    std::string question;
    std::string code;
    R result;
  };
  // Two codes, answered and talk_refused, map to the same result, and not_waiting comes out as a
  // plain refusal. The core's text is passed on unchanged in each case.
  const std::vector<Case> cases = {{"q1", "stale", R::stale},
                                   {"q2", "answered", R::answered},
                                   {"q3", "talk_refused", R::answered},
                                   {"q4", "not_waiting", R::refused}};
  std::vector<Entry> entries;
  for (const auto& c : cases) entries.push_back(asking("w-" + c.question, c.question));
  offer(entries);
  for (const auto& c : cases) {
    // Replaces the previous refusal, so after the loop the core would answer not_waiting. The
    // stale result for q1 below can then only come from the stored outcome.
    recording.refusals["answer"] = {c.code, "The core says no."};
    EXPECT_EQ(answer(c.question, PhonePick::option(1)), said(c.question, c.result, "The core says no.")) << c.code;
  }
  // Stored, unlike a refusal for a core out of reach: the same answer calls nothing again.
  EXPECT_EQ(answer("q1", PhonePick::option(1)), said("q1", R::stale, "The core says no."));
  EXPECT_EQ(recording.count("answer"), 4u);
}

TEST_F(RoomAnswerTest, TicksToggleOnlyWhereTheMacDiffersThenSubmit) {
  auto entry = asking("w1", "q1");
  entry.question->ask = Ask{{{"Pick", false}}, 0, true, {}};
  entry.question->choices = {choice(1, "A"), choice(2, "B"), choice(3, "C")};
  // Gives each choice a tick state, here off, where the helper leaves it unset.
  for (auto& c : entry.question->choices) c.ticked = false;
  offer({entry});
  // The Mac has 2 ticked although the phone was shown nothing ticked. The room asks the Mac first
  // and works from its reply: 2 is switched off, then 3 and 1 are switched on in the order picked,
  // and only then is the answer submitted.
  recording.ticks = {{1, false}, {2, true}, {3, false}};
  EXPECT_EQ(answer("q1", PhonePick::several({3, 1})), said("q1", R::sent, "Sent: C, A"));
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"ticks w1 q1", "toggle w1 q1 2", "toggle w1 q1 3",
                                                         "toggle w1 q1 1", "submit w1 q1"}));

  // A tick that doesn't take is tried twice, then the answer is refused.
  recording.calls.clear();
  // The pick differs from the stored one, so it is carried out anew. Each toggle reports that 2 is
  // still off, and after the second the room gives up without submitting.
  recording.ticks = {};
  recording.ticksStick = false;
  EXPECT_EQ(answer("q1", PhonePick::several({2})),
            said("q1", R::refused, "Vorn couldn't tick that answer on your Mac. Nothing was submitted."));
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"ticks w1 q1", "toggle w1 q1 2", "toggle w1 q1 2"}));
}
