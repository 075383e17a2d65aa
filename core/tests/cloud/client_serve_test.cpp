// A real `wendle serve` and its cloud machine on loopback: the service
// finds the invitation in its machine record at the services stand-in,
// pairs through the relay stand-in with the room the test runs, and then
// lists the cloud machine's tasks and sends it a request about one of
// them, all over its request socket.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "ai/credentials.h"
#include "cloud/room/room.h"
#include "cloud/store/vault.h"
#include "cloud/wire/wire.h"
#include "common/secret_store.h"
#include "control_services.h"
#include "relay_standin.h"
#include "support/room_driver.h"
#include "support/room_fake_core.h"
#include "support/wendle_run.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class CloudServe : public wendle_test::WendleTest {
 protected:
  // The service's keychain, as it will read it.
  secret_store::FileStore keychain() const { return secret_store::FileStore(home_ / "data" / "vorn-keychain"); }
};

TEST_F(CloudServe, TheMacPairsFromItsMachineRecordAndListsTheCloudTasks) {
  auto relay_made = services::relay::Standin::start({.tls = false});
  ASSERT_TRUE(relay_made) << relay_made.error();
  auto relay = std::move(*relay_made);
  relay->serve_in_background();
  cloud_test::ServicesProgram services("bearer-1", false);
  ASSERT_FALSE(services.url().empty());

  // The Mac's key and the AI service's credential, where the service finds them.
  auto store = keychain();
  ASSERT_TRUE(store.set(ai::keychain_service(), ai::kKeychainAccount, "bearer-1"));
  auto vault = cloud::store::Vault::fresh();
  ASSERT_TRUE(vault);
  cloud::store::KeychainVault keeper(std::make_unique<secret_store::FileStore>(keychain()),
                                     cloud::store::keychain_service(env::Fixed{}));
  ASSERT_TRUE(keeper.save(*vault));

  auto core = std::make_shared<support::FakeCore>();
  auto identity = cloud::store::HostIdentity::fresh();
  ASSERT_TRUE(identity);
  auto made =
      cloud::room::Room::with_clock(std::move(*identity), relay->url(), core, [] { return cloud::wire::now(); });
  ASSERT_TRUE(made);
  auto& room = *made;
  auto driver = support::RoomDriver::join(room, cloud::relay::Relay(relay->url()));
  ASSERT_TRUE(driver) << driver.error();
  auto invitation = room.invite(vault->key_pair()->public_b64(), "p1");
  ASSERT_TRUE(invitation);
  services.set_machine({{"state", "running"}, {"pairing", *invitation}});

  auto wendle = start({"serve"}, {{"VORN_AI_URL", services.url()}, {"VORN_CLOUD_STORE", "keychain"}});
  ASSERT_TRUE(driver->pump_until([&] { return room.identity.devices.size() == 1; }, 60s)) << wendle->err();
  ASSERT_TRUE(
      driver->send(room.tell_macs("tasks", {{"tasks", {{{"task_id", "t1"}, {"agent", "w1"}, {"title", "Fix"}}}}})));

  Json listed;
  ASSERT_TRUE(driver->pump_until(
      [&] {
        auto reply = wendle_test::Line(wendle->socket()).call(wendle_test::request("l", "task.list"));
        if (!reply || !reply->contains("result")) return false;
        listed = (*reply)["result"]["tasks"];
        return listed.is_array() && !listed.empty();
      },
      60s))
      << wendle->err();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["task_id"], "cloud:t1");
  EXPECT_EQ(listed[0]["agent"], "cloud:w1");
  EXPECT_EQ(listed[0]["host"], "cloud");

  core->answer("task.recap", Json{{"recap", "It fixed it."}});
  auto recap = std::async(std::launch::async, [&] {
    return wendle_test::Line(wendle->socket())
        .call(wendle_test::request("r", "task.recap", wendle_test::kSecret, {{"task_id", "cloud:t1"}}));
  });
  ASSERT_TRUE(driver->pump_until([&] { return recap.wait_for(0s) == std::future_status::ready; }, 60s));
  auto reply = recap.get();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"], (Json{{"recap", "It fixed it."}})) << *reply;
  ASSERT_FALSE(core->calls.empty());
  EXPECT_EQ(core->calls.back().method, "task.recap");
  EXPECT_EQ(core->calls.back().params, (Json{{"task_id", "t1"}}));

  auto told = services.requests();
  EXPECT_TRUE(
      std::any_of(told.begin(), told.end(), [](const Json& s) { return s["path"] == "/v1/cloud/machine/paired"; }));
  for (const auto& s : told) EXPECT_EQ(s["authorization"], "Bearer bearer-1");
}

}  // namespace
