// The cloud machine's actions through the model's one runner: a busy key
// keeps a second run of the same action out, a success reads the status
// again before it is handed back, a failure is shown and announced once
// without a read; and each action's own steps (notices, deleting the
// machine, the sign-in code).
#include "cloud_model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::CloudSource;

class CloudActionsTest : public ::testing::Test, public CloudModelWorld {
 protected:
  CloudActionsTest() {
    status(cloudStatus("asleep"));
    for (const char* method :
         {"cloud.create", "cloud.wake", "cloud.delete", "cloud.delete_project", "cloud.sign_in_input",
          "cloud.sign_in_cancel", "cloud.cancel_transfer", "cloud.remove_phone"})
      service.answer(method, {{"state", "ok"}});
    service.answer("cloud.send", {{"transfer_id", "t1"}});
    service.answer("cloud.bring_back", {{"transfer_id", "b1"}});
    service.answer("cloud.sign_in", {{"job", "j1"}, {"kind", "claude"}, {"state", "opening"}});
  }
};

TEST_F(CloudActionsTest, ASecondRunUnderABusyKeyDoesNothingUntilTheFirstHasReadTheStatus) {
  std::vector<bool> completed;
  cloud().cloudSaid.set("an old failure");
  cloud().createCloud([&](bool done) { completed.push_back(done); });
  EXPECT_EQ(cloud().cloudBusy.get(), std::set<std::string>{"create"});
  cloud().createCloud([&](bool done) { completed.push_back(done); });
  EXPECT_EQ(completed, std::vector<bool>{false}) << "refused at once";
  EXPECT_FALSE(cloud().cloudSaid.get()) << "cleared before the busy check";
  cloud().wakeCloud();
  EXPECT_EQ(cloud().cloudBusy.get(), (std::set<std::string>{"create", "wake"})) << "other keys run side by side";

  main.drain();
  EXPECT_EQ(completed, (std::vector<bool>{false, true}));
  EXPECT_EQ(service.calls("cloud.create").size(), 1u);
  EXPECT_EQ(service.calls("cloud.create")[0]["region"], nullptr);
  EXPECT_EQ(reads(), 2u) << "each success read the status";
  EXPECT_TRUE(cloud().cloudBusy.get().empty());
  EXPECT_TRUE(cloud().cloud.get());
  EXPECT_TRUE(announced.empty());
}

TEST_F(CloudActionsTest, AFailureIsShownAndAnnouncedOnceWithoutARead) {
  service.refuse("cloud.wake", "unreachable", "Vorn's service can't be reached.");
  cloud().wakeCloud();
  main.drain();
  EXPECT_EQ(cloud().cloudSaid.get(), "Vorn's service can't be reached.");
  EXPECT_EQ(announced, std::vector<std::string>{"Vorn's service can't be reached."});
  EXPECT_EQ(reads(), 0u);
  EXPECT_TRUE(cloud().cloudBusy.get().empty());
}

TEST_F(CloudActionsTest, EachActionSendsItsOneRequestUnderItsKey) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* method;
    Json params;
  };
  readAs(cloudStatus("ready", true, {{"sign_in", {{"job", "j7"}, {"kind", "claude"}, {"state", "waiting_for_user"}}}}));
  const std::vector<Case> cases{
      {"send",
       [&] { cloud().sendToCloud(CloudSource{CloudSource::folder{"/src/site"}}); },
       "cloud.send",
       {{"paths", {"/src/site"}}, {"project", nullptr}, {"then", nullptr}}},
      {"bring back",
       [&] { cloud().bringBack("site", std::nullopt); },
       "cloud.bring_back",
       {{"project", "site"}, {"task_id", nullptr}}},
      {"delete project", [&] { cloud().deleteCloudProject("site"); }, "cloud.delete_project", {{"project", "site"}}},
      {"sign in", [&] { cloud().signInCloud("codex"); }, "cloud.sign_in", {{"kind", "codex"}}},
      {"code",
       [&] { cloud().signInCode("  ABC-123 \n"); },
       "cloud.sign_in_input",
       {{"job", "j7"}, {"text", "ABC-123"}}},
      {"cancel sign-in", [&] { cloud().cancelCloudSignIn(); }, "cloud.sign_in_cancel", {{"job", "j7"}}},
      {"cancel transfer", [&] { cloud().cancelTransfer("t9"); }, "cloud.cancel_transfer", {{"transfer_id", "t9"}}},
      {"remove phone", [&] { cloud().removeCloudDevice("d1"); }, "cloud.remove_phone", {{"device_id", "d1"}}},
      {"delete machine", [&] { cloud().deleteCloudMachine(); }, "cloud.delete", {{"confirm", "delete"}}},
  };
  for (const auto& c : cases) {
    c.run();
    main.drain();
    auto calls = service.calls(c.method);
    ASSERT_EQ(calls.size(), 1u) << c.name;
    calls[0].erase("lang");
    EXPECT_EQ(calls[0], c.params) << c.name;
  }
  EXPECT_TRUE(announced.empty());
}

TEST_F(CloudActionsTest, TheSignInCodeNeedsACodeAndASignIn) {
  cloud().signInCode("ABC");
  readAs(cloudStatus("ready"));
  cloud().signInCode("ABC");
  cloud().cancelCloudSignIn();
  readAs(cloudStatus("ready", true, {{"sign_in", {{"job", "j1"}, {"kind", "claude"}, {"state", "waiting_for_user"}}}}));
  cloud().signInCode(" \n\t ");
  main.drain();
  EXPECT_TRUE(cloudMethods().empty());
  EXPECT_TRUE(cloud().cloudBusy.get().empty());
}

TEST_F(CloudActionsTest, ASendHandsBackItsTransferIdAndAProjectSourceIsRefusedByTheLink) {
  std::optional<std::string> id;
  cloud().sendToCloud(CloudSource{CloudSource::folder{"/src/site"}}, [&](auto got) { id = got; });
  main.drain();
  EXPECT_EQ(id, "t1");

  id = "unset";
  cloud().sendToCloud(CloudSource{CloudSource::project{"site"}}, [&](auto got) { id = got; });
  main.drain();
  EXPECT_EQ(id, std::nullopt);
  EXPECT_EQ(service.calls("cloud.send").size(), 1u) << "no request for a project already there";
  EXPECT_EQ(cloud().cloudSaid.get(), "site is on Di duver already.");
  EXPECT_EQ(announced, std::vector<std::string>{"site is on Di duver already."});
}

TEST_F(CloudActionsTest, DeletingAProjectSaysSoAfterTheRead) {
  std::optional<std::string> saidAtRead;
  auto watch = cloud().cloud.observe([&](const auto&) { saidAtRead = cloud().cloudSaid.get().value_or("none"); });
  cloud().deleteCloudProject("site");
  main.drain();
  EXPECT_EQ(saidAtRead, "none");
  EXPECT_EQ(cloud().cloudSaid.get(), "site was deleted from Di duver.");
}

TEST_F(CloudActionsTest, DeletingTheMachineResetsTheWelcomeTellsThePhonesAndForgetsTheOffer) {
  auto room = std::make_shared<FakePhoneRoom>();
  cloud().cloudPhones.set([room] { return std::shared_ptr<VornShared::CloudPhoneRoom>(room); });
  auto store = defaults();
  ASSERT_TRUE(store.set("vorn.cloudRoom", "room-1"));
  ASSERT_TRUE(store.set("vorn.cloudOfferedPhones", Json::array({"p1"})));
  cloud().showWelcome(VornKit::CloudWelcome::Step::job);
  cloud().cloudWaiting.set({"/src/a"});

  cloud().deleteCloudMachine();
  main.drain();
  EXPECT_EQ(room->gone, std::vector<std::string>{"room-1"});
  EXPECT_FALSE(store.object("vorn.cloudRoom"));
  EXPECT_FALSE(store.object("vorn.cloudOfferedPhones"));
  EXPECT_EQ(cloud().cloudWelcome.get(), VornKit::CloudWelcome{});
  EXPECT_TRUE(cloud().cloudWaiting.get().empty());
  EXPECT_EQ(cloud().cloudSaid.get(), "Di duver is being deleted, with everything on it.");
}

TEST_F(CloudActionsTest, DeletingTheMachineForgetsTheOfferEvenWithoutARoomOrASavedRoom) {
  auto store = defaults();
  ASSERT_TRUE(store.set("vorn.cloudOfferedPhones", Json::array({"p1"})));
  cloud().deleteCloudMachine();
  main.drain();
  EXPECT_FALSE(store.object("vorn.cloudOfferedPhones")) << "a new machine is offered to the phones again";
  EXPECT_EQ(cloud().cloudSaid.get(), "Di duver is being deleted, with everything on it.");

  auto room = std::make_shared<FakePhoneRoom>();
  cloud().cloudPhones.set([room] { return std::shared_ptr<VornShared::CloudPhoneRoom>(room); });
  ASSERT_TRUE(store.set("vorn.cloudOfferedPhones", Json::array({"p1"})));
  cloud().deleteCloudMachine();
  main.drain();
  EXPECT_TRUE(room->gone.empty()) << "no saved room to name";
  EXPECT_FALSE(store.object("vorn.cloudOfferedPhones"));
}

TEST_F(CloudActionsTest, AFailedDeletionKeepsTheWelcomeAndTheOffer) {
  service.refuse("cloud.delete", "unreachable", "Vorn's service can't be reached.");
  auto store = defaults();
  ASSERT_TRUE(store.set("vorn.cloudRoom", "room-1"));
  cloud().showWelcome(std::nullopt);
  cloud().deleteCloudMachine();
  main.drain();
  EXPECT_TRUE(store.object("vorn.cloudRoom"));
  EXPECT_TRUE(cloud().cloudWelcome.get().started);
  EXPECT_EQ(cloud().cloudSaid.get(), "Vorn's service can't be reached.");
}

}  // namespace
}  // namespace VornKitTest
