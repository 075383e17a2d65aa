// A real `wendle serve` paired with a cloud machine's room that the test
// runs (relay and services stand-ins on loopback): over the request socket
// it sends a folder and a git repository, continues a task with a
// hand-off, brings work back into the folder it sent, cancels an upload,
// and refuses bad requests without changing anything, each seen through
// `cloud.status`. The test plays the cloud machine's transfers with the
// transfer flows themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "ai/credentials.h"
#include "cloud/marks/book.h"
#include "cloud/room/room.h"
#include "cloud/store/vault.h"
#include "cloud/wire/wire.h"
#include "common/secret_store.h"
#include "control_services.h"
#include "relay_standin.h"
#include "support/room_driver.h"
#include "support/room_fake_core.h"
#include "support/wendle_run.h"
#include "transfer/back/back.h"
#include "transfer/flow/flow.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using snapshot_test::write;

const std::string kBearer = "bearer-1";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void git(const fs::path& folder, const std::string& command) {
  auto line = "cd '" + folder.string() + "' && git -c user.name=T -c user.email=t@example.invalid " + command +
              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

class CloudTransfers : public wendle_test::WendleTest {
 protected:
  void SetUp() override {
    WendleTest::SetUp();
    machine = {home_ / "cloud" / "workspace", home_ / "cloud" / "data"};
    auto relay_made = services::relay::Standin::start({.tls = false});
    ASSERT_TRUE(relay_made) << relay_made.error();
    relay = std::move(*relay_made);
    relay->serve_in_background();
    services = std::make_unique<cloud_test::ServicesProgram>(kBearer, false);
    ASSERT_FALSE(services->url().empty());

    auto store = keychain();
    ASSERT_TRUE(store.set(ai::keychain_service(), ai::kKeychainAccount, kBearer));
    auto vault = cloud::store::Vault::fresh();
    ASSERT_TRUE(vault);
    mac_key = vault->key_pair()->public_key();
    cloud::store::KeychainVault keeper(std::make_unique<secret_store::FileStore>(keychain()),
                                       cloud::store::keychain_service(env::Fixed{}));
    ASSERT_TRUE(keeper.save(*vault));

    auto identity = cloud::store::HostIdentity::fresh();
    ASSERT_TRUE(identity);
    auto made =
        cloud::room::Room::with_clock(std::move(*identity), relay->url(), core, [] { return cloud::wire::now(); });
    ASSERT_TRUE(made);
    room.emplace(std::move(*made));
    auto joined = support::RoomDriver::join(*room, cloud::relay::Relay(relay->url()));
    ASSERT_TRUE(joined) << joined.error();
    driver.emplace(std::move(*joined));
    auto invitation = room->invite(vault->key_pair()->public_b64(), "p1");
    ASSERT_TRUE(invitation);
    services->set_machine({{"state", "ready"}, {"pairing", *invitation}});

    wendle = start({"serve"}, {{"VORN_AI_URL", services->url()}, {"VORN_CLOUD_STORE", "keychain"}});
    ASSERT_TRUE(driver->pump_until([&] { return room->identity.devices.size() == 1; }, 60s)) << wendle->err();
    // The Mac counts the cloud machine present once it hears from it.
    ASSERT_TRUE(driver->send(room->tell_macs("projects", {{"projects", Json::array()}})));
    ASSERT_TRUE(driver->pump_until(
        [&] {
          auto status = wendle_test::Line(wendle->socket()).call(wendle_test::request("s", "cloud.status"));
          return status && (*status)["result"]["paired"] == true && (*status)["result"]["connected"] == true;
        },
        60s))
        << wendle->err();
  }

  secret_store::FileStore keychain() const { return secret_store::FileStore(home_ / "data" / "vorn-keychain"); }

  // One request on a connection of its own, the room served meanwhile.
  Json ask(const std::string& method, const Json& params = Json::object()) {
    auto reply = std::async(std::launch::async, [&, socket = wendle->socket()] {
      return wendle_test::Line(socket).call(wendle_test::request("r", method, wendle_test::kSecret, params));
    });
    EXPECT_TRUE(driver->pump_until([&] { return reply.wait_for(0s) == std::future_status::ready; }, 120s));
    auto got = reply.get();
    EXPECT_TRUE(got) << method;
    return got.value_or(Json());
  }

  std::string job_of(const Json& reply) {
    EXPECT_TRUE(reply.contains("result")) << reply;
    auto id = reply.value("result", Json::object()).value("transfer_id", Json());
    EXPECT_TRUE(id.is_string() && id.get<std::string>().size() == 32) << reply;
    return id.is_string() ? id.get<std::string>() : "";
  }

  // The transfer record of the job once `done` holds for it.
  Json record_when(const std::string& job, const std::function<bool(const Json&)>& done) {
    Json found;
    bool seen = driver->pump_until(
        [&] {
          auto status = wendle_test::Line(wendle->socket()).call(wendle_test::request("s", "cloud.status"));
          if (!status || !status->contains("result")) return false;
          for (const auto& record : (*status)["result"]["transfers"])
            if (record.value("transfer_id", Json()) == job && done(record)) found = record;
          return !found.is_null();
        },
        120s);
    EXPECT_TRUE(seen) << job;
    return found;
  }
  Json record_in(const std::string& job, const std::string& phase) {
    return record_when(job, [&](const Json& r) { return r.value("phase", Json()) == phase; });
  }

  // The params of the first call of `method` the cloud machine gets, but
  // the caller's device, which the room adds to every call.
  Json call_to_cloud(const std::string& method) {
    const support::FakeCore::Call* found = nullptr;
    auto got = driver->pump_until(
        [&] {
          for (const auto& c : core->calls)
            if (c.method == method) found = &c;
          return found != nullptr;
        },
        120s);
    EXPECT_TRUE(got) << method << " " << wendle->err();
    if (!found) return nullptr;
    auto params = found->params;
    if (params.is_object()) params.erase("from_device");
    return params;
  }

  transfer::service::Service host_service() const {
    return transfer::service::Service(services->url(), true,
                                      [] { return transfer::Result<std::string>("Bearer " + kBearer); });
  }
  transfer::seal::Keys host_keys() const {
    transfer::seal::Keys keys;
    keys.own = room->keys.private_key();
    keys.peer = mac_key;
    return keys;
  }
  // What the cloud machine does with a "transfer.receive".
  transfer::Result<transfer::unpack::Unpacked> receive(const Json& asked) {
    auto service = host_service();
    auto quiet = transfer::Reporter::quiet();
    return transfer::flow::receive(
        {asked.value("transfer_id", ""), asked.value("size", uint64_t{0}), asked.value("project", "")}, machine,
        [](std::string_view) { return false; }, service, host_keys(), quiet);
  }

  std::unique_ptr<services::relay::Standin> relay;
  std::unique_ptr<cloud_test::ServicesProgram> services;
  std::shared_ptr<support::FakeCore> core = std::make_shared<support::FakeCore>();
  std::optional<cloud::room::Room> room;
  std::optional<support::RoomDriver> driver;
  std::unique_ptr<wendle_test::Wendle> wendle;
  cloud::seal::PublicKey mac_key{};
  transfer::unpack::Machine machine;
};

TEST_F(CloudTransfers, AFolderGoesOverAndItsWorkComesBackIntoTheFolderItCameFrom) {
  auto site = home_ / "work" / "site";
  write(site / "index.html", "<h1>hi</h1>");
  write(site / "css" / "site.css", "body{}");
  auto job = job_of(ask("cloud.send", {{"paths", {site.string()}}, {"project", "site"}}));

  auto asked = call_to_cloud("transfer.receive");
  EXPECT_EQ(asked["job"], job);
  EXPECT_EQ(asked["kind"], "folder");
  EXPECT_EQ(asked["direction"], "to-cloud");
  EXPECT_EQ(asked["project"], "site");
  EXPECT_TRUE(asked.contains("then") && asked["then"].is_null());
  auto waiting = record_in(job, "waiting");
  EXPECT_EQ(waiting["direction"], "to_cloud");
  EXPECT_EQ(waiting["project"], "site");
  auto got = receive(asked);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(slurp(machine.workspace / "site" / "css" / "site.css"), "body{}");
  ASSERT_TRUE(driver->send(room->tell_macs(
      "transfer",
      {{"job", job}, {"transfer_id", asked["transfer_id"]}, {"direction", "to-cloud"}, {"phase", "done"}})));
  record_in(job, "done");

  // The cloud machine changes the project, is asked for it back and sends it.
  write(machine.workspace / "site" / "index.html", "<h1>hello</h1>");
  auto back_job = job_of(ask("cloud.bring_back", {{"project", "site"}, {"task_id", "t1"}}));
  auto back_asked = call_to_cloud("transfer.send");
  EXPECT_EQ(back_asked, (Json{{"project", "site"}, {"task_id", "t1"}, {"job", back_job}, {"request_id", nullptr}}));
  EXPECT_EQ(record_in(back_job, "packing")["direction"], "to_mac");
  auto service = host_service();
  auto quiet = transfer::Reporter::quiet();
  auto sent_back = transfer::flow::send_back(machine, "site", {.title = "Fix menu"}, service, host_keys(), quiet);
  ASSERT_TRUE(sent_back) << sent_back.error();
  // Where the cloud machine says the project came from is not where it goes.
  auto elsewhere = home_ / "elsewhere";
  Json origin{{"mac_name", "Mac"}, {"path", elsewhere.string()}};
  ASSERT_TRUE(driver->send(room->tell_macs("transfer", {{"job", std::string(32, 'f')},
                                                        {"transfer_id", sent_back->transfer_id},
                                                        {"direction", "to-mac"},
                                                        {"phase", "waiting"},
                                                        {"origin", origin}})));
  ASSERT_TRUE(driver->send(room->tell_macs("transfer", {{"job", back_job},
                                                        {"transfer_id", sent_back->transfer_id},
                                                        {"direction", "to-mac"},
                                                        {"phase", "waiting"},
                                                        {"project", "site"},
                                                        {"origin", origin},
                                                        {"request_id", nullptr}})));
  auto done = call_to_cloud("transfer.done");
  auto record = record_in(back_job, "done");
  ASSERT_TRUE(record["result"]["folder"].is_string()) << record;
  fs::path folder = record["result"]["folder"].get<std::string>();
  EXPECT_EQ(folder.parent_path(), site);
  EXPECT_TRUE(folder.filename().string().starts_with("From Vorn Cloud")) << folder;
  EXPECT_EQ(slurp(folder / "index.html"), "<h1>hello</h1>");
  EXPECT_EQ(slurp(site / "index.html"), "<h1>hi</h1>");
  EXPECT_EQ(done, (Json{{"project", "site"},
                        {"transfer_id", sent_back->transfer_id},
                        {"branch", nullptr},
                        {"folder", folder.string()},
                        {"request_id", nullptr}}));
  EXPECT_FALSE(fs::exists(elsewhere));
  auto unknown = record_in(std::string(32, 'f'), "waiting");
  EXPECT_FALSE(unknown.contains("result"));
}

TEST_F(CloudTransfers, AGitRepositoryGoesOverAsGitAndAContinuedTaskCarriesItsHandOff) {
  auto tool = home_ / "work" / "tool";
  write(tool / "main.c", "int main(void) { return 0; }\n");
  git(tool, "init -q");
  git(tool, "add -A");
  git(tool, "commit -qm first");
  auto job = job_of(
      ask("cloud.send", {{"paths", {tool.string()}}, {"then", {{"start", {{"kind", "claude"}, {"request", "Go"}}}}}}));
  auto asked = call_to_cloud("transfer.receive");
  EXPECT_EQ(asked["job"], job);
  EXPECT_EQ(asked["kind"], "git");
  EXPECT_EQ(asked["then"], (Json{{"start", {{"kind", "claude"}, {"request", "Go"}}}}));
  auto got = receive(asked);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->kind, transfer::archive::Kind::git);
  EXPECT_TRUE(fs::exists(got->path / ".git"));
  EXPECT_FALSE(got->manifest.handoff);

  core->calls.clear();
  auto notes = home_ / "work" / "notes";
  write(notes / "todo.txt", "menu\n");
  auto continued = job_of(ask("cloud.continue", {{"folder", notes.string()},
                                                 {"title", "Fix the menu"},
                                                 {"kind", "codex"},
                                                 {"request", "Make the menu open on hover"},
                                                 {"last_said", "I changed the CSS."}}));
  auto handed = call_to_cloud("transfer.receive");
  EXPECT_EQ(handed["job"], continued);
  EXPECT_EQ(handed["kind"], "folder");
  auto taken = receive(handed);
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_TRUE(taken->manifest.handoff);
  EXPECT_EQ(
      *taken->manifest.handoff,
      (transfer::archive::Handoff{"codex", "Fix the menu", "Make the menu open on hover",
                                  transfer::back::continue_summary("Fix the menu", "I changed the CSS.", notes)}));
}

TEST_F(CloudTransfers, APhonesBringBackRequestIsAskedOfTheCloudMachine) {
  Json request{{"request_id", "r1"}, {"project", "site"}, {"task_id", "t2"}};
  ASSERT_TRUE(driver->send(room->tell_macs("bring_back", request)));
  auto asked = call_to_cloud("transfer.send");
  EXPECT_EQ(asked["project"], "site");
  EXPECT_EQ(asked["task_id"], "t2");
  EXPECT_EQ(asked["request_id"], "r1");
  ASSERT_TRUE(asked["job"].is_string());
  auto record = record_in(asked["job"].get<std::string>(), "packing");
  EXPECT_EQ(record["direction"], "to_mac");
  auto status = ask("cloud.status");
  EXPECT_EQ(status["result"]["bring_back_asked"], Json::array({request}));
}

TEST_F(CloudTransfers, ACancelledUploadEndsCancelled) {
  auto big = home_ / "work" / "big";
  write(big / "a.txt", std::string(100'000, 'a'));
  auto stalled = services->send("POST", "/control/transfer/stall");
  ASSERT_TRUE(stalled && stalled->status == 200);
  auto job = job_of(ask("cloud.send", {{"paths", {big.string()}}}));
  // The project is named from the start, not once packing has ended.
  EXPECT_EQ(record_in(job, "uploading")["project"], "big");
  EXPECT_EQ(ask("cloud.cancel_transfer", {{"transfer_id", job}})["result"],
            (Json{{"transfer_id", job}, {"phase", "failed"}, {"error", {{"code", "cancelled"}}}}));
  auto released = services->send("POST", "/control/transfer/release");
  ASSERT_TRUE(released && released->status == 200);
  auto failed = record_in(job, "failed");
  EXPECT_EQ(failed["error"]["code"], "cancelled");
  for (const auto& c : core->calls) EXPECT_NE(c.method, "transfer.receive");
}

TEST_F(CloudTransfers, BadRequestsChangeNothing) {
  // The keeper thread of the service may write its book meanwhile: what it
  // holds must stay the same.
  auto marks = home_ / "config" / "wendle" / "cloud-marks.json";
  auto marks_before = cloud::marks::Book::load(marks);
  auto vault_of = [&] {
    cloud::store::KeychainVault keeper(std::make_unique<secret_store::FileStore>(keychain()),
                                       cloud::store::keychain_service(env::Fixed{}));
    auto held = keeper.load();
    EXPECT_TRUE(held && *held);
    auto vault = held && *held ? **held : cloud::store::Vault{};
    // Every message sealed or taken raises a number; the rest stays.
    if (vault.machine) vault.machine->seq = vault.machine->host_seq = 0;
    return vault;
  };
  auto vault_before = vault_of();
  struct Case {
    std::string method;
    Json params;
    std::string code;
    std::string message;
  };
  std::vector<Case> cases{
      {"cloud.delete", Json::object(), "bad_request", "Deleting Di duver needs confirm: \"delete\"."},
      {"cloud.sign_in", {{"kind", "vibe"}}, "bad_request", "Vorn Cloud runs Claude Code and Codex."},
      {"cloud.frobnicate", Json::object(), "unknown_method", "No method cloud.frobnicate."},
      {"cloud.send",
       {{"paths", {(home_ / "missing").string()}}},
       "no_such_folder",
       "There's no " + (home_ / "missing").string() + " on this Mac to send."},
      // Only what is inside the home folder is sent, as a task starts only
      // there: not a system folder, not the home folder whole, not a link
      // in it that leads out, and not when any one of several is outside.
      {"cloud.send",
       {{"paths", {"/etc"}}},
       "bad_folder",
       "Vorn sends only what's inside your home folder, so not /etc."},
      {"cloud.send",
       {{"paths", {home_.string()}}},
       "bad_folder",
       "Vorn sends only what's inside your home folder, so not " + home_.string() + "."},
      {"cloud.send",
       {{"paths", {(home_ / "etc").string()}}},
       "bad_folder",
       "Vorn sends only what's inside your home folder, so not " + (home_ / "etc").string() + "."},
      {"cloud.send",
       {{"paths", {(home_ / "work").string(), "/etc/passwd"}}},
       "bad_folder",
       "Vorn sends only what's inside your home folder, so not /etc/passwd."},
  };
  write(home_ / "work" / "a.txt", "a");
  fs::create_directory_symlink("/etc", home_ / "etc");
  for (const auto& c : cases)
    EXPECT_EQ(ask(c.method, c.params), (Json{{"error", {{"code", c.code}, {"message", c.message}}}, {"id", "r"}}))
        << c.method;
  EXPECT_TRUE(ask("cloud.status")["result"]["transfers"].empty());
  EXPECT_TRUE(core->calls.empty());
  for (const auto& seen : services->requests()) EXPECT_NE(seen["method"], "DELETE") << seen;
  EXPECT_EQ(cloud::marks::Book::load(marks), marks_before);
  auto vault_after = vault_of();
  EXPECT_EQ(vault_after, vault_before);
}

TEST_F(CloudTransfers, TheMarksRowsReachTheServicesKeeper) {
  struct Case {
    std::string method;
    Json params;
    Json reply;
  };
  std::vector<Case> cases{
      {"cloud.marks", Json::object(), {{"result", {{"marks", Json::array()}}}}},
      {"cloud.dismiss_notice", {{"id", "n1"}}, {{"result", {{"dismissed", false}}}}},
      {"cloud.mark", {{"target", "nobody"}}, nullptr},
      {"cloud.leaving", Json::object(), nullptr},
  };
  for (const auto& c : cases) {
    auto reply = ask(c.method, c.params);
    reply.erase("id");
    if (c.reply.is_null()) {
      // Refused by the keeper itself, not for want of its hands.
      ASSERT_TRUE(reply.contains("error")) << c.method << " " << reply;
      EXPECT_NE(reply["error"]["code"], "busy") << c.method;
    } else {
      EXPECT_EQ(reply, c.reply) << c.method;
    }
  }
  auto goodbye = ask("cloud.goodbye", {{"reason", "nap"}});
  EXPECT_TRUE(goodbye.contains("result")) << goodbye;
}

TEST_F(CloudTransfers, AnApiKeyGoesToTheCloudMachineAndNowhereElse) {
  const std::string key = "sk-ant-secret-4711-key";
  auto reply = ask("cloud.sign_in", {{"kind", "claude"}, {"api_key", key}});
  EXPECT_TRUE(reply.contains("result")) << reply;
  EXPECT_EQ(call_to_cloud("agents.sign_in"), (Json{{"kind", "claude"}, {"api_key", key}}));
  wendle->close_stdin();
  ASSERT_TRUE(wendle->wait());
  EXPECT_EQ(wendle->err().find(key), std::string::npos);
  EXPECT_EQ(wendle->out().find(key), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(slurp(entry.path()).find(key), std::string::npos) << entry.path();
  }
}

}  // namespace
