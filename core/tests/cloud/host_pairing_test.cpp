// `wendle host` and a Mac's `wendle serve` on loopback, processes only, with
// the relay and services stand-ins: the Mac asks for a machine, the host's
// ready report brings the control service's pairing request, the Mac pairs
// from the invitation in its machine record, and a task the Mac starts on
// the cloud machine reaches the host's own service.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>

#include "cloud/store/host.h"
#include "control_services.h"
#include "host_processes.h"
#include "relay_standin.h"
#include "support/standin_home.h"
#include "support/wendle_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

class HostPairing : public wendle_test::WendleTest {};

TEST_F(HostPairing, TheMacPairsThroughTheControlServiceAndStartsATask) {
  panex_test::StandinHome cloud_home{"claude"};
  auto relay_made = services::relay::Standin::start({.tls = false});
  ASSERT_TRUE(relay_made) << relay_made.error();
  auto relay = std::move(*relay_made);
  relay->serve_in_background();
  cloud_test::ServicesProgram services("bearer-1", false);
  ASSERT_FALSE(services.url().empty());

  // The Mac: its key and the services' credential in its keychain.
  cloud_test::keep_mac_keys(home_, "bearer-1");
  if (HasFatalFailure()) return;
  auto mac =
      start({"serve"}, {{"VORN_AI_URL", services.url()}, {"VORN_CLOUD_STORE", "keychain"}, {"PATH", "/usr/bin:/bin"}});
  auto ask = [&](const std::string& method, const Json& params = Json::object()) {
    return wendle_test::Line(mac->socket()).call(wendle_test::request("1", method, wendle_test::kSecret, params));
  };
  auto created = ask("cloud.create");
  ASSERT_TRUE(created && created->contains("result")) << created.value_or(Json()).dump();

  // The cloud machine, in a home of its own.
  const fs::path dir = cloud_home.work().parent_path();
  fs::create_directories(cloud_home.work() / "demo");
  const fs::path data = dir / "host-data";
  wendle_test::Wendle host(dir, {"host"}, false,
                           cloud_test::host_env(dir, data, relay->url(), cloud_home.work(), services.url()));

  const bool paired = cloud_test::eventually([&] {
    auto identity = cloud::store::HostIdentity::load(data / "host.json");
    return identity && *identity && (**identity).devices.size() == 1;
  });
  std::optional<Json> started;
  if (paired) {
    cloud_test::eventually([&] {
      started = ask("cloud.task_start", {{"project", "demo"}, {"request", "clean up"}});
      return started && started->contains("result");
    });
  }
  const bool typed = paired && cloud_test::eventually([&] {
                       return cloud_home.recorded().find("text ") != std::string::npos &&
                              cloud_home.recorded().find("clean up") != std::string::npos;
                     });
  host.signal(SIGTERM);
  EXPECT_EQ(host.wait(), 0) << host.err();
  ASSERT_TRUE(paired) << host.err() << mac->err();
  ASSERT_TRUE(started && started->contains("result")) << started.value_or(Json()).dump() << host.err();
  EXPECT_TRUE((*started)["result"]["task_id"].get<std::string>().starts_with("cloud:")) << started->dump();
  EXPECT_TRUE(typed) << cloud_home.recorded();
  auto identity = cloud::store::HostIdentity::load(data / "host.json");
  EXPECT_EQ((**identity).devices[0].kind, "mac");
  auto told = services.requests();
  EXPECT_TRUE(
      std::any_of(told.begin(), told.end(), [](const Json& s) { return s["path"] == "/v1/cloud/host/pairing"; }));
}

}  // namespace
