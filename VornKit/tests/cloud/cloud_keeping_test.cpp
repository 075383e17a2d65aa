// Agents that keep going on the cloud machine: marks matched to the inbox's
// entries, who would leave, marking and unmarking under one key per agent,
// "I'm leaving", the goodbye that waits at most the seconds given, bringing
// a moved agent back, and the keeper's notices.
#include "cloud_model_world.h"
#include "vornkit/cloud/cloud_auto_words.h"
#include "vornkit/cloud_kit/fake_cloud.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::CloudDone;
using VornKit::CloudGoodbye;
using VornKit::GoodbyeReason;
using VornShared::EntryMark;

Json marked(const std::string& target, const std::string& markId, const std::string& state,
            const std::string& reported = "idle") {
  Json e = entry(target, reported);
  e["mark"] = {{"mark_id", markId}, {"state", state}};
  return e;
}

class CloudKeepingTest : public ::testing::Test, public CloudModelWorld {
 protected:
  CloudKeepingTest() {
    status(cloudStatus("ready"));
    service.answer("cloud.mark", Json::object());
    service.answer("cloud.leaving", {{"away_id", "a1"}, {"moving", {"m1"}}, {"skipped", Json::array()}});
    service.answer("cloud.goodbye", {{"sent", true}, {"held", {"m1"}}});
    service.answer("cloud.bring_back", {{"transfer_id", "b1"}});
    service.answer("cloud.dismiss_notice", {{"dismissed", true}});
  }
};

TEST_F(CloudKeepingTest, AMarkIsTheEntrysOwnElseTheCloudsOfTheSameTarget) {
  readAs(cloudStatus("ready", true,
                     {{"marks", {cloudMark("c1", "w2", "moving", {{"held", {{"at", 5}}}}), cloudMark("c2", "w3")}}}));
  auto own = decoded(marked("w1", "m1", "sending"));
  auto fromCloud = decoded(entry("w2"));
  auto none = decoded(entry("w9"));
  EXPECT_EQ(cloud().mark(own)->markId, "m1");
  EXPECT_EQ(cloud().mark(fromCloud), (EntryMark{"c1", EntryMark::State::moving, EntryMark::Held{5, std::nullopt}, {}}));
  EXPECT_FALSE(cloud().mark(none));
  EXPECT_TRUE(cloud().keepsGoing(fromCloud));
  EXPECT_FALSE(cloud().keepsGoing(none));

  struct Case {
    const char* state;
    bool away;
  };
  for (auto c :
       {Case{"sending", false}, Case{"ready", false}, Case{"failed", false}, Case{"moving", true}, Case{"moved", true}})
    EXPECT_EQ(cloud().movedAway(decoded(marked("w1", "m1", c.state))), c.away) << c.state;
  EXPECT_FALSE(cloud().movedAway(none));
}

TEST_F(CloudKeepingTest, TheCloudMarkMatchesByIdOrTargetWhicheverComesFirst) {
  readAs(cloudStatus("ready", true, {{"marks", {cloudMark("c1", "w1"), cloudMark("m1", "old")}}}));
  EXPECT_EQ(cloud().cloudMark(decoded(marked("w1", "m1", "ready")))->markId, "c1") << "the earlier one, by target";
  EXPECT_EQ(cloud().cloudMark(decoded(marked("w7", "m1", "ready")))->markId, "m1") << "by id";
  EXPECT_FALSE(cloud().cloudMark(decoded(entry("w7"))));
}

TEST_F(CloudKeepingTest, LeaversAreTheMacsReadyAgentsThatWorkOrWait) {
  readAs(cloudStatus("ready", true, {{"marks", {cloudMark("c1", "w3"), cloudMark("c2", "cloud:9")}}}));
  Json waiting = marked("w2", "m2", "ready");
  waiting["needs_you"] = true;
  list(
      Json::array({marked("w1", "m1", "ready", "working"), waiting, entry("w3", "working"), entry("cloud:9", "working"),
                   marked("w4", "m4", "ready"), marked("w5", "m5", "sending", "working")}));
  std::vector<std::string> targets;
  for (const auto& e : cloud().leavers()) targets.push_back(e.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"w1", "w2", "w3"}));
}

TEST_F(CloudKeepingTest, LeavingIsOfferedWhileAnyMarkIsKnownWhateverItsState) {
  EXPECT_FALSE(cloud().canLeave());
  list(Json::array({entry("w1")}));
  EXPECT_FALSE(cloud().canLeave());
  readAs(cloudStatus("ready", true, {{"marks", {cloudMark("c1", "w3", "failed")}}}));
  EXPECT_TRUE(cloud().canLeave());
  readAs(cloudStatus("ready"));
  list(Json::array({marked("w1", "m1", "failed")}));
  EXPECT_TRUE(cloud().canLeave());
}

TEST_F(CloudKeepingTest, TheCloudCopyIsFoundThroughTheMarkId) {
  readAs(cloudStatus("ready", true, {{"marks", {cloudMark("c1", "w1", "moved")}}}));
  Json copy = entry("cloud:5");
  copy["moved"] = {{"mark_id", "c1"}};
  Json here = entry("w8");
  here["moved"] = {{"mark_id", "c1"}};
  list(Json::array({entry("w1"), here, copy}));
  EXPECT_EQ(cloud().cloudCopy(decoded(entry("w1")))->target, "cloud:5");
  EXPECT_FALSE(cloud().cloudCopy(decoded(entry("w2"))));
}

TEST_F(CloudKeepingTest, MarkingPollsThenTellsByTheShownNameAndASecondTapSendsNothing) {
  Json titled = entry("w1");
  titled["title"] = "Fix the tests";
  cloud().keepGoing(decoded(titled), true);
  cloud().keepGoing(decoded(titled), false);
  main.drain();
  EXPECT_EQ(service.calls("cloud.mark").size(), 1u);
  EXPECT_EQ(service.calls("cloud.mark")[0]["on"], true);
  auto methods = service.methods();
  auto mark = std::find(methods.begin(), methods.end(), "cloud.mark");
  ASSERT_NE(mark, methods.end());
  EXPECT_EQ(*(mark + 1), "cloud.status") << "the runner reads the status";
  EXPECT_EQ(*(mark + 2), "inbox.list") << "then the inbox is polled";
  EXPECT_EQ(announced, std::vector<std::string>{VornKit::CloudAutoWords::marked("Fix the tests")});

  cloud().keepGoing(decoded(entry("w2")), false);
  main.drain();
  EXPECT_EQ(announced.back(), VornKit::CloudAutoWords::unmarked("w2")) << "named by the target without a title";
}

TEST_F(CloudKeepingTest, ARefusedMarkIsToldOnceMoreAndUnmarkingNeverTellsASuccess) {
  service.refuse("cloud.mark", "busy", "Vorn is still starting. Try again in a moment.");
  cloud().keepGoing(decoded(entry("w1")), true);
  main.drain();
  EXPECT_EQ(announced, std::vector<std::string>(2, "Vorn is still starting. Try again in a moment."));
  EXPECT_EQ(model->inboxModel().notice.get(), "Vorn is still starting. Try again in a moment.");

  service.answer("cloud.mark", Json::object());
  announced.clear();
  VornKit::CloudAgentMark mark;
  mark.markId = "c1";
  mark.target = "w1";
  cloud().unmark(mark);
  main.drain();
  EXPECT_EQ(service.calls("cloud.mark").back(), (Json{{"target", "w1"}, {"on", false}, {"lang", "en"}}));
  EXPECT_TRUE(announced.empty());
  EXPECT_FALSE(cloud().cloudSaid.get());
}

TEST_F(CloudKeepingTest, LeavingTellsHowManyMovedAfterAPoll) {
  std::optional<std::int64_t> moved;
  readAs(cloudStatus("ready", true, {{"marks", {cloudMark("c1", "w1")}}}));
  Json titled = entry("w1");
  titled["title"] = "Site";
  cloud().leave(decoded(titled), [&](auto count) { moved = count; });
  main.drain();
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(service.calls("cloud.leaving").back()["mark_id"], "c1");
  EXPECT_EQ(announced, (std::vector<std::string>{VornKit::CloudAutoWords::leavingNow(),
                                                 VornKit::CloudAutoWords::left(1, std::string("Site"))}));

  service.answer("cloud.leaving", {{"moving", Json::array()}});
  cloud().leave(std::nullopt, [&](auto count) { moved = count; });
  main.drain();
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(service.calls("cloud.leaving").back()["mark_id"], nullptr) << "every marked agent";
  EXPECT_EQ(announced.back(), VornKit::CloudAutoWords::left(0, std::nullopt));
}

TEST_F(CloudKeepingTest, LeavingForAnUnmarkedAgentAsksNothingAndShowsNothing) {
  std::optional<std::int64_t> moved = 5;
  cloud().leave(decoded(entry("w1")), [&](auto count) { moved = count; });
  main.drain();
  EXPECT_EQ(moved, std::nullopt);
  EXPECT_TRUE(service.calls("cloud.leaving").empty());
  EXPECT_TRUE(announced.empty());
}

TEST_F(CloudKeepingTest, ASecondLeaveShowsTheBannerAgainButSendsNothing) {
  std::vector<std::optional<std::int64_t>> moved;
  cloud().leave(std::nullopt, [&](auto count) { moved.push_back(count); });
  cloud().leave(std::nullopt, [&](auto count) { moved.push_back(count); });
  EXPECT_EQ(moved, std::vector<std::optional<std::int64_t>>{std::nullopt});
  main.drain();
  EXPECT_EQ(service.calls("cloud.leaving").size(), 1u);
  EXPECT_EQ(std::count(announced.begin(), announced.end(), VornKit::CloudAutoWords::leavingNow()), 2);
}

TEST_F(CloudKeepingTest, GoodbyeSendsNothingWithoutMarksAndGivesTheAnswerWhenItCameInTime) {
  EXPECT_FALSE(cloud().goodbye(GoodbyeReason::lid, 1));
  EXPECT_TRUE(service.calls("cloud.goodbye").empty());

  readAs(cloudStatus("ready", true, {{"marks", {cloudMark("c1", "w1")}}}));
  EXPECT_EQ(cloud().goodbye(GoodbyeReason::lid, 0), (CloudGoodbye{true, {"m1"}, std::nullopt}))
      << "an answer stored before the wait is given even with no wait";
  EXPECT_EQ(service.calls("cloud.goodbye").back()["reason"], "lid");
  EXPECT_TRUE(announced.empty());
  EXPECT_FALSE(cloud().cloudSaid.get());
  EXPECT_EQ(reads(), 1u) << "no read after a goodbye";

  service.refuse("cloud.goodbye", "busy", "Vorn is still starting. Try again in a moment.");
  EXPECT_FALSE(cloud().goodbye(GoodbyeReason::shutdown, 1));
  EXPECT_TRUE(announced.empty());
}

// A cloud machine whose goodbye answers only when the test says so.
class LateGoodbye final : public VornKit::CloudLink {
 public:
  void status(bool looking, CloudDone<VornKit::CloudStatus> done) override { fake.status(looking, done); }
  void create(CloudDone<void> done) override { fake.create(done); }
  void wake(CloudDone<void> done) override { fake.wake(done); }
  void deleteMachine(CloudDone<void> done) override { fake.deleteMachine(done); }
  void send(const VornKit::CloudSource& s, const std::optional<VornKit::CloudStart>& st,
            CloudDone<std::string> done) override {
    fake.send(s, st, done);
  }
  void continueInCloud(const VornKit::CloudContinue& w, CloudDone<std::string> done) override {
    fake.continueInCloud(w, done);
  }
  void bringBack(const std::string& p, const std::optional<std::string>& t, const std::optional<std::string>& m,
                 CloudDone<std::string> done) override {
    fake.bringBack(p, t, m, done);
  }
  void deleteProject(const std::string& p, CloudDone<void> done) override { fake.deleteProject(p, done); }
  void startTask(const std::string& p, const std::string& k, const std::string& r,
                 CloudDone<std::string> done) override {
    fake.startTask(p, k, r, done);
  }
  void signIn(const std::string& k, CloudDone<VornKit::CloudSignIn> done) override { fake.signIn(k, done); }
  void signInInput(const std::string& j, const std::string& t, CloudDone<void> done) override {
    fake.signInInput(j, t, done);
  }
  void useKey(const std::string& k, const std::string& key, CloudDone<void> done) override {
    fake.useKey(k, key, done);
  }
  void signOut(const std::string& k, const std::string& w, CloudDone<void> done) override { fake.signOut(k, w, done); }
  void cancelSignIn(const std::string& j, CloudDone<void> done) override { fake.cancelSignIn(j, done); }
  void cancelTransfer(const std::string& t, CloudDone<void> done) override { fake.cancelTransfer(t, done); }
  void addPhone(const VornKit::CloudPhoneKeys& k, CloudDone<VornShared::HostOffer> done) override {
    fake.addPhone(k, done);
  }
  void removePhone(const std::string& d, CloudDone<void> done) override { fake.removePhone(d, done); }
  void mark(const std::string& t, bool on, CloudDone<void> done) override { fake.mark(t, on, done); }
  void leaving(const std::optional<std::string>& m, CloudDone<VornKit::CloudLeaving> done) override {
    fake.leaving(m, done);
  }
  void goodbye(const std::string&, CloudDone<CloudGoodbye> done) override { held.push_back(std::move(done)); }
  void dismissNotice(const std::string& id, CloudDone<void> done) override { fake.dismissNotice(id, done); }

  VornKit::FakeCloud fake{VornKit::FakeCloud::withMoves()};
  std::vector<CloudDone<CloudGoodbye>> held;
};

TEST_F(CloudKeepingTest, AGoodbyeAnsweredAfterTheWaitGivesNoneAndTheLateAnswerChangesNothing) {
  auto late = std::make_shared<LateGoodbye>();
  auto machine = VornKit::FakeCloud::sample();
  VornKit::CloudAgentMark mark;
  mark.markId = "c1";
  mark.target = "w1";
  machine.marks = {mark};
  late->fake.set(machine);
  late->fake.setHolds(true);
  cloud().cloudLink.set(late);
  read();
  ASSERT_TRUE(cloud().canLeave());
  auto held = cloud().cloud.get();
  EXPECT_FALSE(cloud().goodbye(GoodbyeReason::sleep, 0.01));
  ASSERT_EQ(late->held.size(), 1u);
  late->held[0](CloudGoodbye{true, {}, std::nullopt});
  main.drain();
  EXPECT_EQ(cloud().cloud.get(), held);
  EXPECT_TRUE(announced.empty());
}

TEST_F(CloudKeepingTest, BringingBackAMovedAgentFindsItsMarkAndProject) {
  struct Case {
    const char* name;
    Json entry;
    std::optional<std::string> project;
  };
  Json inWorkspace = entry("cloud:1");
  inWorkspace["cwd"] = "/workspace/app/src";
  inWorkspace["moved"] = {{"mark_id", "c1"}};
  Json bareWorkspace = inWorkspace;
  bareWorkspace["cwd"] = "/workspace/";
  Json macAgent = marked("w1", "c2", "moved");
  Json nothing = entry("w9");
  readAs(cloudStatus("ready", true,
                     {{"marks",
                       {cloudMark("c1", "w5", "moved", {{"project", "site"}}),
                        cloudMark("c2", "w1", "moved", {{"project", "shop"}})}}}));
  const std::vector<Case> cases{
      {"its folder there", inWorkspace, "app"},
      {"the marks when the folder names none", bareWorkspace, "site"},
      {"a Mac agent's cloud mark", macAgent, "shop"},
      {"no mark at all", nothing, std::nullopt},
  };
  for (const auto& c : cases) {
    auto before = service.calls("cloud.bring_back").size();
    std::optional<std::string> id = "unset";
    cloud().bringBackMoved(decoded(c.entry), [&](auto got) { id = got; });
    main.drain();
    auto sent = service.calls("cloud.bring_back");
    if (!c.project) {
      EXPECT_EQ(sent.size(), before) << c.name;
      EXPECT_EQ(id, std::nullopt) << c.name;
      continue;
    }
    ASSERT_EQ(sent.size(), before + 1) << c.name;
    EXPECT_EQ(sent.back()["project"], *c.project) << c.name;
    EXPECT_EQ(sent.back()["task_id"], nullptr) << c.name;
    EXPECT_TRUE(sent.back().contains("mark_id")) << c.name;
    EXPECT_EQ(id, "b1") << c.name;
    EXPECT_EQ(announced.back(), "Bringing " + *c.project + " back to this Mac.") << c.name;
  }
  EXPECT_EQ(announced.size(), 3u) << "nothing told without a mark";
}

TEST_F(CloudKeepingTest, DismissingHidesEveryNoticeAtOnceAndAsksForEachInTurn) {
  Json notices = Json::array(
      {{{"id", "n1"}, {"kind", "moved"}, {"name", "site"}}, {{"id", "n2"}, {"kind", "capped"}, {"name", "shop"}}});
  readAs(cloudStatus("ready", true, {{"away", {{"watching", true}, {"gate", "ok"}, {"notices", notices}}}}));
  ASSERT_EQ(cloud().cloudNotices().size(), 2u);
  EXPECT_EQ(cloud().cloudNotice()->id, "n2") << "the last one";
  service.refuse("cloud.dismiss_notice", "busy", "Vorn is still starting. Try again in a moment.");
  cloud().dismissCloudNotices();
  EXPECT_TRUE(cloud().cloudNotices().empty()) << "before any answer";
  EXPECT_FALSE(cloud().cloudNotice());
  main.drain();
  auto asked = service.calls("cloud.dismiss_notice");
  ASSERT_EQ(asked.size(), 2u) << "a failure doesn't stop the next";
  EXPECT_EQ(asked[0]["id"], "n1");
  EXPECT_EQ(asked[1]["id"], "n2");
  read();
  EXPECT_TRUE(cloud().cloudNotices().empty()) << "hidden for the rest of the run";
  EXPECT_TRUE(announced.empty());
}

}  // namespace
}  // namespace VornKitTest
