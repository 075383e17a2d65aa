// The cloud model over the service-backed link against a real `wendle
// serve` with the services and relay stand-ins: the poll's step reads the
// status at its cadence on an injected clock, a refused action is shown and
// announced once, bad input sends nothing, and a machine this Mac is
// paired with reads as usable.
#include "vornkit/app_model/app_model.h"

#include <gtest/gtest.h>

#include "cloud_world.h"
#include "fake_clock.h"
#include "fake_launcher.h"
#include "manual_main_queue.h"

namespace VornKitTest {
namespace {

using VornKit::CloudStatus;

class CloudModelServe : public ::testing::Test {
 protected:
  void make() {
    world.serve();
    VornKit::CoreSupervisor::Surroundings around{clock, std::make_shared<FakeLauncher>(clock),
                                                 VornKit::CoreSupervisor::secureRandomBytes};
    supervisor = std::make_shared<VornKit::CoreSupervisor>(
        std::nullopt, std::make_shared<VornShared::CoreClient>(world.dir + "/none.sock", 1.0),
        VornKit::CoreSupervisor::Timing::standard(), VornShared::Environment{}, std::nullopt, around);
    model = std::make_shared<VornKit::AppModel>(
        world.client, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
        VornKit::AppModel::Surroundings{main, background, clock,
                                        VornShared::UserDefaults{world.dir + "/defaults", "vorn"},
                                        VornKit::Calendar("UTC")});
    model->announce.set([this](const std::string& text) { announced.push_back(text); });
  }
  VornKit::CloudModel& cloud() { return model->cloudModel(); }
  // Runs `start` and drains the main queue until `done` ran.
  void await(const std::function<void(VornKit::AppModel::Done)>& start) {
    bool finished = false;
    start([&] { finished = true; });
    ASSERT_TRUE(eventually(
        [&] {
          main.drain();
          return finished;
        },
        kWithin));
  }
  void watch() {
    await([&](auto done) { cloud().watchCloud(clock->wall(), done); });
  }

  CloudWorld world;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  VornSharedTest::ManualMainQueue main;
  VornShared::Background background{1};
  std::shared_ptr<VornKit::CoreSupervisor> supervisor;
  std::shared_ptr<VornKit::AppModel> model;
  std::vector<std::string> announced;
};

TEST_F(CloudModelServe, ANeverPairedMacReadsAtTheCadenceAndItsRefusalsAreToldOnce) {
  make();
  watch();
  ASSERT_TRUE(cloud().cloud.get());
  EXPECT_FALSE(cloud().cloud.get()->paired);
  auto first = cloud().cloudWatch.get().last;
  clock->advance(29);
  watch();
  EXPECT_EQ(cloud().cloudWatch.get().last, first) << "idle: no read before thirty seconds";
  cloud().lookAtCloud(true);
  watch();
  EXPECT_EQ(cloud().cloudWatch.get().last, clock->wall()) << "looking reads at once";

  std::vector<std::optional<std::string>> sent;
  await([&](auto done) {
    auto folder = VornKit::CloudSource{VornKit::CloudSource::folder{world.dir + "/work"}};
    cloud().sendToCloud(folder, [&sent, done](auto id) {
      sent.push_back(id);
      done();
    });
    cloud().sendToCloud(folder, [&sent](auto id) { sent.push_back(id); });
    EXPECT_EQ(sent, std::vector<std::optional<std::string>>{std::nullopt}) << "the second is refused at once";
  });
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(cloud().cloudSaid.get(), "This Mac isn't paired with Di duver yet.");
  EXPECT_EQ(announced, std::vector<std::string>{"This Mac isn't paired with Di duver yet."});
  EXPECT_TRUE(cloud().cloudBusy.get().empty());

  bool taken = true;
  await([&](auto done) {
    cloud().signInWithKey("claude", "  \n", [&taken, done](bool ok) {
      taken = ok;
      done();
    });
  });
  EXPECT_FALSE(taken);
  EXPECT_EQ(announced.size(), 1u) << "a blank key sends nothing";
}

TEST_F(CloudModelServe, APairedMachineReadsUsableAndNeedsNoSetUpStage) {
  world.pair("asleep");
  make();
  // The service learns the machine's state on its own schedule.
  EXPECT_TRUE(eventually(
      [&] {
        clock->advance(30);
        watch();
        return cloud().cloud.get() && cloud().cloud.get()->machine == CloudStatus::Machine::asleep;
      },
      kWithin));
  ASSERT_TRUE(cloud().cloud.get());
  EXPECT_EQ(cloud().cloud.get()->machine, CloudStatus::Machine::asleep);
  EXPECT_TRUE(cloud().cloud.get()->paired);
  EXPECT_FALSE(cloud().cloudSetupStage());
  EXPECT_TRUE(announced.empty());
}

}  // namespace
}  // namespace VornKitTest
