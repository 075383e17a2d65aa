/*
 * Checks how agent entries and talk requests become offers, which picks fit them, and when a
 * running room sends them. The first tests call the static functions of MacRoom on hand-made
 * values and need no relay. The later ones hand the room a full list of entries again and again
 * and look at three things: what a phone received, the saved sequence number, and the pushes the
 * relay recorded. Time moves only when a test changes now, so the limits can be checked to the
 * second.
 */
#include "vornshared/room/mac_room.h"

#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"
#include "room_inbox.h"
#include "support/pick_check_cases.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

using O = QuestionOffer::Option;

TEST(MacRoomCheck, PicksAgainstOffers) {
  // Both functions see the same pair, but check takes the pick first and needsSignature takes the
  // offer first.
  for (const auto& c : pickCheckCases()) {
    EXPECT_EQ(MacRoom::check(c.pick, c.offer), c.expected) << c.name;
    EXPECT_EQ(MacRoom::needsSignature(c.offer, c.pick), c.signature) << c.name;
  }
}

TEST(MacRoomOffers, ChoicesOfADialog) {
  struct Case {
    std::string name;
    bool several;
    Choice choice;
    O::Kind kind;
    std::optional<O::Takes> takes;
  };
  // Where several answers are allowed, a tick box gives tick or text only if the choice is neither
  // lasting nor chat: the first row has a box and still takes nothing. Where one answer is
  // allowed, typed takes text without a box, and the plain choice is the one the phone may answer.
  const std::vector<Case> cases = {
      {"several, lasting", true, choice(1, "a", ChoiceKind::answer, false, true, false), O::Kind::onMac, std::nullopt},
      {"several, no tick box", true, choice(1, "a"), O::Kind::onMac, std::nullopt},
      {"several, tick", true, choice(1, "a", ChoiceKind::answer, false, false, false), O::Kind::onMac, O::Takes::tick},
      {"several, typed", true, choice(1, "a", ChoiceKind::typed, false, false, true), O::Kind::onMac, O::Takes::text},
      {"several, chat", true, choice(1, "a", ChoiceKind::chat, false, false, true), O::Kind::onMac, std::nullopt},
      {"lasting", false, choice(1, "a", ChoiceKind::answer, false, true), O::Kind::onMac, std::nullopt},
      {"typed", false, choice(1, "a", ChoiceKind::typed), O::Kind::onMac, O::Takes::text},
      {"chat", false, choice(1, "a", ChoiceKind::chat), O::Kind::onMac, std::nullopt},
      {"declines", false, choice(1, "a", ChoiceKind::answer, true), O::Kind::decline, std::nullopt},
      {"answer", false, choice(1, "a"), O::Kind::answer, std::nullopt},
  };
  for (const auto& c : cases) {
    // The extra choice Yes keeps something for the phone to pick in each offer. An offer with
    // nothing to pick comes back with no choices at all, and then choices[0] could not be read.
    auto entry = asking("w1", "q1", {c.choice, choice(9, "Yes")});
    if (c.several) entry.question->ask = Ask{{{"One", false}}, 0, true, {}};
    if (c.several) entry.question->choices[1].ticked = false;  // keeps one choice on the phone
    auto offer = MacRoom::offer(entry, *entry.question, 100);
    ASSERT_EQ(offer.choices.size(), 2u) << c.name;
    EXPECT_EQ(offer.choices[0].kind, c.kind) << c.name;
    EXPECT_EQ(offer.choices[0].takes, c.takes) << c.name;
  }
}

TEST(MacRoomOffers, ADialogAsBuilt) {
  auto entry = asking("w1", "q1");
  entry.lastSaid = "I changed two files.";
  entry.title = "Fix the cart";
  auto offer = MacRoom::offer(entry, *entry.question, 100);
  EXPECT_EQ(offer.questionId, "q1");
  EXPECT_EQ(offer.agent, (QuestionOffer::Agent{"yours:%3", "w1", "claude", "shop", std::nullopt}));
  EXPECT_EQ(offer.prompt, "Run the tests?");
  EXPECT_EQ(offer.lastSaid, "I changed two files.");
  EXPECT_EQ(offer.phone, QuestionOffer::Phone::faceId);
  EXPECT_TRUE(offer.sideEffects);
  EXPECT_EQ(offer.askedAt, 100);
  // The offer stands for an hour: 100 + 3600.
  EXPECT_EQ(offer.expiresAt, 3700);
  EXPECT_FALSE(offer.steps);

  // Nothing the phone can pick, or a reading the service isn't sure of: Mac only.
  auto onMac =
      asking("w1", "q2", {choice(1, "Always", ChoiceKind::answer, false, true), choice(2, "Chat", ChoiceKind::chat)});
  auto macOnly = MacRoom::offer(onMac, *onMac.question, 100);
  EXPECT_TRUE(macOnly.choices.empty());
  EXPECT_EQ(macOnly.phone, QuestionOffer::Phone::macOnly);
  auto unsure = asking("w1", "q3");
  unsure.question->confidence = Confidence::unsure;
  EXPECT_EQ(MacRoom::offer(unsure, *unsure.question, 100).phone, QuestionOffer::Phone::macOnly);
  auto quiet = asking("w1", "q4");
  // Side effects are what call for Face ID: without them the same dialog comes out as ok.
  quiet.question->sideEffects = false;
  EXPECT_EQ(MacRoom::offer(quiet, *quiet.question, 100).phone, QuestionOffer::Phone::ok);

  // A form of several topics carries its steps.
  auto form = asking("w1", "q5");
  form.question->ask = Ask{{{"Scope", true}, {"Tests", false}}, 1, false, {}};
  auto stepped = MacRoom::offer(form, *form.question, 100);
  ASSERT_TRUE(stepped.steps);
  EXPECT_EQ(stepped.steps->topics, (std::vector<std::string>{"Scope", "Tests"}));
  EXPECT_EQ(stepped.steps->at, 1);
  EXPECT_FALSE(stepped.steps->review);

  // What reaches the entry later refreshes the offer; the rest stays.
  auto later = entry;
  later.question->explain = Explanation{};
  later.question->prompt = "Something else";
  // Given an earlier offer, this overload starts from it and not from the entry. The new
  // explanation comes in, while the prompt keeps the words the offer was made with. Called again
  // with the same entry it has nothing to add and returns none.
  auto refreshed = MacRoom::offer(offer, later);
  ASSERT_TRUE(refreshed);
  EXPECT_TRUE(refreshed->explain);
  EXPECT_EQ(refreshed->prompt, "Run the tests?");
  EXPECT_EQ(refreshed->agent.title, "Fix the cart");
  EXPECT_FALSE(MacRoom::offer(*refreshed, later));
}

TEST(MacRoomOffers, ATalkRequestAsBuilt) {
  TalkMessage message;
  message.id = 42;
  message.from = {"w1", "shop"};
  message.to = {"w2", std::nullopt};
  message.text = "Can you check the cart?";
  message.claimedApproval = true;
  auto offer = MacRoom::offer(message, 10);
  EXPECT_EQ(offer.questionId, "talk-42");
  // The agent of the offer is the sender, w1; the receiver w2 shows up in the prompt.
  EXPECT_EQ(offer.agent, (QuestionOffer::Agent{"talk:w1", "w1", "request", "shop", std::nullopt}));
  EXPECT_EQ(offer.prompt, "w1 asks w2");
  EXPECT_EQ(offer.detail, "Can you check the cart?");
  EXPECT_EQ(offer.warning, TalkMessage::claimWarning());
  ASSERT_EQ(offer.choices.size(), 2u);
  EXPECT_EQ(offer.choices[0].kind, O::Kind::send);
  EXPECT_EQ(offer.choices[1].kind, O::Kind::decline);
  EXPECT_EQ(offer.phone, QuestionOffer::Phone::faceId);
  EXPECT_TRUE(offer.sideEffects);
  message.answerOnly = true;
  // A request that only wants an answer counts as having no side effects, so it drops from Face ID
  // to ok.
  EXPECT_EQ(MacRoom::offer(message, 10).phone, QuestionOffer::Phone::ok);
  EXPECT_FALSE(MacRoom::offer(message, 10).sideEffects);
}

TEST(MacRoomOffers, AgentLinesAndStops) {
  auto one = agent("w1", AgentState::done);
  one.changed = 1;
  auto many = agent("w2", AgentState::done);
  many.changed = 3;
  auto titled = agent("w3", AgentState::done);
  titled.title = "Fix the cart";
  auto bare = agent("w4", AgentState::done);
  auto working = agent("w5", AgentState::working);
  working.activity = "Reading";
  auto lines =
      MacRoom::agentLines({one, many, titled, bare, working, agent("w6", AgentState::idle), asking("w7", "q")});
  // Seven entries give five lines: the idle w6 and the asking w7 get none. Lines keep the order of
  // the entries, which is why they can be read by index here.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].line, "Done · 1 file changed");
  EXPECT_EQ(lines[1].line, "Done · 3 files changed");
  EXPECT_EQ(lines[2].line, "Done · Fix the cart");
  EXPECT_EQ(lines[3].line, "Done");
  EXPECT_EQ(lines[4].line, "Working");
  EXPECT_EQ(lines[4].activity, "Reading");
  EXPECT_FALSE(lines[0].activity);

  struct Case {
    std::string kind;
    AgentState state;
    bool needsYou;
    bool stops;
  };
  // The kind matters as much as the state. Needing the person rules out a working opencode but not
  // the idle claude, and the codex and grok rows are refused although they need nobody.
  for (const auto& c : std::vector<Case>{{"claude", AgentState::working, false, true},
                                         {"claude", AgentState::idle, true, true},
                                         {"codex", AgentState::idle, false, false},
                                         {"opencode", AgentState::working, false, true},
                                         {"opencode", AgentState::working, true, false},
                                         {"grok", AgentState::working, false, false}}) {
    auto entry = agent("w", c.state, c.kind);
    entry.needsYou = c.needsYou;
    EXPECT_EQ(MacRoom::mayStop(entry), c.stops) << c.kind;
  }
}

namespace {

class RoomOfferTest : public RecordingRoomTest {
 protected:
  // Read from the saved state. With one phone paired, a message sent to it raises the number by
  // one, so two equal readings mean that nothing went out in between.
  std::uint64_t seq() { return saved()->seq; }
  Json pushes() const { return control("GET", "/control/pushes")["pushes"]; }
};

}  // namespace

TEST_F(RoomOfferTest, QuestionsReachEveryPhoneThenTheStatus) {
  auto room = started();
  auto first = pair(*room, "First");
  auto second = pair(*room, "Second");
  room->offer(std::vector<Entry>{asking("w1", "q1"), agent("w2", AgentState::working)}, {}, false);
  for (auto* phone : {first.get(), second.get()}) {
    // One inbox serves both looks at a phone: a status that arrives before the question is kept
    // and still found by the second take.
    PhoneInbox inbox(*phone);
    auto question = inbox.take<QuestionOffer>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->questionId, "q1");
    auto status = inbox.take<RelayStatus>();
    ASSERT_TRUE(status);
    const auto& said = *status;
    // One agent asks and one works, which makes the two ones.
    EXPECT_EQ(said.counts, (RelayStatus::Counts{1, 1, 0}));
    EXPECT_EQ(said.pending, (std::vector<RelayStatus::Pending>{{"q1", "w1"}}));
    ASSERT_TRUE(said.stops && said.stops->size() == 2u);  // both claude agents may be stopped
    EXPECT_EQ((*said.stops)[0].agent.name, "w1");
    EXPECT_TRUE((*said.stops)[0].questionId.starts_with("stop-"));
    // The five characters of the prefix and sixteen more.
    EXPECT_EQ((*said.stops)[0].questionId.size(), 21u);
    EXPECT_EQ(said.pushes, true);
  }
}

TEST_F(RoomOfferTest, ActivityAloneIsSentAtMostEveryTwentySeconds) {
  auto room = started();
  auto phone = pair(*room, "Away", false);  // a phone that shows up makes the room catch it up
  auto working = agent("w1", AgentState::working, "grok");
  working.activity = "Reading";
  room->offer(std::vector<Entry>{working}, {}, false);
  auto before = seq();
  working.activity = "Editing";
  room->offer(std::vector<Entry>{working}, {}, false);
  EXPECT_EQ(seq(), before);
  room->offer(std::vector<Entry>{working}, {}, false);  // nothing changed at all
  EXPECT_EQ(seq(), before);
  // At 19 seconds after the last send Editing is still held back; the twentieth second lets it
  // out, as one message although it was offered several times.
  now += 19;
  room->offer(std::vector<Entry>{working}, {}, false);
  EXPECT_EQ(seq(), before);
  now += 1;
  room->offer(std::vector<Entry>{working}, {}, false);
  EXPECT_EQ(seq(), before + 1);
  // Anything else goes out at once.
  working.title = "Fix the cart";
  // No time has passed since that send, so the title shows that the limit is for activity alone.
  room->offer(std::vector<Entry>{working}, {}, false);
  EXPECT_EQ(seq(), before + 2);
}

TEST_F(RoomOfferTest, PushesHeldAreReleasedOnce) {
  auto room = started();
  auto phone = pair(*room, "Away", false);  // queued messages carry their push
  // The last argument holds back the push, not the offer: the phone's message is queued now, and
  // the relay records no push for it.
  room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, true);
  EXPECT_EQ(pushes().size(), 0u);
  auto before = seq();
  room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
  EXPECT_EQ(seq(), before + 1);  // the held offer once more, now with its push
  ASSERT_EQ(pushes().size(), 1u);
  room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
  EXPECT_EQ(pushes().size(), 1u);
  // A new question brings its push at once.
  room->offer(std::vector<Entry>{asking("w1", "q1"), asking("w3", "q2")}, {}, false);
  // The push for q1 is already spent, so the second one belongs to q2 alone.
  EXPECT_EQ(pushes().size(), 2u);
}

TEST_F(RoomOfferTest, AnOfferExpiresAndIsMadeAgain) {
  auto room = started();
  auto phone = pair(*room);
  auto start = now.load();
  room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
  // The offer is over at the very second it expires, not one later. The call that finds this
  // doesn't offer the question anew; that takes another call, made here a second on so that the
  // new asking time differs from the old one.
  now = start + MacRoom::answerWindow;
  room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);  // this call only drops it
  now = start + MacRoom::answerWindow + 1;
  auto before = seq();
  room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
  EXPECT_GT(seq(), before);
  // The first offer has the same question id and may still be waiting for the phone, so the new
  // one is told apart by its asking time.
  auto again = PhoneInbox(*phone).take<QuestionOffer>(
      [&](const QuestionOffer& o) { return o.askedAt == start + MacRoom::answerWindow + 1; });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->questionId, "q1");
}
