// The away road through the service, against our own pane server with the
// fixture agent as Claude Code: two tasks start while the person is away,
// one finishes and the other's agent goes, a talk message waits for the
// person; coming back, away.summary tells both finishes with their folders
// and the failure, and who waits with which message. The away passes run
// when the test says, as the watch would; the calendar is the test's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "away/away.h"
#include "away_watch/away_watch.h"
#include "panex/server.h"
#include "panex/verbs.h"
#include "service/service.h"
#include "support/inbox_fixture.h"
#include "support/scripted_launcher.h"
#include "support/standin_home.h"
#include "task/task.h"

namespace {

using launch_test::eventually;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Real time for the starts and their waits; the calendar stands where the
// test puts it, so each event's stamp is known.
class Calendar : public clocks::Clock {
 public:
  clocks::Steady now() override { return std::chrono::steady_clock::now(); }
  clocks::Wall wall() override { return clocks::Wall(std::chrono::seconds(seconds_.load())); }
  void sleep(clocks::Duration d) override { std::this_thread::sleep_for(d); }
  void set(std::int64_t seconds) { seconds_ = seconds; }

 private:
  std::atomic<std::int64_t> seconds_ = 0;
};

struct AwayRoad : ::testing::Test {
  panex_test::StandinHome home{"claude"};
  Calendar calendar;
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clocks::real(), inbox_fixture::rules());
  service::Service service{inbox,
                           {{}, home.own()},
                           locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock"),
                           calendar};

  void SetUp() override {
    ASSERT_TRUE(panex::server::ensure_up(home.own(), 100, 30));
    service.setup().with([](vorn::Setup& s) { s.state = vorn::SetupState::ready; });
    // A log of this test's own, kept in memory.
    away::shared().with([](away::Log& log) { log = away::Log{}; });
  }
  ~AwayRoad() override {
    for (const auto& id : task::ids()) task::forget(id);
    away::shared().with([](away::Log& log) { log = away::Log{}; });
  }

  Json call(std::string_view method, const Json& params) {
    auto out = service.dispatch(method, params);
    if (!out) return {{"error", {{"code", out.error().code}, {"message", out.error().message}}}};
    return *out;
  }
  // Started, its prompt typed and its launch over: the task's reply.
  Json started(const std::filesystem::path& folder, const std::string& prompt) {
    Json got = call("task.start", {{"folder", folder.string()}, {"prompt", prompt}, {"agent_kind", "claude"}});
    EXPECT_FALSE(got.contains("error")) << got;
    // The bound only guards against a hang: a start's own limits end it first.
    EXPECT_TRUE(eventually([&] { return home.recorded().find("text " + prompt + "\n") != std::string::npos; }, 150s))
        << home.recorded();
    EXPECT_TRUE(eventually([&] { return service.launches().with([](vorn::Launches& l) { return l.empty(); }); }, 150s));
    return got;
  }
  // The own instance's agent as the pane watcher lists it.
  void listed(const std::string& name, panex::AgentState state, const std::filesystem::path& folder) {
    auto pane = panex::pane_of(home.own(), name);
    ASSERT_TRUE(pane) << name;
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(panex::Origin::Vorn, inbox_fixture::agent(*pane, name, state, "claude", folder.string()), std::nullopt);
    });
  }
  void gone(const std::string& name) {
    auto pane = panex::pane_of(home.own(), name);
    ASSERT_TRUE(pane) << name;
    inbox->with([&](inbox::Inbox& in) { in.remove(panex::Origin::Vorn, *pane); });
  }
};

TEST_F(AwayRoad, ComingBackTellsTheFinishedAndFailedTasksAndTheWaitingMessage) {
  const auto site = home.work().parent_path() / "site";
  std::filesystem::create_directories(site);
  // The person leaves at 1,000; the look of a moment later sees nobody.
  calendar.set(1'000);
  away_watch::look_away(service);

  calendar.set(1'010);
  const Json dark = started(home.work(), "add a dark mode");
  const Json page = started(site, "fix the home page");
  const std::string darkAgent = dark["agent"], pageAgent = page["agent"];
  listed(darkAgent, panex::AgentState::Working, home.work());
  listed(pageAgent, panex::AgentState::Working, site);
  inbox->with([&](inbox::Inbox& in) {
    in.upsert(panex::Origin::Yours, inbox_fixture::agent("%90", "ann", panex::AgentState::Idle), std::nullopt);
  });
  ASSERT_TRUE(service.talk().with([&](talk::Talk& book) {
    return book.ask({"ann", "app"}, {darkAgent, std::nullopt}, true, "May I bump the version?", 1'010);
  }));
  away_watch::look_away(service);

  // One agent's turn ends; the other's pane goes while it worked.
  calendar.set(1'020);
  listed(darkAgent, panex::AgentState::Idle, home.work());
  gone(pageAgent);
  away_watch::look_away(service);

  calendar.set(1'030);
  const Json back = call("away.summary", {{"since", 1'000}});
  ASSERT_FALSE(back.contains("error")) << back;
  EXPECT_EQ(back["until"], 1'030);
  EXPECT_TRUE(back["happened"]);
  const auto folder = [](const Json& started) { return task::find(started["task_id"].get<std::string>())->folder; };
  const Json finished = Json::array({
      {{"agent", pageAgent},
       {"project", "site"},
       {"at", 1'020},
       {"line", "It stopped."},
       {"changed", 0},
       {"task_id", page["task_id"]},
       {"folder", folder(page)},
       {"failed", true},
       {"turns", 1}},
      {{"agent", darkAgent},
       {"project", "work"},
       {"at", 1'020},
       {"line", "Done."},
       {"changed", 0},
       {"task_id", dark["task_id"]},
       {"folder", folder(dark)},
       {"turns", 1}},
  });
  EXPECT_EQ(back["finished"], finished) << back.dump(1);
  EXPECT_EQ(
      back["waiting"],
      Json::array({{{"agent", "ann"}, {"project", "app"}, {"question", "May I bump the version?"}, {"new", true}}}))
      << back.dump(1);
  EXPECT_EQ(back["ran"], Json::array({darkAgent, pageAgent}));
  EXPECT_EQ(back["still_working"], Json::array());

  // Each finish is told once, however many passes follow.
  away_watch::look_away(service);
  EXPECT_EQ(call("away.summary", {{"since", 1'000}})["finished"], finished);
}

}  // namespace
