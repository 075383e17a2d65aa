// The host's main loop in process, on a clock the test moves: the room
// opened at a relay stand-in, ready reports to a control stand-in, the
// identity saved, moved agents followed and capped.
#include "cloud/host_run/host_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "base/http/http.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "control_standin.h"
#include "support/host_local.h"
#include "relay_standin.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::host::HostCore;
using cloud::host::Loop;
using host_test::LocalFake;
using Json = nlohmann::json;
using snapshot_test::TempDir;
using namespace std::chrono_literals;

struct Bench {
  TempDir dir;
  std::unique_ptr<services::relay::Standin> relay;
  // Stays null when the constructor is given `with_control` false, so `readies()` may be called
  // only on a bench that has a control service.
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
    // With PATH set to a folder like this, no program installed on the test machine is found
    // through it, so results don't depend on what is installed there.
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
    // The socket path given here is the one `local` listens on further down, so the core's local
    // calls end at the fake.
    cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                   panex::Owned::vorn(dir / "panex.toml")};
    settings.env = &*env;
    // The core, the room and the loop all read this one clock, so a single `advance` moves time
    // for all three. A part left on the real clock would break the tests that count seconds.
    settings.clock = &clock;
    settings.resumed = resumed;
    core = HostCore::make(std::move(settings));
    local.emplace(dir / "local.sock", host_test::plain_answers());
    auto identity = cloud::store::HostIdentity::fresh();
    // The room takes its time from a function that captures `this`, so a Bench must stay where it
    // was built: a moved or copied one would leave the room reading the old clock.
    auto room =
        cloud::room::Room::with_clock(*identity, relay->url(), core, [this] { return cloud::wire::now(clock); });
    EXPECT_TRUE(room);
    loop.emplace(Loop{.core = core,
                      .room = std::move(*room),
                      .relay = cloud::relay::Relay(relay->url()),
                      .control = cloud::control::Control::for_machine(*env),
                      .env = &*env,
                      .clock = &clock,
                      .window = 20ms});
    // Run once before the first pass. Tests that change the room, the environment or the files do
    // so after this and before their own first `pass()`.
    loop->begin();
  }

  void pass() {
    // The assertion returns from this helper and not from the test that called it, so a failed
    // pass is recorded while the test goes on to its own checks.
    auto next = loop->pass();
    ASSERT_TRUE(next) << next.error();
  }
  // A request to the relay stand-in's test paths; its reply's body.
  Json relay_control(const std::string& path, const Json& body) {
    auto got = http::send({.method = "POST", .url = relay->url() + path, .body = ::json::wire(body)}, {.limit = 10s});
    EXPECT_TRUE(got) << got.error().detail;
    // Null stands for a reply that didn't come or isn't JSON. The failed expectation above has
    // already marked the test, and the caller can go on without an exception.
    if (!got) return nullptr;
    EXPECT_EQ(got->status, 200u) << path << " " << got->body;
    return ::json::parse(got->body).value_or(nullptr);
  }
  Json relay_room() {
    auto got = http::send({.method = "GET", .url = relay->url() + "/control/rooms"}, {.limit = 10s});
    if (!got) return nullptr;
    // Indexing with `[]` on a JSON value that can be changed adds a null where a key is absent. A
    // room the relay doesn't know therefore comes back as null, and looking up "devices" in it and
    // asking `contains` gives false instead of throwing.
    return ::json::parse(got->body).value_or(Json::object())["rooms"][loop->room.identity.room];
  }
  void pair_a_mac() {
    // Puts the device straight into the identity, with no pairing exchange. Call it before the
    // first pass if the opening of the room is to see a paired host.
    loop->room.identity.devices.push_back({.device_id = "m1", .kind = "mac", .name = "Mac", .token_hash = "h1"});
  }
  // Passes a second apart until `done`, or gives up after many.
  template <class Done>
  bool pass_until(Done done) {
    // `done` is asked before each pass, so a condition that already holds costs no time. The limit
    // is 200 passes, which is 200 s on the manual clock and so less than the 300 s between two
    // ready reports.
    for (int i = 0; i < 200 && !done(); ++i) {
      clock.advance(1s);
      pass();
    }
    // Asked once more, because the last of the 200 passes may be the one that made it true.
    return done();
  }
  std::vector<Json> readies() {
    std::vector<Json> out;
    for (const auto& seen : control->seen())
      if (seen.path == "/v1/cloud/host/ready") out.push_back(Json::parse(seen.body));
    return out;
  }
};

// Paired or not, the reports go out at once after the opening, then at
// most every 300 s; a refused one makes the next due 300 s later.
TEST(HostLoop, ReadyReportsAfterOpeningThen300SecondsApart) {
  for (bool paired : {false, true}) {
    // A new bench for each case, so the clock, the reports and the saved identity of the unpaired
    // run don't reach the paired one.
    Bench bench;
    if (paired) bench.pair_a_mac();
    bench.pass();
    EXPECT_TRUE(bench.loop->room.identity.opened);
    EXPECT_TRUE(bench.loop->socket.has_value());
    auto readies = bench.readies();
    ASSERT_EQ(readies.size(), 1u) << paired;
    // The whole body is compared, so a field added to the report or dropped from it fails here.
    EXPECT_EQ(
        readies[0],
        Json({{"room", bench.loop->room.identity.room}, {"version", "0.0.0"}, {"cold", true}, {"reason", "boot"}}));
    // The first report went out at 0 s. The passes at 5 s and 5 + 294 = 299 s must add none, and
    // the one at 300 s must add the second.
    bench.clock.advance(5s);
    bench.pass();
    bench.clock.advance(294s);
    bench.pass();
    EXPECT_EQ(bench.readies().size(), 1u) << paired;
    bench.clock.advance(1s);
    bench.pass();
    readies = bench.readies();
    ASSERT_EQ(readies.size(), 2u) << paired;
    EXPECT_EQ(readies[1]["reason"], "beat");
    // Opening the room marked the identity, and the pass saved it.
    EXPECT_TRUE(cloud::store::HostIdentity::load(bench.dir / "data/host.json").value()->opened);
  }
}

TEST(HostLoop, ARefusedReadyReportIsTriedAgain300SecondsLater) {
  Bench bench;
  bench.control->script("/v1/cloud/host/ready", "500");
  testing::internal::CaptureStderr();
  bench.pass();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("host: Vorn's service didn't answer ready ("), std::string::npos) << said;
  ASSERT_EQ(bench.readies().size(), 1u);
  // A failure doesn't shorten the wait: at 299 s there is still one report, and the second comes
  // at 299 + 1 = 300 s.
  bench.clock.advance(299s);
  bench.pass();
  EXPECT_EQ(bench.readies().size(), 1u);
  bench.clock.advance(1s);
  bench.pass();
  auto readies = bench.readies();
  ASSERT_EQ(readies.size(), 2u);
  // Only an answered report turns the reason into a beat.
  EXPECT_EQ(readies[1]["reason"], "boot");
}

// The Mac asked for a machine before its host came up: the host's first
// report, at once after it opened the room, brings the pairing request.
TEST(HostLoop, TheFirstReadyReportBringsTheMacsPairingRequest) {
  Bench bench;
  auto mac = cloud::seal::KeyPair::generate();
  auto made = bench.control->answer("POST", "/v1/cloud/machine", "Bearer x",
                                    ::json::wire(Json{{"pair_key", mac->public_b64()}, {"lang", "en"}}));
  ASSERT_EQ(made.status, 200u) << made.body;
  EXPECT_EQ(Json::parse(made.body)["state"], "starting");
  bench.pass();
  EXPECT_EQ(bench.readies().size(), 1u);
  const Json pairing = bench.control->machine()["pairing"];
  EXPECT_EQ(pairing["pair_id"], "pair1");
  // The pairing must carry the public key of the very room the loop runs, since that is the key
  // the Mac gets to know its host by.
  EXPECT_EQ(pairing["host_key"], bench.loop->room.keys.public_b64());
  EXPECT_TRUE(bench.loop->room.identity.pairing.has_value());
  EXPECT_EQ(bench.control->machine()["state"], "ready");
}

TEST(HostLoop, ARoomTheRelayLostIsOpenedAgainWithItsDevices) {
  Bench bench;
  // Added before the room is first opened. The test then looks for this same "p1" at the relay
  // after the room was lost, which shows that the reopening passes on the identity's devices and
  // not just the room's id.
  bench.loop->room.identity.devices.push_back({.device_id = "p1", .kind = "phone", .name = "Phone", .token_hash = "h"});
  bench.pass();
  // The host must be joined before the room is forgotten. Otherwise the test would see a first
  // opening instead of a recovery.
  ASSERT_TRUE(bench.loop->socket);
  testing::internal::CaptureStderr();
  bench.relay_control("/control/forget", {{"room", bench.loop->room.identity.room}});
  // Both halves are needed. Right after the forgetting the loop may still hold its old socket, so
  // the socket alone proves nothing; the relay knowing "p1" again shows that the room was really
  // reopened.
  EXPECT_TRUE(bench.pass_until([&] { return bench.loop->socket && bench.relay_room()["devices"].contains("p1"); }))
      << bench.relay_room();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("host: the relay lost the room; opening it again"), std::string::npos) << said;
  const auto readies = bench.readies();
  ASSERT_GE(readies.size(), 2u);
  // The search skips the first report, which belongs to the boot. It takes a "rekey" anywhere
  // after that, because the number of passes the recovery needs isn't fixed.
  EXPECT_TRUE(std::any_of(readies.begin() + 1, readies.end(), [](const Json& r) { return r["reason"] == "rekey"; }));
}

TEST(HostLoop, TriesToJoinTheRoomBackOffDoublingUpToACap) {
  Bench bench;
  bench.pass();
  ASSERT_TRUE(bench.loop->socket);
  const std::string room = bench.loop->room.identity.room;
  // Nine refusals are set up, one for each wait collected below, so the tenth try is the first the
  // relay takes. They are in place before the room is forgotten, so that no early try can slip
  // through and join.
  bench.relay_control("/control/answer", {{"prefix", "/v1/rooms/" + room + "/socket"}, {"status", 403}, {"times", 9}});
  bench.relay_control("/control/forget", {{"room", room}});
  ASSERT_TRUE(bench.pass_until([&] { return !bench.loop->socket; }));
  testing::internal::CaptureStderr();
  std::vector<int64_t> waits;
  while (waits.size() < 9) {
    // Rounded up to whole seconds, so the clock lands on or just after `next_try`. Rounding down
    // could stop short of it, and the pass would then make no try.
    bench.clock.advance(std::chrono::ceil<std::chrono::seconds>(bench.loop->next_try - bench.clock.now()));
    bench.pass();
    // Each round must use up exactly one refusal. A socket here would mean that a try went
    // elsewhere and the waits no longer match the tries.
    ASSERT_FALSE(bench.loop->socket);
    waits.push_back(std::chrono::ceil<std::chrono::seconds>(bench.loop->next_try - bench.clock.now()).count());
  }
  (void)testing::internal::GetCapturedStderr();
  // From 5 s the wait doubles five times to 160 s. The next doubling would give 320 s, so it is
  // held at 300 s from there on.
  EXPECT_EQ(waits, (std::vector<int64_t>{5, 10, 20, 40, 80, 160, 300, 300, 300}));
  // The relay takes the socket again: the next try joins, and the waits start over.
  bench.clock.advance(300s);
  bench.pass();
  EXPECT_TRUE(bench.loop->socket);
  // Joining puts the wait back to its start, so the next loss is retried after 5 s and not after
  // 300 s.
  EXPECT_EQ(bench.loop->retry, 5s);
}

// An error frame's text goes into the log cut short; one longer than a
// frame may be fails the socket, which the log says in a short line too.
TEST(HostLoop, ARelaysErrorTextsReachTheLogCutShort) {
  // The sizes are 921,600 and 104,857,600 bytes: one error text that still fits into a frame and
  // one that is longer than a frame may be.
  for (size_t bytes : {size_t{900} << 10, size_t{100} << 20}) {
    Bench bench;
    bench.pass();
    ASSERT_TRUE(bench.loop->socket);
    testing::internal::CaptureStderr();
    bench.relay_control("/control/error", {{"room", bench.loop->room.identity.room}, {"who", "mac"}, {"bytes", bytes}});
    std::string said;
    // The frame crosses a real socket, so it may take several passes to arrive. Reading the
    // captured text also ends the capture, so each round has to begin a new one.
    for (int i = 0; i < 200 && said.find("host: ") == std::string::npos; ++i) {
      bench.clock.advance(1s);
      bench.pass();
      said += testing::internal::GetCapturedStderr();
      testing::internal::CaptureStderr();
    }
    (void)testing::internal::GetCapturedStderr();
    ASSERT_NE(said.find("host: "), std::string::npos) << bytes;
    for (std::string_view rest = said; !rest.empty();) {
      const auto line = rest.substr(0, rest.find('\n'));
      EXPECT_LT(line.size(), 1024u) << bytes;
      // The extra 1 takes the newline along. `min` is for a last line without one: removing more
      // than is left of a string view is undefined.
      rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    }
  }
}

// Away ids are the control service's and the relay's texts: any text is
// taken, and it reaches the control service's path escaped.
TEST(HostLoop, AnAwayIdOfAnyTextIsTakenAndEscapedInItsPath) {
  Bench bench;
  const auto& identity = bench.loop->room.identity;
  // The room is opened at the relay by hand, so it exists there when the frame is queued for it.
  // The host's own first pass then joins it and finds the away waiting.
  ASSERT_TRUE(cloud::relay::Relay(bench.relay->url())
                  .open_room(identity.room, cloud::seal::sha256_hex(identity.owner_secret), true));
  bench.relay_control("/control/before_ready",
                      {{"room", identity.room}, {"frames", {{{"op", "away"}, {"away_id", "a/../b c"}}}}});
  testing::internal::CaptureStderr();
  bench.pass();
  // The away is taken in a background job that runs in real time, so moving the manual clock
  // wouldn't finish it. The wait gives up after 10,000 rounds of at least 1 ms.
  for (int i = 0; i < 10000 && bench.core->running_jobs.load() > 0; ++i) std::this_thread::sleep_for(1ms);
  (void)testing::internal::GetCapturedStderr();
  // Copies the book while its lock is held, so the checks below read a fixed state without keeping
  // the lock.
  auto book = bench.core->moved.with([](const cloud::moved::Book& b) { return b; });
  ASSERT_EQ(book.aways.size(), 1u);
  EXPECT_EQ(book.aways[0].away_id, "a/../b c");
  EXPECT_EQ(book.aways[0].reason, "gone");
  std::vector<std::string> paths;
  for (const auto& seen : bench.control->seen())
    if (seen.path.starts_with("/v1/cloud/host/away/")) paths.push_back(seen.path);
  // Without this the loop below would pass when no request was made at all.
  ASSERT_FALSE(paths.empty());
  // The slashes, the space and the dots are all escaped. Left as they are, "a/../b c" would be
  // several segments, and a ".." among them can be resolved to another path.
  for (const auto& path : paths) EXPECT_EQ(path, "/v1/cloud/host/away/a%2F%2E%2E%2Fb%20c");
}

TEST(HostLoop, AnUnwritableIdentityIsSavedOnceItCanBe) {
  Bench bench;
  fs::create_directories(bench.dir / "data");
  // A folder where the file goes makes every save fail.
  fs::create_directories(bench.dir / "data/host.json/in-the-way");
  testing::internal::CaptureStderr();
  bench.pass();
  bench.clock.advance(1s);
  // The second pass runs with the obstacle still there: a failed save must neither stop the loop
  // nor clear `dirty`, because `dirty` is what makes a later pass save again.
  bench.pass();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("host: host.json: "), std::string::npos) << said;
  EXPECT_TRUE(bench.loop->room.dirty);
  fs::remove_all(bench.dir / "data/host.json");
  bench.clock.advance(1s);
  bench.pass();
  EXPECT_FALSE(bench.loop->room.dirty);
  auto saved = cloud::store::HostIdentity::load(bench.dir / "data/host.json");
  // Two things are checked: that the loading succeeded, and that it found an identity.
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->room, bench.loop->room.identity.room);
  EXPECT_TRUE((*saved)->opened);
}

TEST(HostLoop, AwaysFromTheReadyAnswerAreTakenOnce) {
  Bench bench;
  bench.control->set_machine(Json{{"state", "running"}});
  auto asked =
      bench.control->answer("POST", "/v1/cloud/machine/away", "Bearer x", R"({"device_id":"d","reason":"sleep"})");
  ASSERT_EQ(asked.status, 200u) << asked.body;
  const std::string id = Json::parse(asked.body).at("away_id");
  testing::internal::CaptureStderr();
  // The first ready report brings the away in its answer. The pass 300 s later sends the next
  // report, whose answer must not put the same id into the book a second time.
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
  auto away = Json::parse(bench.control->answer("GET", "/v1/cloud/host/away/" + id, "Machine mt", "").body);
  // Compared with the whole list, so a second report of the same failure would fail the test too.
  EXPECT_EQ(
      away.at("reports"),
      Json::array({{{"state", "failed"}, {"moved", Json::array()}, {"skipped", Json::array()}, {"running_s", 0}}}));
}

TEST(HostLoop, AMovedAgentIsCappedAfterSixHours) {
  Bench bench;
  *bench.core->moved.lock() = cloud::moved::Book{
      .aways = {cloud::moved::Away{
          .away_id = std::string(32, 'b'),
          .state = "started",
          .agents = {cloud::moved::Agent{.target = "api-2", .name = "api", .project = "api", .state = "working"}}}}};
  bench.pass();
  // The passes fall at 0, 21,599, 21,600 and 21,660 s. At 21,599 s the away must still be
  // "started"; its end is looked at only after the last of them.
  bench.clock.advance(6h - 1s);
  bench.pass();
  EXPECT_EQ(bench.core->moved.with([](const cloud::moved::Book& b) { return b.aways[0].state; }), "started");
  bench.clock.advance(1s);
  bench.pass();
  bench.clock.advance(60s);
  bench.pass();
  auto book = bench.core->moved.with([](const cloud::moved::Book& b) { return b; });
  EXPECT_EQ(book.aways[0].state, "capped");
  // 21,599 + 1 + 60 = 21,660 s: the time since the first pass is counted in full, also the part
  // past the six hours.
  EXPECT_EQ(book.aways[0].running_s, 6 * 3600 + 60);
  // One element in the list means that the agent was interrupted once, although more than one pass
  // ran around the limit.
  EXPECT_EQ(bench.local->params_of("agent.interrupt"), std::vector<Json>{Json({{"target", "api-2"}})});
  EXPECT_TRUE(bench.core->notices.lock()->empty()) << "sent to the phones in the pass";
  bench.clock.advance(1s);
  bench.pass();
  // The room's facts are compared after one more pass, with rows worked out for the clock's
  // present time, since `rows` depends on it.
  EXPECT_EQ(bench.loop->room.facts.moved, book.rows(cloud::wire::now(bench.clock)));
}

TEST(HostLoop, WithoutAControlServiceAnInvitationIsWrittenOnce) {
  Bench bench(false);
  auto keys = cloud::seal::KeyPair::generate();
  env::Fixed with_key{{"VORN_HOST_PAIR_KEY", keys->public_b64()}};
  // The loop reads its environment through this pointer, so exchanging it before the first pass is
  // enough for the key to be seen.
  bench.loop->env = &with_key;
  bench.pass();
  const fs::path invite = bench.dir / "data/invite.json";
  ASSERT_TRUE(fs::exists(invite));
  // The word `struct` is needed here, because `stat` is also the name of the function called
  // below.
  struct stat st {};
  ASSERT_EQ(stat(invite.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = snapshot_test::read(invite);
  EXPECT_TRUE(Json::parse(first).is_object());
  bench.clock.advance(300s);
  bench.pass();
  // The same bytes after a second pass 300 s later show that the invitation wasn't made anew, so
  // one already handed out stays the current one.
  EXPECT_EQ(snapshot_test::read(invite), first);
}

TEST(HostLoop, TheResumeListFollowsTheInbox) {
  Bench bench;
  // Of the two entries, the one with origin "vorn" goes into the resume list and the one with
  // origin "yours" is left out. `was` takes the reported state.
  bench.local->answer_with(host_test::plain_answers(Json::parse(R"({"entries":[
      {"kind":"claude","origin":"vorn","cwd":"/w/api","target":"api","reported":"working"},
      {"kind":"claude","origin":"yours","cwd":"/w/mine","target":"mine"}]})")));
  bench.pass();
  auto saved = cloud::resume::Resume::load(bench.dir / "data/resume.json");
  ASSERT_EQ(saved.agents.size(), 1u);
  EXPECT_EQ(saved.agents[0].was, "working");
  // An inbox that can't be read leaves the list alone.
  bench.local->answer_with([](const std::string& method, const Json&) -> host_test::Answer {
    // Only the inbox fails. Other methods still answer with an empty object, so a change in the
    // list could come only from the failed reading.
    if (method == "inbox.list") return std::unexpected(std::pair{"busy", "no"});
    return Json::object();
  });
  bench.clock.advance(1s);
  bench.pass();
  EXPECT_EQ(bench.loop->resume, saved);
  // Shutting down must leave the same list on disk, since the next start reads it from there.
  bench.loop->shut_down();
  EXPECT_EQ(cloud::resume::Resume::load(bench.dir / "data/resume.json"), saved);
}

// A project's count of agents at work follows the agents' states within a
// pass or two, not at the minute's check of the workspace.
TEST(HostLoop, AProjectsAgentsAtWorkFollowTheirStates) {
  Bench bench;
  fs::create_directories(bench.dir / "workspace" / "api");
  // The folder is the link between agent and project: the inbox entry's `cwd` is the project's own
  // folder in the workspace.
  const std::string cwd = (bench.dir / "workspace" / "api").string();
  auto inbox_with = [&](const std::string& state) {
    return host_test::plain_answers(Json{
        {"entries", {{{"kind", "claude"}, {"origin", "vorn"}, {"cwd", cwd}, {"target", "a"}, {"reported", state}}}}});
  };
  auto counted = [&] {
    const auto& projects = bench.loop->room.facts.projects;
    // -1 stands for a list without exactly one project, or for a project without a count, so
    // neither can be mistaken for a true count of 0.
    return projects.size() == 1 ? projects[0].value("agents", -1) : -1;
  };
  auto two_passes = [&] {
    // Each call moves the clock by 2 s, so the whole test covers 6 s. The workspace check made
    // once a minute can't come due again in that time and so can't be what changes the count.
    for (int i = 0; i < 2; ++i) {
      bench.clock.advance(1s);
      bench.pass();
    }
  };
  bench.local->answer_with(inbox_with("working"));
  bench.pass();
  two_passes();
  EXPECT_EQ(counted(), 1);
  bench.local->answer_with(inbox_with("done"));
  two_passes();
  EXPECT_EQ(counted(), 0) << "a done agent is no longer at work";
  bench.local->answer_with(inbox_with("working"));
  two_passes();
  EXPECT_EQ(counted(), 1);
}

}  // namespace
