// The simulated cloud: its starting statuses, the step that moves the
// machine and the transfers on, the calls recorded in order, one failure
// told to happen, the held steps, and the operations on projects, tasks
// and phones.
#include "vornkit/cloud_kit/fake_cloud.h"

#include "fake_cloud_calls.h"

#include <gtest/gtest.h>

namespace {

using namespace VornKit;
using VornKitTest::answer;
using VornKitTest::readStatus;
using Machine = CloudStatus::Machine;
using Phase = CloudTransfer::Phase;
using VornShared::CoreError;

TEST(FakeCloud, TheStartChosenByTheEnvironment) {
  auto fresh = FakeCloud::startFor({{"VORN_FAKE_CLOUD", "new"}});
  EXPECT_EQ(fresh.machine, Machine::none);
  EXPECT_FALSE(fresh.paired);
  EXPECT_EQ(fresh.agents.size(), 2u);
  EXPECT_TRUE(fresh.agents.at("claude").installed && !fresh.agents.at("claude").signedIn);
  EXPECT_TRUE(fresh.agents.at("codex").installed && !fresh.agents.at("codex").signedIn);
  for (const VornShared::Environment& other :
       {VornShared::Environment{}, {{"VORN_FAKE_CLOUD", ""}}, {{"VORN_FAKE_CLOUD", "NEW"}}}) {
    auto start = FakeCloud::startFor(other);
    EXPECT_EQ(start, FakeCloud::withMoves());
    EXPECT_EQ(start.away, CloudAway{});
  }
  FakeCloud cloud(FakeCloud::withMoves());
  EXPECT_EQ(readStatus(cloud).machine, Machine::asleep);  // a step leaves it asleep
  EXPECT_EQ(FakeCloud::sample().projects.size(), 2u);
  EXPECT_EQ(FakeCloud::forThisApp(), FakeCloud::forThisApp());
}

TEST(FakeCloud, AMachineIsMadeInTwoSteps) {
  FakeCloud cloud(FakeCloud::fresh());
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.create(done); }));
  auto first = readStatus(cloud);
  EXPECT_EQ(first.machine, Machine::notPaired);
  EXPECT_FALSE(first.paired);
  auto second = readStatus(cloud);
  EXPECT_EQ(second.machine, Machine::ready);
  EXPECT_TRUE(second.paired && second.connected);
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.deleteMachine(done); }));
  EXPECT_EQ(cloud.current(), FakeCloud::fresh());
}

TEST(FakeCloud, AFolderGoesOverStepByStep) {
  FakeCloud cloud(FakeCloud::sample());
  auto id = answer<std::string>(
      [&](auto done) { cloud.send(CloudSource{CloudSource::folder{"/home/ann/MyApp"}}, std::nullopt, done); });
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "0000000000000001");
  EXPECT_EQ(cloud.current().machine, Machine::waking);
  struct Seen {
    Phase phase;
    std::int64_t done;
  };
  for (const auto& want : std::vector<Seen>{{Phase::uploading, 0},
                                            {Phase::uploading, 24000000},
                                            {Phase::uploading, 48000000},
                                            {Phase::uploading, 72000000},
                                            {Phase::unpacking, 96000000},
                                            {Phase::done, 96000000}}) {
    auto status = readStatus(cloud);
    ASSERT_EQ(status.transfers.size(), 1u);
    EXPECT_EQ(status.transfers[0].project, "myapp");
    EXPECT_EQ(status.transfers[0].phase, want.phase);
    EXPECT_EQ(status.transfers[0].doneBytes, want.done);
  }
  auto status = cloud.current();
  EXPECT_EQ(status.transfers[0].result, CloudTransfer::Result{});
  ASSERT_EQ(status.projects.size(), 3u);
  EXPECT_EQ(status.projects[2], CloudProject("myapp", "git", 96000000));
  EXPECT_EQ(cloud.calls(), std::vector<std::string>{"send MyApp"});
}

TEST(FakeCloud, WorkComesBackAsABranchOrAFolder) {
  struct Case {
    const char* project;
    std::int64_t total;
    CloudTransfer::Result result;
  };
  for (const auto& c :
       std::vector<Case>{{"shop", 4812000, {"vorn/cloud-shop", std::nullopt, 3, "3 files changed"}},
                         {"reports", 1820000, {std::nullopt, "From Vorn Cloud – 2026-11-16", 2, std::nullopt}}}) {
    FakeCloud cloud(FakeCloud::sample());
    auto id = answer<std::string>([&](auto done) { cloud.bringBack(c.project, std::nullopt, done); });
    ASSERT_TRUE(id) << c.project;
    EXPECT_EQ(cloud.current().transfers[0].totalBytes, c.total);
    for (int read = 0; read < 5; ++read) EXPECT_FALSE(readStatus(cloud).transfers[0].finished()) << read;
    auto back = readStatus(cloud).transfers[0];
    EXPECT_EQ(back.direction, CloudTransfer::Direction::toMac);
    EXPECT_EQ(back.phase, Phase::done);
    EXPECT_EQ(back.result, c.result) << c.project;
  }
}

TEST(FakeCloud, SmallTransfersGrowByOneByte) {
  FakeCloud cloud(FakeCloud::fresh());
  auto status = cloud.current();
  status.transfers = {CloudTransfer("e", CloudTransfer::Direction::toCloud, "empty", Phase::uploading, 0, 0),
                      CloudTransfer("s", CloudTransfer::Direction::toMac, "small", Phase::downloading, 0, 3)};
  cloud.set(status);
  cloud.step();
  auto once = cloud.current().transfers;
  EXPECT_EQ(once[0].phase, Phase::unpacking);
  EXPECT_EQ(once[0].doneBytes, 0);
  EXPECT_EQ(once[1].phase, Phase::downloading);
  EXPECT_EQ(once[1].doneBytes, 1);
  cloud.step();
  cloud.step();
  EXPECT_EQ(cloud.current().transfers[1].phase, Phase::opening);
}

TEST(FakeCloud, HeldStepsAndStepByHand) {
  FakeCloud cloud(FakeCloud::fresh());
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.create(done); }));
  cloud.setHolds(true);
  EXPECT_TRUE(cloud.holds());
  for (int read = 0; read < 3; ++read) EXPECT_EQ(readStatus(cloud).machine, Machine::settingUp);
  cloud.step();
  EXPECT_EQ(readStatus(cloud).machine, Machine::notPaired);
}

TEST(FakeCloud, FailNextFailsExactlyOneRecordedCall) {
  FakeCloud cloud(FakeCloud::fresh());
  CoreError failure{CoreError::refused{"busy", "Not now."}};
  cloud.setFailNext(failure);
  readStatus(cloud);  // not recorded, and leaves the failure waiting
  EXPECT_EQ(cloud.failNext(), failure);
  auto first = answer<void>([&](auto done) { cloud.create(done); });
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), CloudFailure(failure));
  EXPECT_EQ(cloud.current().machine, Machine::none);
  EXPECT_EQ(cloud.failNext(), std::nullopt);
  EXPECT_TRUE(answer<void>([&](auto done) { cloud.create(done); }));
  EXPECT_EQ(cloud.current().machine, Machine::settingUp);
  EXPECT_EQ(cloud.calls(), (std::vector<std::string>{"create", "create"}));
}

TEST(FakeCloud, CallsAreRecordedInOrder) {
  FakeCloud cloud(FakeCloud::sample());
  CloudContinue work{"yours:2", "/home/ann/site", "claude", "T", "R", std::nullopt, "site"};
  answer<void>([&](auto done) { cloud.wake(done); });
  answer<std::string>([&](auto done) {
    cloud.send(CloudSource{CloudSource::files{{"/a/x", "/a/y"}}}, CloudStart{"codex", "go"}, done);
  });
  answer<std::string>([&](auto done) { cloud.continueInCloud(work, done); });
  answer<std::string>([&](auto done) { cloud.bringBack("shop", "cloud:t9", "m1", done); });
  answer<std::string>([&](auto done) { cloud.startTask("shop", "codex", "fix it", done); });
  answer<void>([&](auto done) { cloud.cancelTransfer("00ff", done); });
  answer<void>([&](auto done) { cloud.deleteProject("gone", done); });
  answer<void>([&](auto done) { cloud.removePhone("p9", done); });
  answer<void>([&](auto done) { cloud.mark("yours:1", true, done); });
  answer<CloudLeaving>([&](auto done) { cloud.leaving("m7", done); });
  answer<CloudGoodbye>([&](auto done) { cloud.goodbye("lid", done); });
  answer<void>([&](auto done) { cloud.dismissNotice("n1", done); });
  answer<void>([&](auto done) { cloud.signOut("codex", "key", done); });
  EXPECT_EQ(cloud.calls(),
            (std::vector<std::string>{
                "wake", "send Files then codex", "continue yours:2", "bring_back shop cloud:t9 mark m1",
                "task_start shop codex", "cancel_transfer 00ff", "delete_project gone", "remove_phone p9",
                "mark yours:1 true", "leaving m7", "goodbye lid", "dismiss_notice n1", "sign_out codex key"}));
}

TEST(FakeCloud, RefusalsOfProjectsAndSends) {
  FakeCloud cloud(FakeCloud::sample());
  auto sent = answer<std::string>(
      [&](auto done) { cloud.send(CloudSource{CloudSource::project{"shop"}}, std::nullopt, done); });
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), CloudFailure(CloudRefused{"shop is on Di duver already."}));
  EXPECT_TRUE(cloud.current().transfers.empty());
  EXPECT_EQ(cloud.calls(), std::vector<std::string>{"send shop"});

  auto status = cloud.current();
  CloudAgentMark held;
  held.markId = "m1";
  held.target = "yours:1";
  held.state = VornShared::EntryMark::State::moved;
  held.held = VornShared::EntryMark::Held{5, "button"};
  status.marks = {held};
  status.projects[0].agents = 1;
  cloud.set(status);
  auto missing = answer<std::string>([&](auto done) { cloud.bringBack("nothing", std::nullopt, "m1", done); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            CloudFailure(CoreError{CoreError::refused{"no_such_project", "That project isn't on Di duver any more."}}));
  EXPECT_EQ(cloud.current().marks[0].state, VornShared::EntryMark::State::ready);
  EXPECT_FALSE(cloud.current().marks[0].held);

  auto busy = answer<void>([&](auto done) { cloud.deleteProject("shop", done); });
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(),
            CloudFailure(CoreError{CoreError::refused{"busy", "An agent is working in that project. Stop it first."}}));
  EXPECT_TRUE(answer<void>([&](auto done) { cloud.deleteProject("nothing", done); }));
  EXPECT_TRUE(answer<void>([&](auto done) { cloud.deleteProject("reports", done); }));
  EXPECT_EQ(cloud.current().projects.size(), 1u);
}

TEST(FakeCloud, TasksCancelsAndPhones) {
  FakeCloud cloud(FakeCloud::sample());
  auto task = answer<std::string>([&](auto done) { cloud.startTask("shop", "claude", "go", done); });
  EXPECT_EQ(task, "cloud:t1");
  EXPECT_EQ(cloud.current().machine, Machine::waking);
  EXPECT_TRUE(cloud.current().transfers.empty());

  auto id = answer<std::string>([&](auto done) { cloud.bringBack("shop", std::nullopt, done); });
  ASSERT_TRUE(id);
  for (int read = 0; read < 6; ++read) readStatus(cloud);
  ASSERT_EQ(cloud.current().transfers[0].phase, Phase::done);
  EXPECT_TRUE(answer<void>([&](auto done) { cloud.cancelTransfer(*id, done); }));
  EXPECT_EQ(cloud.current().transfers[0].phase, Phase::failed);
  EXPECT_EQ(cloud.current().transfers[0].error, (CloudTransfer::Problem{"cancelled", std::nullopt}));

  CloudPhoneKeys keys{"Ann's phone", "h", "s", std::nullopt, std::nullopt};
  auto first = answer<VornShared::HostOffer>([&](auto done) { cloud.addPhone(keys, done); });
  auto second = answer<VornShared::HostOffer>([&](auto done) { cloud.addPhone(keys, done); });
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->envelope.to, "p3");
  EXPECT_EQ(second->envelope.to, "p4");
  EXPECT_EQ(first->host.kind, "cloud");
  EXPECT_EQ(first->host.room, first->envelope.room);
  EXPECT_EQ(first->envelope.id.size(), 32u);
  EXPECT_EQ(first->envelope.ttlS, 86400u);
  auto devices = cloud.current().devices;
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].deviceId, "d1");
  EXPECT_EQ(devices[1], (CloudDevice{"p3", "phone", "Ann's phone", std::nullopt}));
  EXPECT_TRUE(answer<void>([&](auto done) { cloud.removePhone("p3", done); }));
  EXPECT_EQ(cloud.current().devices.size(), 2u);
}

}  // namespace
