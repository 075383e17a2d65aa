// Watching the cloud machine from the app model: when the poll's step reads
// the status (2 s apart while the person looks or the cloud is busy, else
// 30 s, never more often than the poll), what a read tells once (ended
// transfers, bring-back requests from a phone), and offering the machine to
// the Mac's paired phones, each once.
#include "vornkit/cloud/cloud_watch.h"
#include "vornkit/cloud/cloud_words.h"

#include "cloud_model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::CloudStatus;
using VornKit::CloudWatch;

// Throws instead of handing back an empty optional, so a mistyped fixture ends the test with an
// error and can't pass for the "no status" row.
CloudStatus decodedStatus(const Json& status) {
  auto decoded = VornShared::decode<CloudStatus>(status);
  if (!decoded) throw std::runtime_error("the test's status doesn't decode");
  return *decoded;
}

// Each row asks one question: with a last read at `start`, is another read due `after` seconds
// later? Rows come in pairs around a limit, such as 29.9 s against 30 s when idle, or the same
// status with running and ended work at 2 s.
TEST(CloudWatchTest, ReadsTwoSecondsApartWhileLookingOrBusyElseThirty) {
  struct Case {
    const char* name;
    std::optional<Json> status;
    bool looking;
    double after;
    bool due;
  };
  // These two differ only in `state`. A sign-in object in the status doesn't by itself make the
  // cloud busy: `waiting_for_user` does, `done` doesn't.
  Json sign{{"job", "j1"}, {"kind", "claude"}, {"state", "waiting_for_user"}};
  Json signedIn{{"job", "j1"}, {"kind", "claude"}, {"state", "done"}};
  const std::vector<Case> cases{
      {"idle, 29 s", cloudStatus("asleep"), false, 29.9, false},
      {"idle, 30 s", cloudStatus("asleep"), false, 30, true},
      {"no status is not busy", std::nullopt, false, 29, false},
      {"looking, 2 s", cloudStatus("asleep"), true, 2, true},
      {"looking, 1.9 s", cloudStatus("asleep"), true, 1.9, false},
      {"setting up", cloudStatus("setting_up", false), false, 2, true},
      {"waking", cloudStatus("waking"), false, 2, true},
      {"deleting", cloudStatus("deleting"), false, 2, true},
      {"not paired", cloudStatus("not_paired", false), false, 2, true},
      {"unreachable is not busy", cloudStatus("unreachable", false), false, 2, false},
      {"a transfer going", cloudStatus("ready", true, {{"transfers", {cloudTransfer("t1", "uploading")}}}), false, 2,
       true},
      {"only finished transfers", cloudStatus("ready", true, {{"transfers", {cloudTransfer("t1", "done")}}}), false, 2,
       false},
      {"a sign-in under way", cloudStatus("ready", true, {{"sign_in", sign}}), false, 2, true},
      {"a finished sign-in", cloudStatus("ready", true, {{"sign_in", signedIn}}), false, 2, false},
  };
  VornShared::Date start{std::chrono::seconds(1'763'300'000)};
  // The watch is built anew for each row, with `start` as the time of its last read, so no row
  // inherits the wait of the one before.
  for (const auto& c : cases) {
    std::optional<CloudStatus> status;
    if (c.status) status = decodedStatus(*c.status);
    CloudWatch watch{start};
    // A duration in `double` seconds doesn't convert implicitly to one with integer ticks, hence
    // the cast. The fractions let a row sit just under a limit, as 1.9 s does.
    auto now = start + std::chrono::duration_cast<VornShared::Date::duration>(std::chrono::duration<double>(c.after));
    EXPECT_EQ(watch.due(now, status, c.looking), c.due) << c.name;
  }
  // A watch built without a time has no earlier read to wait for. It is due even with no status
  // and nobody looking, where the watch in the table's `nullopt` row still waits at 29 s.
  EXPECT_TRUE(CloudWatch{}.due(start, std::nullopt, false)) << "the first read is due at once";
}

// The idle status is in place before a test's first poll. Tests that need a busy or changed cloud
// replace it with `readAs`.
class CloudWatchModelTest : public ::testing::Test, public CloudModelWorld {
 protected:
  CloudWatchModelTest() { status(cloudStatus("asleep")); }
};

// Time alone reads nothing. The polls at 0 s and 30 s read, the one at 29 s doesn't, and 120 s
// without a poll leave the count at 2.
TEST_F(CloudWatchModelTest, ThePollReadsAtOnceThenEveryThirtySecondsWhenIdle) {
  poll();
  EXPECT_EQ(reads(), 1u) << "the first poll reads";
  ASSERT_TRUE(cloud().cloud.get());
  EXPECT_EQ(cloud().cloud.get()->machine, CloudStatus::Machine::asleep);
  EXPECT_EQ(service.calls("cloud.status").back()["looking"], false);
  clock->advance(29);
  poll();
  EXPECT_EQ(reads(), 1u);
  clock->advance(1);
  poll();
  EXPECT_EQ(reads(), 2u);
  clock->advance(120);
  EXPECT_EQ(reads(), 2u) << "reads come only with the polls";
}

// By the clock: reads at 0 s, again at 0 s because looking began, none at 1 s, a third at 2 s.
// Looking stops there, so the poll at 4 s reads nothing and the next read comes at 32 s, thirty
// seconds after the third.
TEST_F(CloudWatchModelTest, LookingReadsAtTheNextPollAndEveryTwoSecondsUntilItStops) {
  poll();
  // No time passes between the two polls, so beginning to look must override the two-second gap as
  // well as the idle one.
  cloud().lookAtCloud(true);
  poll();
  EXPECT_EQ(reads(), 2u) << "looking reads at once";
  EXPECT_EQ(service.calls("cloud.status").back()["looking"], true);
  clock->advance(1);
  poll();
  EXPECT_EQ(reads(), 2u);
  clock->advance(1);
  poll();
  EXPECT_EQ(reads(), 3u);
  cloud().lookAtCloud(false);
  clock->advance(2);
  poll();
  EXPECT_EQ(reads(), 3u) << "idle again: thirty seconds";
  clock->advance(28);
  poll();
  EXPECT_EQ(reads(), 4u);
}

// A failure must leave the held status alone but still move the time of the last read. Otherwise a
// poll at 59 s would read again, and an unreachable service would be asked at every poll.
TEST_F(CloudWatchModelTest, AFailedReadKeepsTheStatusSaysNothingAndCountsForTheCadence) {
  poll();
  auto held = cloud().cloud.get();
  service.refuse("cloud.status", "unreachable", "Vorn's service can't be reached.");
  clock->advance(30);
  poll();
  EXPECT_EQ(reads(), 2u);
  EXPECT_EQ(cloud().cloud.get(), held);
  EXPECT_TRUE(announced.empty());
  EXPECT_FALSE(model->inboxModel().notice.get());
  clock->advance(29);
  poll();
  EXPECT_EQ(reads(), 2u) << "the failed read began the wait";
}

// `old` is done at the first read, `t1` goes from uploading to failed, and `new` first appears
// already done. Only `t1` was held as going before its end, so only `t1` is announced.
TEST_F(CloudWatchModelTest, AnEndIsToldOnceAndOnlyWhenItWasSeenGoing) {
  readAs(cloudStatus("ready", true, {{"transfers", {cloudTransfer("old", "done"), cloudTransfer("t1", "uploading")}}}));
  EXPECT_TRUE(announced.empty()) << "an end already there at the first read is passed over";
  EXPECT_TRUE(cloud().cloudTold.get().contains("old"));

  readAs(cloudStatus(
      "ready", true,
      {{"transfers", {cloudTransfer("old", "done"), cloudTransfer("t1", "failed"), cloudTransfer("new", "done")}}}));
  ASSERT_EQ(announced.size(), 1u) << "only t1 was seen going";
  // Index 1 is `t1`: the transfers keep the order of the service's list.
  EXPECT_EQ(announced[0], VornKit::CloudWords::transfer(cloud().cloud.get()->transfers[1]));

  read();
  EXPECT_EQ(announced.size(), 1u) << "a third read tells nothing";
  // The set holds ended transfers that were passed over as well as the announced one. That is what
  // keeps `old` and `new` quiet on later reads.
  EXPECT_EQ(cloud().cloudTold.get(), (std::set<std::string>{"old", "t1", "new"}));
}

// Unlike ended transfers, requests that are already there at the first read are announced. The
// request id is what marks one as told, and a device name, when given, changes the sentence.
TEST_F(CloudWatchModelTest, EachBringBackRequestIsToldOnceFromTheFirstRead) {
  Json asked = Json::array({{{"request_id", "r1"}, {"project", "site"}},
                            {{"request_id", "r2"}, {"project", "shop"}, {"device_name", "Ana's iPhone"}}});
  readAs(cloudStatus("ready", true, {{"bring_back_asked", asked}}));
  EXPECT_EQ(announced, (std::vector<std::string>{"Bringing site back to this Mac.",
                                                 "Bringing shop back, as asked on Ana's iPhone."}));
  read();
  EXPECT_EQ(announced.size(), 2u);
}

TEST_F(CloudWatchModelTest, AnEqualStatusLeavesTheFieldUntold) {
  read();
  int told = 0;
  // Observing starts after the first read, so the counter sees the second one alone. Zero also
  // shows that `observe` makes no call of its own on subscribing.
  auto watch = cloud().cloud.observe([&](const auto&) { ++told; });
  read();
  EXPECT_EQ(told, 0);
}

// Two paired phones and a service that accepts registrations. An offer takes two steps,
// registering the phone with `cloud.add_phone` and then offering it the room that comes back, and
// either step can fail.
class CloudOfferTest : public ::testing::Test, public CloudModelWorld {
 protected:
  CloudOfferTest() {
    room->paired = {FakePhoneRoom::phone("p1"), FakePhoneRoom::phone("p2")};
    cloud().cloudPhones.set([this] { return std::shared_ptr<VornShared::CloudPhoneRoom>(room); });
    service.answer("cloud.add_phone", hostOffer(std::string(32, 'r')));
  }
  std::optional<Json> saved(const char* key) const { return defaults().object(key); }

  // The initializer runs before the constructor's body, so `room` already exists when the body
  // fills in its phones.
  std::shared_ptr<FakePhoneRoom> room = std::make_shared<FakePhoneRoom>();
};

// The first read registers both phones, but the offer to p1 fails and only p2 is saved. The second
// read takes up p1 alone, making three registrations, and the third finds nobody left.
TEST_F(CloudOfferTest, EachPhoneIsOfferedTheMachineOnceAndAFailedOneIsTriedAgain) {
  room->failing = {"p1"};
  readAs(cloudStatus("asleep"));
  EXPECT_EQ(room->offered, (std::vector<std::pair<std::string, std::string>>{{"p2", std::string(32, 'r')}}));
  EXPECT_EQ(saved("vorn.cloudOfferedPhones"), Json::array({"p2"}));
  EXPECT_EQ(saved("vorn.cloudRoom"), std::string(32, 'r'));
  auto sent = service.calls("cloud.add_phone");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["device_name"], "Phone p1");
  EXPECT_EQ(sent[0]["hpke_key"], "hpke-p1");
  EXPECT_EQ(sent[0]["push_token"], nullptr);

  room->failing.clear();
  read();
  EXPECT_EQ(room->offered.size(), 2u);
  EXPECT_EQ(room->offered.back().first, "p1");
  // p1 stands first although it was offered last, so the saved list doesn't follow the order of
  // the offers.
  EXPECT_EQ(saved("vorn.cloudOfferedPhones"), Json::array({"p1", "p2"}));
  read();
  EXPECT_EQ(service.calls("cloud.add_phone").size(), 3u) << "no phone is offered twice";
}

// Registration comes first, so a refusal there means that the room offers nothing and no phone is
// recorded as offered.
TEST_F(CloudOfferTest, AFailedRegistrationLeavesThePhoneOut) {
  service.refuse("cloud.add_phone", "not_paired", "This Mac isn't paired with Di duver yet.");
  readAs(cloudStatus("ready"));
  EXPECT_TRUE(room->offered.empty());
  EXPECT_FALSE(saved("vorn.cloudOfferedPhones"));
  EXPECT_TRUE(announced.empty()) << "offers fail silently";
}

// `asked` stays at 0, so the status is judged before the phone room is approached at all. Being
// ready isn't enough without the pairing.
TEST_F(CloudOfferTest, AMachineNotPairedOrNotUsableIsNeverOffered) {
  for (const auto& status : {cloudStatus("ready", false), cloudStatus("over_hours"), cloudStatus("setting_up")}) {
    readAs(status);
    EXPECT_EQ(room->asked, 0) << status;
  }
  EXPECT_TRUE(service.calls("cloud.add_phone").empty());
}

// The source may return a null room. The status is one that does lead to offers in the other
// tests, so the null room is the only thing holding them back.
TEST_F(CloudOfferTest, WithoutAPhoneRoomNothingIsOffered) {
  cloud().cloudPhones.set([] { return std::shared_ptr<VornShared::CloudPhoneRoom>(); });
  readAs(cloudStatus("ready"));
  EXPECT_TRUE(service.calls("cloud.add_phone").empty());
}

TEST_F(CloudOfferTest, ForgettingTellsThePhonesThenDropsBothKeys) {
  readAs(cloudStatus("ready"));
  ASSERT_TRUE(saved("vorn.cloudRoom"));
  // The id passed here differs from the saved room of 32 r's, which shows that the phones are told
  // the argument and not the stored value.
  cloud().forgetCloud(room, "room-9", defaults());
  main.drain();
  EXPECT_EQ(room->gone, std::vector<std::string>{"room-9"});
  EXPECT_FALSE(saved("vorn.cloudOfferedPhones"));
  EXPECT_FALSE(saved("vorn.cloudRoom"));
}

}  // namespace
}  // namespace VornKitTest
