// The host's main loop in process, on a clock the test moves: the room
// opened at a relay stand-in, ready reports to a control stand-in, the
// identity saved, moved agents followed and capped.
#include "cloud/host_run/host_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/json/read.h"
#include "control_standin.h"
#include "support/host_local.h"
#include "relay_standin.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::host::HostCore;
using cloud::host::Loop;
using host_test::LocalFake;
using nlohmann::json;
using snapshot_test::TempDir;
using namespace std::chrono_literals;

struct Bench {
  TempDir dir;
  std::unique_ptr<services::relay::Standin> relay;
  std::unique_ptr<services::control::Standin> control;
  std::optional<env::Fixed> env;
  clocks::Manual clock;
  std::shared_ptr<HostCore> core;
  std::optional<LocalFake> local;
  std::optional<Loop> loop;

  explicit Bench(bool with_control = true, bool resumed = false) {
    auto r = services::relay::Standin::start({.tls = false});
    EXPECT_TRUE(r) << r.error();
    relay = std::move(*r);
    relay->serve_in_background();
    env.emplace();
    env->set("VORN_WORKSPACE", (dir / "workspace").string())
        .set("VORN_HOST_DATA", (dir / "data").string())
        .set("PATH", "/nowhere");
    if (with_control) {
      auto c = services::control::Standin::start({.tls = false, .machine_token = "mt"});
      EXPECT_TRUE(c) << c.error();
      control = std::move(*c);
      control->serve_in_background();
      env->set("VORN_AI_URL", control->url()).set("VORN_MACHINE_TOKEN", "mt");
    }
    fs::create_directories(dir / "workspace");
    cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                   panex::Owned::vorn(dir / "panex.toml")};
    settings.env = &*env;
    settings.clock = &clock;
    settings.resumed = resumed;
    core = HostCore::make(std::move(settings));
    local.emplace(dir / "local.sock", host_test::plain_answers());
    auto identity = cloud::store::HostIdentity::fresh();
    auto room = cloud::room::Room::with_clock(*identity, relay->url(), core, [this] { return cloud::wire::now(clock); });
    EXPECT_TRUE(room);
    loop.emplace(Loop{.core = core,
                      .room = std::move(*room),
                      .relay = cloud::relay::Relay(relay->url()),
                      .control = cloud::control::Control::for_machine(*env),
                      .env = &*env,
                      .clock = &clock,
                      .window = 20ms});
    loop->begin();
  }

  void pass() {
    auto next = loop->pass();
    ASSERT_TRUE(next) << next.error();
  }
  std::vector<json> readies() {
    std::vector<json> out;
    for (const auto& seen : control->seen())
      if (seen.path == "/v1/cloud/host/ready") out.push_back(json::parse(seen.body));
    return out;
  }
};

TEST(HostLoop, ReadyReportsAfterOpeningThen300SecondsApart) {
  Bench bench;
  bench.pass();
  EXPECT_TRUE(bench.loop->room.identity.opened);
  EXPECT_TRUE(bench.loop->socket.has_value());
  auto readies = bench.readies();
  ASSERT_EQ(readies.size(), 1u);
  EXPECT_EQ(readies[0], json({{"room", bench.loop->room.identity.room}, {"version", "0.0.0"}, {"cold", true},
                              {"reason", "boot"}}));
  bench.clock.advance(298s);
  bench.pass();
  EXPECT_EQ(bench.readies().size(), 1u);
  bench.clock.advance(2s);
  bench.pass();
  readies = bench.readies();
  ASSERT_EQ(readies.size(), 2u);
  EXPECT_EQ(readies[1]["reason"], "beat");
  // Opening the room marked the identity, and the pass saved it.
  EXPECT_TRUE(cloud::store::HostIdentity::load(bench.dir / "data/host.json").value()->opened);
}

TEST(HostLoop, AnUnwritableIdentityIsSavedOnceItCanBe) {
  Bench bench;
  fs::create_directories(bench.dir / "data");
  // A folder where the file goes makes every save fail.
  fs::create_directories(bench.dir / "data/host.json/in-the-way");
  testing::internal::CaptureStderr();
  bench.pass();
  bench.clock.advance(1s);
  bench.pass();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("host: host.json: "), std::string::npos) << said;
  EXPECT_TRUE(bench.loop->room.dirty);
  fs::remove_all(bench.dir / "data/host.json");
  bench.clock.advance(1s);
  bench.pass();
  EXPECT_FALSE(bench.loop->room.dirty);
  auto saved = cloud::store::HostIdentity::load(bench.dir / "data/host.json");
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->room, bench.loop->room.identity.room);
  EXPECT_TRUE((*saved)->opened);
}

TEST(HostLoop, AwaysFromTheReadyAnswerAreTakenOnce) {
  Bench bench;
  bench.control->set_machine(json{{"state", "running"}});
  auto asked = bench.control->answer("POST", "/v1/cloud/machine/away", "Bearer x", R"({"device_id":"d","reason":"sleep"})");
  ASSERT_EQ(asked.status, 200u) << asked.body;
  const std::string id = json::parse(asked.body).at("away_id");
  testing::internal::CaptureStderr();
  bench.pass();
  for (int i = 0; i < 10000 && bench.core->running_jobs.load() > 0; ++i) std::this_thread::sleep_for(1ms);
  bench.clock.advance(300s);
  bench.pass();
  (void)testing::internal::GetCapturedStderr();
  auto book = bench.core->moved.with([](const cloud::moved::Book& b) { return b; });
  ASSERT_EQ(book.aways.size(), 1u);
  EXPECT_EQ(book.aways[0].away_id, id);
  // The Mac isn't paired: the away failed, and that was reported.
  EXPECT_EQ(book.aways[0].state, "failed");
  EXPECT_EQ(book.aways[0].reason, "sleep");
  auto away = json::parse(bench.control->answer("GET", "/v1/cloud/host/away/" + id, "Machine mt", "").body);
  EXPECT_EQ(away.at("reports"), json::array({{{"state", "failed"}, {"moved", json::array()}, {"skipped", json::array()},
                                               {"running_s", 0}}}));
}

TEST(HostLoop, AMovedAgentIsCappedAfterSixHours) {
  Bench bench;
  *bench.core->moved.lock() = cloud::moved::Book{
      .aways = {cloud::moved::Away{.away_id = std::string(32, 'b'),
                                   .state = "started",
                                   .agents = {cloud::moved::Agent{.target = "api-2", .name = "api", .project = "api",
                                                                  .state = "working"}}}}};
  bench.pass();
  bench.clock.advance(6h - 1s);
  bench.pass();
  EXPECT_EQ(bench.core->moved.with([](const cloud::moved::Book& b) { return b.aways[0].state; }), "started");
  bench.clock.advance(1s);
  bench.pass();
  bench.clock.advance(60s);
  bench.pass();
  auto book = bench.core->moved.with([](const cloud::moved::Book& b) { return b; });
  EXPECT_EQ(book.aways[0].state, "capped");
  EXPECT_EQ(book.aways[0].running_s, 6 * 3600 + 60);
  EXPECT_EQ(bench.local->params_of("agent.interrupt"), std::vector<json>{json({{"target", "api-2"}})});
  EXPECT_TRUE(bench.core->notices.lock()->empty()) << "sent to the phones in the pass";
  bench.clock.advance(1s);
  bench.pass();
  EXPECT_EQ(bench.loop->room.facts.moved, book.rows(cloud::wire::now(bench.clock)));
}

TEST(HostLoop, WithoutAControlServiceAnInvitationIsWrittenOnce) {
  Bench bench(false);
  auto keys = cloud::seal::KeyPair::generate();
  env::Fixed with_key{{"VORN_HOST_PAIR_KEY", keys->public_b64()}};
  bench.loop->env = &with_key;
  bench.pass();
  const fs::path invite = bench.dir / "data/invite.json";
  ASSERT_TRUE(fs::exists(invite));
  struct stat st {};
  ASSERT_EQ(stat(invite.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = snapshot_test::read(invite);
  EXPECT_TRUE(json::parse(first).is_object());
  bench.clock.advance(300s);
  bench.pass();
  EXPECT_EQ(snapshot_test::read(invite), first);
}

TEST(HostLoop, TheResumeListFollowsTheInbox) {
  Bench bench;
  bench.local->answer_with(host_test::plain_answers(json::parse(R"({"entries":[
      {"kind":"claude","origin":"vorn","cwd":"/w/api","target":"api","reported":"working"},
      {"kind":"claude","origin":"yours","cwd":"/w/mine","target":"mine"}]})")));
  bench.pass();
  auto saved = cloud::resume::Resume::load(bench.dir / "data/resume.json");
  ASSERT_EQ(saved.agents.size(), 1u);
  EXPECT_EQ(saved.agents[0].was, "working");
  // An inbox that can't be read leaves the list alone.
  bench.local->answer_with([](const std::string& method, const json&) -> host_test::Answer {
    if (method == "inbox.list") return std::unexpected(std::pair{"busy", "no"});
    return json::object();
  });
  bench.clock.advance(1s);
  bench.pass();
  EXPECT_EQ(bench.loop->resume, saved);
  bench.loop->shut_down();
  EXPECT_EQ(cloud::resume::Resume::load(bench.dir / "data/resume.json"), saved);
}

}  // namespace
