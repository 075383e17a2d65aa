// Tasks and the follow-up requests against our own pane server with a
// fixture agent as Claude Code: task.start launches it and its prompt
// arrives, the ready agent takes a task at once, a missing program fails
// the start at once and opens nothing, agent.type and
// agent.interrupt reach the pane, and terminal.size clamps and reloads.
#include <gtest/gtest.h>

#include <thread>

#include "panex/verbs.h"
#include "support/scripted_launcher.h"
#include "support/own_terminals.h"
#include "task/task.h"

namespace {

using launch_test::eventually;
using namespace std::chrono_literals;
using Json = nlohmann::json;

struct TaskRoad : ::testing::Test, panex_test::OwnTerminals {
  void SetUp() override { start(); }
  ~TaskRoad() override {
    for (const auto& id : task::ids()) task::forget(id);
  }
  // The bounds below only guard against a hang: the starts' own limits
  // (30 s to start, 60 s to become ready) end a slow start before them.
  bool recorded(const std::string& line) {
    return eventually([&] { return home.recorded().find(line) != std::string::npos; }, 150s);
  }
  // Until the keeper holds a ready agent for the folder, Claude Code and
  // opus, or a start of it failed (ticking it as its thread would, when
  // `ticking`): whether it is ready. A failure is reported as one, never
  // waited out through the pause after it.
  bool kept_ready(bool ticking) {
    const auto ready = [&] { return service.ready().readiness(home.work().string(), "claude", "opus") == 0; };
    eventually(
        [&] {
          if (ticking) service.ready().tick();
          return ready() || service.ready().state().failures > 0;
        },
        150s);
    return ready();
  }
  Json call(std::string_view method, const Json& params) {
    auto out = service.dispatch(method, params);
    if (!out) return {{"error", {{"code", out.error().code}, {"message", out.error().message}}}};
    return *out;
  }
  // The own instance's agent as the pane watcher would list it.
  void watched(const std::string& name) {
    auto pane = panex::pane_of(home.own(), name);
    ASSERT_TRUE(pane);
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(panex::Origin::Vorn,
                inbox_fixture::agent(*pane, name, panex::AgentState::Idle, "claude", home.work().string()),
                std::nullopt);
    });
  }
};

TEST_F(TaskRoad, ANewAgentGetsTheTaskThenTheReadyOneTheNext) {
  Json first = call(
      "task.start",
      {{"folder", home.work().string()}, {"prompt", "add a dark mode"}, {"agent_kind", "claude"}, {"model", "opus"}});
  ASSERT_FALSE(first.contains("error")) << first;
  EXPECT_EQ(first["how"], "new");
  EXPECT_TRUE(recorded("text add a dark mode\n")) << home.recorded();
  EXPECT_TRUE(recorded("args --model opus\n")) << home.recorded();
  watched("work");

  // Remembered, so the keeper starts the next one for the same folder,
  // kind and model once the launch has ended.
  ASSERT_TRUE(kept_ready(true)) << service.ready().state().failures << " failed starts";
  Json second = call(
      "task.start",
      {{"folder", home.work().string()}, {"prompt", "now the tests"}, {"agent_kind", "claude"}, {"model", "opus"}});
  ASSERT_FALSE(second.contains("error")) << second;
  EXPECT_EQ(second["how"], "ready");
  EXPECT_EQ(second["agent"], "work-2");
  EXPECT_TRUE(recorded("text now the tests\n")) << home.recorded();
  // The claim started the next ready agent; once it is kept, no keeper
  // thread still reads the environment the next test sets.
  EXPECT_TRUE(kept_ready(false)) << service.ready().state().failures << " failed starts";
}

TEST_F(TaskRoad, AMissingProgramFailsAtOnceAndLeavesNoTerminal) {
  std::filesystem::remove(home.bin() / "claude");
  const auto before = panex::list_panes(home.own());
  ASSERT_TRUE(before);
  Json got =
      call("task.start", {{"folder", home.work().string()}, {"prompt", "add a dark mode"}, {"agent_kind", "claude"}});
  ASSERT_TRUE(got.contains("error")) << got;
  EXPECT_EQ(got["error"]["message"],
            "Claude Code isn't installed: there's no claude on the search path. Install it in the app with :install "
            "claude, or try it offline with scripts/try-agent.sh claude.");
  EXPECT_TRUE(task::ids().empty());
  // The keeper fails the same way and pauses, having opened nothing.
  service.ready().want(home.work().string(), "claude", std::nullopt);
  ASSERT_TRUE(eventually([&] { return service.ready().state().failures == 1 && !service.ready().state().warm; }));
  EXPECT_TRUE(service.ready().state().not_before);
  const auto after = panex::list_panes(home.own());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), before->size()) << "no terminal left open";
  EXPECT_TRUE(service.launches().with([](vorn::Launches& l) { return l.empty(); }));
}

TEST_F(TaskRoad, TypingAndInterruptingReachThePane) {
  auto opened = service.launcher().open(home.work().string(), "ann");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(service.launcher().start("ann", "claude", opened->root_pane));
  ASSERT_TRUE(service.launcher().wait_ready("ann", 20s));
  watched("ann");
  EXPECT_EQ(call("agent.type", {{"target", "ann"}, {"text", "run\tthe tests"}}), (Json{{"sent", true}}));
  EXPECT_TRUE(recorded("text run the tests\n")) << home.recorded();
  EXPECT_TRUE(recorded("key enter\n")) << home.recorded();
  EXPECT_EQ(call("agent.interrupt", {{"target", "ann"}, {"source", "voice"}}), (Json{{"sent", true}}));
  EXPECT_TRUE(recorded("key ctrl+c\n")) << home.recorded();
  EXPECT_EQ(call("agent.type", {{"target", "ann"}, {"text", "\x01\x02"}})["error"]["code"], "empty_answer");
  EXPECT_EQ(call("agent.type", {{"target", "nobody"}, {"text", "x"}})["error"]["message"],
            "nobody is not in the inbox");
}

TEST_F(TaskRoad, TerminalSizeIsClampedStoredAndGivenToTheServer) {
  EXPECT_EQ(call("terminal.size", {{"cols", 20}, {"rows", 500}}), (Json{{"cols", 40}, {"rows", 200}}));
  EXPECT_EQ(service.size().with([](panex::Size& s) { return s; }), (panex::Size{40, 200}));
  const std::string config = panex_test::read_file(*home.own().config_path);
  EXPECT_NE(config.find("40"), std::string::npos) << config;
  EXPECT_EQ(call("terminal.size", {{"cols", 70000}, {"rows", 30}})["error"]["code"], "bad_params");
}

}  // namespace
