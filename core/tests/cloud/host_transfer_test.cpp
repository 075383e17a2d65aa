// The host's transfers between a temporary Mac (a home with the person's
// project) and a temporary cloud machine (workspace, data folder and a
// paired Mac in host.json), through the transfer stand-in in its host mode
// and a scripted local service.
#include "cloud/host_transfer/host_transfer.h"

#include <gtest/gtest.h>

#include <set>

#include "base/json/read.h"
#include "common/base64.h"
#include "common/hpke.h"
#include "host_scripted.h"
#include "transfer/flow/flow.h"
#include "transfer/transfer_fixture.h"
#include "transfer_standin.h"

namespace {

namespace fs = std::filesystem;
using cloud::host::HostCore;
using cloud::room::CallError;
using host_test::Scripted;
using Json = nlohmann::json;

const std::string kToken = "tok-0123456789";

// Sets up both ends of a transfer. The test's thread plays the Mac and uploads through send; the
// core plays the cloud machine, whose jobs run on workers and report through core->events. A test
// of a job therefore starts it, waits with finished and only then looks at the files, the events
// or the lines the local service was sent.
class HostTransferTest : public transfer_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    auto made =
        services::transfer::Standin::start({.tls = false, .credential = "Machine " + kToken, .part_size = 64 * 1024});
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();

    // Each side needs its own private key and the other's public one. derive_private has to give
    // the same key for the same word: the two calls with "cloud" make the Mac's peer match the key
    // saved in host.json.
    mac_keys.own = hpke::derive_private("mac");
    mac_keys.peer = *hpke::public_of(hpke::derive_private("cloud"));
    auto host_key = hpke::derive_private("cloud");
    cloud::store::HostIdentity identity;
    identity.room = std::string(32, 'r');
    identity.key = base64::encode(std::span<const uint8_t>(host_key.data(), host_key.size()));
    auto mac_public = *hpke::public_of(mac_keys.own);
    identity.devices.push_back({.device_id = "mac1",
                                .kind = "mac",
                                .name = "Studio",
                                .hpke_key = base64::encode(std::span<const uint8_t>(mac_public.data(), 32))});
    // The phone has the Mac's own key, so a request from phone1 is refused for its kind of device
    // and not for a bad key.
    identity.devices.push_back(
        {.device_id = "phone1", .kind = "phone", .name = "Phone", .hpke_key = identity.devices[0].hpke_key});
    ASSERT_TRUE(identity.save(data() / "host.json"));

    given.set("VORN_HOST_DATA", data().string())
        .set("VORN_WORKSPACE", workspace().string())
        .set("VORN_AI_URL", standin->url())
        .set("VORN_MACHINE_TOKEN", kToken);
    cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", data(), dir / "agents",
                                   panex::Owned::vorn(dir / "panex.toml")};
    // The settings point at the fixture's given, which therefore has to outlive the core: it is
    // declared before core, and TearDown lets go of the core first.
    settings.env = &given;
    core = HostCore::make(std::move(settings));
  }
  void TearDown() override {
    // The workers hold the core: wait until they are done with it.
    EXPECT_TRUE(eventually([&] { return core->running_jobs.load() == 0; }));
    core.reset();
    standin.reset();
    TransferTest::TearDown();
  }

  fs::path data() const { return dir / "cloud/data"; }
  fs::path workspace() const { return dir / "cloud/workspace"; }

  // The Mac sends a folder; its transfer id.
  std::string send(const fs::path& folder) {
    transfer::service::Service mac(standin->url(), false,
                                   [] { return transfer::Result<std::string>("Machine " + kToken); });
    auto r = transfer::Reporter::quiet();
    auto sent = transfer::flow::send_to_cloud({folder}, {.mac_name = "Studio", .day = "2026-05-01"}, mac, mac_keys, r);
    EXPECT_TRUE(sent) << (sent ? "" : transfer::to_string(sent.error()));
    return sent ? sent->transfer_id : "";
  }

  // Looks every 10 ms for up to 120 seconds. The call after the deadline catches a condition that
  // came true during the last sleep.
  static bool eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  std::vector<Json> events() {
    std::vector<Json> out;
    // A named guard: a temporary one would unlock before the loop runs.
    auto held = core->events.lock();
    for (const auto& [name, value] : *held) {
      EXPECT_EQ(name, "transfer");
      out.push_back(value);
    }
    return out;
  }
  // The events of the job once its last one came.
  std::vector<Json> finished(const std::set<std::string>& last) {
    // Both conditions are needed: the last phase can be queued while its worker still runs, and a
    // count of zero alone says nothing about the outcome. Events of an earlier job would count
    // here too, so a test with two jobs clears them in between.
    EXPECT_TRUE(eventually([&] {
      auto all = events();
      return core->running_jobs.load() == 0 && !all.empty() && last.contains(all.back().value("phase", ""));
    }));
    return events();
  }
  // Joins neighbouring repeats, as one phase may send several events: downloading, downloading,
  // opening becomes downloading, opening. A phase that comes back later is listed again.
  static std::vector<std::string> phases(const std::vector<Json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      std::string phase = e.value("phase", "");
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }

  std::unique_ptr<services::transfer::Standin> standin;
  transfer::seal::Keys mac_keys;
  env::Fixed given{env::process()};
  std::shared_ptr<HostCore> core;
};

TEST_F(HostTransferTest, ReceivesAFolderAndStartsItsTask) {
  write(dir / "home/site/index.html", "<h1>hi</h1>");
  const std::string id = send(dir / "home/site");
  // The service has to listen before receive is called, since the job connects to it from its own
  // thread once the folder is unpacked.
  Scripted local(dir / "local.sock", {R"({"id":"h","result":{"target":"site-1"}})"
                                      "\n"});
  // A size of -1 doesn't stop the transfer. The request names no job, so the transfer id serves as
  // the job in the answer and the events.
  auto accepted = cloud::host_transfer::receive(
      *core, Json{{"from_device", "mac1"},
                  {"transfer_id", id},
                  {"size", -1},
                  {"then", {{"start", {{"kind", "vibe"}, {"request", "add a dark mode"}}}}}});
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(*accepted, (Json{{"accepted", true}, {"job", id}}));

  auto got = finished({"done", "failed"});
  EXPECT_EQ(phases(got), (std::vector<std::string>{"downloading", "opening", "unpacking", "starting", "done"}));
  for (const auto& e : got) {
    EXPECT_EQ(e["job"], id);
    EXPECT_EQ(e["transfer_id"], id);
    EXPECT_EQ(e["direction"], "to-cloud");
    EXPECT_TRUE(e["error"].is_null());
  }
  EXPECT_EQ(got.back()["result"], Json::parse(R"({"kind":"folder","project":"site","replaced":false})"));
  EXPECT_EQ(slurp(workspace() / "site/index.html"), "<h1>hi</h1>");

  auto lines = local.lines();
  ASSERT_EQ(lines.size(), 1u);
  auto request = Json::parse(lines[0]);
  EXPECT_EQ(request["method"], "task.start");
  EXPECT_EQ(request["params"],
            (Json{{"agent_kind", "claude"},
                  {"folder", (workspace() / "site").string()},
                  {"prompt",
                   "You're continuing a task begun on the user's Mac. The task: add a dark mode. Where it stood: . "
                   "The project was copied here with its uncommitted changes, on a branch of its own. Carry on."}}));
}

TEST_F(HostTransferTest, ReceivesAGitBundleOnATaskBranchAndSendsTheWorkBack) {
  repo(dir / "home/app");
  write(dir / "home/app/app.txt", "one\n");
  sh(dir / "home/app", "git add -A && git commit -qm first");
  const std::string id = send(dir / "home/app");
  // The replies are used in order across two jobs: the first answers task.start during the
  // receive, the second refuses task.recap while the work is sent back.
  Scripted local(dir / "local.sock", {R"({"id":"h","result":{}})"
                                      "\n",
                                      R"({"id":"h","error":{"code":"no_such_task","message":"Gone."}})"
                                      "\n"});
  ASSERT_TRUE(cloud::host_transfer::receive(
      *core, Json{{"from_device", "mac1"},
                  {"transfer_id", id},
                  {"job", "j1"},
                  {"then", {{"start", {{"title", "Fix the menu"}, {"kind", "codex"}}}}}}));
  auto got = finished({"done", "failed"});
  ASSERT_EQ(got.back()["phase"], "done") << got.back();
  EXPECT_EQ(got.back()["result"]["kind"], "git");
  EXPECT_TRUE(sh(workspace() / "app", "git symbolic-ref --short HEAD").starts_with("vorn/cloud-"));
  EXPECT_EQ(Json::parse(local.lines()[0])["params"]["agent_kind"], "codex");

  // The agent's work goes back; a recap that can't be read doesn't stop it.
  sh(workspace() / "app", "git config user.name Agent && git config user.email a@example.invalid");
  write(workspace() / "app/app.txt", "two\n");
  sh(workspace() / "app", "git commit -qam second");
  // The receive's events would otherwise head the list, and the first phase checked below would be
  // downloading and not packing.
  core->events.lock()->clear();
  auto sent = cloud::host_transfer::send_back(
      *core, Json{{"from_device", "mac1"}, {"project", "app"}, {"task_id", "t1"}, {"request_id", 7}});
  ASSERT_TRUE(sent) << sent.error().message;
  const std::string job = (*sent)["job"];
  EXPECT_EQ(job.size(), 32u);
  // A send back ends in waiting, not done: the upload is complete and the Mac has yet to fetch it.
  auto back = finished({"waiting", "failed"});
  ASSERT_EQ(back.back()["phase"], "waiting") << back.back();
  EXPECT_EQ(phases(back).front(), "packing");
  const Json& waiting = back.back();
  EXPECT_EQ(waiting["direction"], "to-mac");
  EXPECT_EQ(waiting["project"], "app");
  EXPECT_EQ(waiting["kind"], "git");
  EXPECT_EQ(waiting["request_id"], 7);
  EXPECT_EQ(waiting["done_bytes"], waiting["size"]);
  EXPECT_TRUE(waiting["transfer_id"].is_string());
  EXPECT_TRUE(standin->exists(waiting["transfer_id"]));
  // Only the last event carries the transfer id; the ones before it have null. Writing i + 1 <
  // size() also holds for an empty list, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < back.size(); ++i) EXPECT_TRUE(back[i]["transfer_id"].is_null());
  EXPECT_EQ(Json::parse(local.lines()[1])["method"], "task.recap");

  // The Mac has taken it.
  auto done = cloud::host_transfer::back_done(*core, Json{{"project", "app"}, {"branch", "vorn/x"}, {"request_id", 7}});
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, (Json{{"ok", true}}));
  auto record = Json::parse(slurp(data() / "back/app.json"));
  EXPECT_EQ(record["state"], "on_the_mac");
  EXPECT_EQ(record["branch"], "vorn/x");
  EXPECT_TRUE(record["folder"].is_null());
  EXPECT_EQ(*core->backs.lock(), std::vector<std::string>{"app"});
}

TEST_F(HostTransferTest, AReceiveWithNothingToStartAndOneThatFails) {
  write(dir / "home/notes/a.txt", "a");
  const std::string id = send(dir / "home/notes");
  // There is no then, so no agent is started and the starting phase is absent below. A size of 2.5
  // doesn't stop the receive either.
  ASSERT_TRUE(cloud::host_transfer::receive(*core, Json{{"from_device", "mac1"}, {"transfer_id", id}, {"size", 2.5}}));
  auto got = finished({"done", "failed"});
  EXPECT_EQ(phases(got), (std::vector<std::string>{"downloading", "opening", "unpacking", "done"}));

  // An id in upper case is one; the service doesn't know it.
  core->events.lock()->clear();
  // 32 letters F make a well-formed hex id, so the request is accepted and the failure comes only
  // from the job, as an event. The job keeps the id's upper case.
  const std::string unknown(32, 'F');
  auto accepted = cloud::host_transfer::receive(*core, Json{{"from_device", "mac1"}, {"transfer_id", unknown}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ((*accepted)["job"], unknown);
  auto failed = finished({"done", "failed"});
  ASSERT_EQ(failed.back()["phase"], "failed");
  EXPECT_TRUE(failed.back()["error"]["code"].is_string()) << failed.back();
  EXPECT_EQ(failed.back()["transfer_id"], unknown);
}

// These refusals are returned by the call itself. Trouble after a request is accepted comes
// through events, so the checks further down expect no event and no running job.
TEST_F(HostTransferTest, RefusalsBeforeAnyWork) {
  const std::string good(32, 'A');
  struct Case {
    const char* what;
    Json params;
    std::string code;
  };
  // A transfer id is exactly 32 hex digits: 31 and 33 miss the length, while 31 letters a and a g
  // have the length but one character outside hex.
  const std::vector<Case> receives = {
      {"a phone", {{"from_device", "phone1"}, {"transfer_id", good}}, "not_paired"},
      {"no device", {{"transfer_id", good}}, "not_paired"},
      {"31 digits", {{"from_device", "mac1"}, {"transfer_id", std::string(31, 'a')}}, "bad_request"},
      {"33 digits", {{"from_device", "mac1"}, {"transfer_id", std::string(33, 'a')}}, "bad_request"},
      {"a g", {{"from_device", "mac1"}, {"transfer_id", std::string(31, 'a') + "g"}}, "bad_request"},
  };
  for (const auto& c : receives) {
    auto refused = cloud::host_transfer::receive(*core, c.params);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().code, c.code) << c.what;
  }

  fs::create_directories(workspace() / "real");
  for (const char* device : {"phone1", ""}) {
    auto refused = cloud::host_transfer::send_back(*core, Json{{"from_device", device}, {"project", "real"}});
    ASSERT_FALSE(refused) << device;
    EXPECT_EQ(refused.error(), (CallError{"not_paired", "This Mac isn't paired with Di duver yet."}));
  }
  fs::create_directories(dir / "outside");
  // A link to a folder elsewhere isn't a project; if it were, send_back would pack files from
  // outside the workspace.
  fs::create_directory_symlink(dir / "outside", workspace() / "linked");
  // The .git folder does exist, so it is refused for its name and not for being missing.
  fs::create_directories(workspace() / ".git");
  for (const char* project : {"", "../x", "a/b", ".git", "linked", "missing"}) {
    auto refused = cloud::host_transfer::send_back(*core, Json{{"from_device", "mac1"}, {"project", project}});
    ASSERT_FALSE(refused) << project;
    EXPECT_EQ(refused.error(), (CallError{"no_such_project", "That project isn't on Di duver any more."})) << project;
  }
  for (const char* project : {"", "../x", "a/b", ".git"}) {
    auto refused = cloud::host_transfer::back_done(*core, Json{{"project", project}});
    ASSERT_FALSE(refused) << project;
    EXPECT_EQ(refused.error().code, "no_such_project") << project;
    auto started = cloud::host_transfer::continue_start(*core, Json{{"project", project}});
    ASSERT_FALSE(started) << project;
    EXPECT_EQ(started.error().code, "no_such_project") << project;
  }
  // Taken as it stands, "../x" would turn back/../x.json into x.json in the data folder. Neither
  // that file nor the back folder may have been made by the refused calls.
  EXPECT_FALSE(fs::exists(data() / "back"));
  EXPECT_FALSE(fs::exists(data() / "x.json"));
  EXPECT_TRUE(core->events.lock()->empty());
  EXPECT_EQ(core->running_jobs.load(), 0u);

  // A record that can't be written: "io_failed" and nothing queued.
  write(data() / "back", "a file where the folder goes");
  // The name real passes the check, so what fails is the write under back, now a plain file. The
  // project mustn't be queued without its record, so backs stays empty.
  auto unwritable = cloud::host_transfer::back_done(*core, Json{{"project", "real"}});
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().code, "io_failed");
  EXPECT_TRUE(core->backs.lock()->empty());

  // Without the service's address or the machine's credential.
  env::Fixed no_token(given);
  // This changes a copy, so the core's own environment keeps its token.
  no_token.unset("VORN_MACHINE_TOKEN");
  EXPECT_EQ(cloud::host_transfer::transfer_service(no_token).error(),
            (CallError{"network", "The transfer couldn't reach Vorn's service. Check your connection."}));
}

TEST_F(HostTransferTest, ContinueStartsTheAgentThroughTheLocalService) {
  fs::create_directories(workspace() / "site");
  Scripted local(dir / "local.sock", {R"({"id":"h","result":{"target":"site-1"}})"
                                      "\n",
                                      R"({"id":"h","error":{"code":"bad_folder","message":"No."}})"
                                      "\n"});
  // continue_start waits for the service and returns its result or error directly, so there is no
  // job to wait for with finished.
  EXPECT_EQ(cloud::host_transfer::continue_start(*core, Json{{"project", "site"}}), (Json{{"target", "site-1"}}));
  EXPECT_EQ(cloud::host_transfer::continue_start(
                *core, Json{{"project", "site"}, {"title", "T"}, {"kind", "vibe"}, {"summary", "half done"}}),
            std::unexpected(CallError{"bad_folder", "No."}));
  auto lines = local.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[0])["params"]["prompt"],
            "You're continuing a task begun on the user's Mac. The task: . Where it stood: nothing more is known. "
            "The project was copied here with its uncommitted changes, on a branch of its own. Carry on.");
  // The first request gives no kind and gets claude; the second one's vibe is passed on as it is.
  EXPECT_EQ(Json::parse(lines[0])["params"]["agent_kind"], "claude");
  EXPECT_EQ(Json::parse(lines[1])["params"]["agent_kind"], "vibe");
  EXPECT_NE(
      Json::parse(lines[1])["params"]["prompt"].get<std::string>().find("The task: T. Where it stood: half done."),
      std::string::npos);
}

TEST_F(HostTransferTest, ProgressEventsAndTheBusyCheck) {
  // Without a transfer id the event carries null. The error among the extra fields, here 1, takes
  // the place of the null that stands there otherwise.
  cloud::host_transfer::progress(*core, "j", std::nullopt, "to-mac", Json{{"phase", "waiting"}, {"error", 1}});
  // Extra fields that aren't an object are dropped, so the array leaves just direction, error, job
  // and transfer_id.
  cloud::host_transfer::progress(*core, "j", "t", "to-cloud", Json::array({1}));
  auto got = events();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], Json::parse(R"({"direction":"to-mac","error":1,"job":"j","phase":"waiting","transfer_id":null})"));
  EXPECT_EQ(got[1], Json::parse(R"({"direction":"to-cloud","error":null,"job":"j","transfer_id":"t"})"));

  EXPECT_FALSE(cloud::host_transfer::busy(*core, "api"));
  *core->inbox.lock() = Json{{"entries",
                              {{{"cwd", (workspace() / "api-old").string()}, {"reported", "working"}},
                               {{"cwd", (workspace() / "api/src").string()}, {"reported", "idle"}}}}};
  // Neither entry counts: api-old is working but is another folder with the same beginning, and
  // the agent in api/src is inside the project but idle.
  EXPECT_FALSE(cloud::host_transfer::busy(*core, "api"));
  // Only the second entry changes, so an agent working in a subfolder is enough to make the whole
  // project busy.
  core->inbox.lock()->at("entries")[1]["reported"] = "working";
  EXPECT_TRUE(cloud::host_transfer::busy(*core, "api"));
}

}  // namespace
