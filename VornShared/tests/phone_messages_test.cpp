#include "phone_fixture.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

class PhoneMessagesTest : public PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    phone = paired();
    room->stop();
    auto state = saved();
    seq = state->seq + 100;
    mac = std::make_unique<StandInMac>(relay, *state, state->devices.at(0));
  }

  // Sends the bodies, then a marker question, and waits until the marker is taken.
  void take(const std::vector<RelayMessage::Body>& bodies) {
    // Each message needs a higher number than the one before, so `seq` is raised before every
    // send. The marker takes the last number, which also makes its id unique across calls.
    for (const auto& body : bodies) mac->send(++seq, body);
    std::string marker = "marker-" + std::to_string(++seq);
    mac->send(seq, question(marker));
    ASSERT_TRUE(eventually([&] { return phone->questions().contains(marker); }));
  }
  // The question ids held, markers left out.
  std::set<std::string> held() {
    std::set<std::string> ids;
    for (const auto& [id, offer] : phone->questions())
      if (!id.starts_with("marker-")) ids.insert(id);
    return ids;
  }

  std::unique_ptr<PhoneSession> phone;
  std::unique_ptr<StandInMac> mac;
  std::uint64_t seq = 0;
};

TaskOffer recap(std::string task, std::optional<std::string> undo, std::optional<std::string> retry = std::nullopt) {
  TaskOffer offer;
  offer.taskId = std::move(task);
  if (undo) offer.undo = question(*undo);
  if (retry) offer.retry = question(*retry);
  return offer;
}

TaskDiff diffOf(std::string task, std::string path) {
  TaskDiff diff;
  diff.taskId = std::move(task);
  diff.path = std::move(path);
  return diff;
}

// For `tasks` an absent list and an empty one differ: absent leaves the recaps alone, empty drops
// them all.
RelayStatus statusWith(std::optional<std::vector<std::string>> tasks,
                       std::optional<std::vector<QuestionOffer>> stops = std::nullopt,
                       std::vector<RelayStatus::Outcome> outcomes = {}) {
  RelayStatus status;
  status.tasks = std::move(tasks);
  status.stops = std::move(stops);
  status.outcomes = std::move(outcomes);
  return status;
}

TEST_F(PhoneMessagesTest, RecapsBringTheirQuestionsAndTakeThemAlongWhenGone) {
  take({question("plain"), recap("t1", "undo-1", "retry-1"), recap("t2", "undo-2"), diffOf("t1", "a.c"),
        diffOf("t2", "b.c")});
  // The undo and retry questions of a recap are held beside the plain ones, so they have to be
  // removed when their recap goes.
  EXPECT_EQ(held(), (std::set<std::string>{"plain", "undo-1", "retry-1", "undo-2"}));

  // A recap that drops its undo takes it away; one with the same undo only replaces it.
  take({recap("t1", std::nullopt, "retry-1"), recap("t2", "undo-2")});
  EXPECT_EQ(held(), (std::set<std::string>{"plain", "retry-1", "undo-2"}));

  // A status without tasks prunes nothing; one that lists only t2 drops t1 with its diffs.
  take({statusWith(std::nullopt)});
  EXPECT_EQ(phone->recaps().size(), 2u);
  take({statusWith(std::vector<std::string>{"t2"})});
  EXPECT_EQ(held(), (std::set<std::string>{"plain", "undo-2"}));
  EXPECT_FALSE(phone->recaps().contains("t1"));
  // Diffs go with their recap: `a.c` belonged to `t1` and is gone, `b.c` of `t2` stays.
  EXPECT_EQ(phone->diffs().size(), 1u);
  EXPECT_TRUE(phone->diffs().contains(TaskDiff::key("t2", "b.c")));

  // An empty list drops every recap; the plain question stays.
  take({statusWith(std::vector<std::string>{})});
  EXPECT_EQ(held(), (std::set<std::string>{"plain"}));
  EXPECT_TRUE(phone->recaps().empty());
  EXPECT_TRUE(phone->diffs().empty());
}

TEST_F(PhoneMessagesTest, StopsAreOnePerAgentAndGoWithTheStatusThatLeavesThemOut) {
  take({statusWith(std::nullopt, std::vector<QuestionOffer>{question("stop-a", "Ada"), question("stop-b", "Ada"),
                                                            question("stop-c", "Cy")})});
  auto stops = phone->stops();
  ASSERT_EQ(stops.size(), 2u);
  // Ada has two stops, and the first one listed is kept. Both are still held as questions.
  EXPECT_EQ(stops.at("Ada").questionId, "stop-a");
  EXPECT_EQ(held(), (std::set<std::string>{"stop-a", "stop-b", "stop-c"}));

  take({statusWith(std::nullopt, std::vector<QuestionOffer>{question("stop-c", "Cy")})});
  EXPECT_EQ(phone->stops().size(), 1u);
  // `stop-a` goes because it was Ada's entry in stops(). `stop-b` never was, so leaving Ada out
  // doesn't withdraw it.
  EXPECT_EQ(held(), (std::set<std::string>{"stop-b", "stop-c"}));

  // Unlike with tasks, a status without a list of stops clears them all.
  take({statusWith(std::nullopt)});
  EXPECT_TRUE(phone->stops().empty());
  EXPECT_EQ(held(), (std::set<std::string>{"stop-b"}));
}

TEST_F(PhoneMessagesTest, EveryStatusAddsItsOutcomes) {
  RelayStatus::Outcome sent{"q1", RelayStatus::Outcome::Result::sent, "Sent: Yes"};
  take({statusWith(std::nullopt, std::nullopt, {sent}), statusWith(std::nullopt, std::nullopt, {sent})});
  // Equal outcomes are not merged: the same one sent in two statuses is held twice.
  EXPECT_EQ(phone->outcomes(), (std::vector<RelayStatus::Outcome>{sent, sent}));
  EXPECT_TRUE(phone->status());
}

TEST_F(PhoneMessagesTest, AHostOfferThatDoesntOpenIsIgnoredAndARemovedHostIsNoted) {
  // The sealed part is left empty, so it can't be opened. The HostRemoved that follows is still
  // handled, so a bad offer doesn't stop the loop.
  HostOffer offer;
  offer.host = {"cloud", "Di duver", RelayRandom::hex(16), "key", relay};
  take({offer, HostRemoved{"room-gone"}});
  EXPECT_TRUE(phone->hostPairings().empty());
  EXPECT_EQ(phone->removedHosts(), (std::set<std::string>{"room-gone"}));
}

}  // namespace
