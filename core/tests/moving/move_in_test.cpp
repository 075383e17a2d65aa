// Moving an agent of the person's own pane server into ours: a scripted
// panex answers for the person's server, a real process stands in for the
// old copy, the launcher is scripted and the clock leaps.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "process/process.h"
#include "service/service.h"
#include "moving/moving.h"
#include "support/inbox_fixture.h"
#include "support/panex_fake.h"
#include "support/forever.h"
#include "support/scripted_launcher.h"

namespace {

using panex::AgentState;
using Json = nlohmann::json;

struct MoveIn : ::testing::Test {
  panex_test::FakePanex fake;
  // Outlives the move threads a test leaves running.
  panex_test::LeapingClock& clock = forever::make<panex_test::LeapingClock>(600);
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  service::Service service{inbox,
                           {{}, {.session_name = "vorn"}},
                           locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock"),
                           clock};
  std::shared_ptr<launch_test::ScriptedLauncher> launcher = std::make_shared<launch_test::ScriptedLauncher>();
  process::Child old;

  MoveIn() {
    // Replaces the launcher before any test asks for a move, so that opening, resuming and waiting
    // are recorded and no real terminal is needed.
    service.use_launcher(launcher);
    auto child = process::spawn({.program = "sleep", .args = {"30"}}, {});
    EXPECT_TRUE(child);
    old = std::move(*child);
    // The file is named after the real process while its body says pid 1. The tests still expect
    // session s1, so the file name is what ties the session to the process.
    panex_test::write_file(fake.dir() / ".claude/sessions" / (std::to_string(old.pid) + ".json"),
                           R"({"pid":1,"sessionId":"s1","cwd":"/w/app"})");
  }
  // Ends the old copy if a test left it running, then waits for it so that no zombie stays behind
  // for the next test.
  ~MoveIn() override {
    if (old_runs()) kill(old.pid, SIGKILL);
    waitpid(old.pid, nullptr, 0);
  }
  // The old copy shows in its pane for the next `times` looks.
  void shows_old(int times) {
    for (int i = 0; i < times; ++i)
      fake.on("pane process-info")
          .once()
          .says(fmt::format(
              R"({{"result":{{"process_info":{{"foreground_processes":[{{"pid":{},"name":"claude","argv":["claude"]}}]}}}}}})",
              old.pid));
  }
  // The agent is put on pane %2 under the origin Yours, so adding the same name again in one test
  // updates that pane's agent.
  void add(const std::string& name, AgentState state, std::optional<std::string> cwd = "/w/app",
           std::string kind = "claude") {
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(panex::Origin::Yours, inbox_fixture::agent("%2", name, state, std::move(kind), std::move(cwd)),
                std::nullopt);
    });
  }
  // Gives the state and message in one string, with "-" for no message and "none" for no move, so
  // one comparison covers both.
  std::string report(const std::string& name) {
    return service.moves().with([&](vorn::Moves& moves) {
      for (const auto& m : moves)
        if (m.name == name) return fmt::format("{} {}", json::word(m.state), m.message.value_or("-"));
      return std::string("none");
    });
  }
  // With WNOHANG, waitpid gives 0 only while the child still runs. The check of the pid comes
  // first because waitpid(0) would ask about any child in the process group. If the child has
  // ended, this call also collects it.
  bool old_runs() { return old.pid > 0 && waitpid(old.pid, nullptr, WNOHANG) == 0; }
};

TEST_F(MoveIn, AFreeClaudeCodeAgentIsResumedInOursThenItsOldCopyEnded) {
  add("ann", AgentState::Idle);
  // Two looks are needed: the first finds the conversation, the second confirms the old copy just
  // before it is signalled.
  shows_old(2);
  moving::run_move(service, "ann");
  EXPECT_EQ(report("ann"), "moved -");
  // The order matters: the new copy is opened, resumed and waited for (up to 60 s) before the old
  // one is touched, so a failure on the way leaves the agent where it was.
  EXPECT_EQ(launcher->calls(), (std::vector<std::string>{"open /w/app ann", "resume ann %1 s1 claude", "wait ann 60"}));
  EXPECT_EQ(waitpid(old.pid, nullptr, 0), old.pid) << "ended by SIGTERM";
  // The process has been collected, so its id is cleared and the destructor's old_runs sends no
  // signal to it.
  old.pid = 0;
}

TEST_F(MoveIn, AnOldCopyGoneBeforeTheSignalIsNotSignalled) {
  add("ann", AgentState::Idle);
  shows_old(1);  // found for its conversation, gone when looked at again
  moving::run_move(service, "ann");
  EXPECT_EQ(report("ann"), "moved -");
  EXPECT_TRUE(old_runs()) << "its process id may be another program's by now";
}

TEST_F(MoveIn, AFailedResumeLeavesTheOldCopyRunning) {
  add("ann", AgentState::Idle);
  shows_old(2);
  // Opening and resuming succeed and only the wait fails, which is the last point at which the
  // move can still be given up.
  launcher->fail("wait", "hung");
  moving::run_move(service, "ann");
  EXPECT_EQ(report("ann"), "failed It didn't come up in Vorn (panex failed: hung), so it stayed where it was.");
  // The workspace opened for the new copy is closed again, so no empty terminal is left over.
  EXPECT_TRUE(launcher->called("close w1"));
  EXPECT_TRUE(old_runs());
}

TEST_F(MoveIn, WhatStopsAMoveEarly) {
  // The cases follow the order of a move: finding the agent, waiting until it is free, reading its
  // folder, finding its conversation, opening a terminal. The Done agent gets as far as its
  // conversation, so Done counts as free, as Idle does.
  struct Case {
    std::optional<AgentState> state;  // none: not in the inbox
    std::optional<std::string> cwd;
    std::string fails;
    std::string want;
  } cases[] = {
      {std::nullopt, "/w/app", "", "failed It stopped before it could move."},
      {AgentState::Working, "/w/app", "", "failed It was still busy after four hours, so it stayed where it was."},
      {AgentState::Idle, std::nullopt, "", "failed Its folder couldn't be read."},
      {AgentState::Done, "/w/other", "",
       "failed Its conversation couldn't be found: its session is for a different folder."},
      {AgentState::Idle, "/w/app", "open", "failed Couldn't open a terminal for it in Vorn (panex failed: x)."},
  };
  for (const auto& c : cases) {
    // All cases share one fixture. Keeping no panes empties the inbox of the previous case's
    // agent, which is also what the first case, with no agent at all, relies on.
    inbox->with([](inbox::Inbox& in) { in.retain_panes(panex::Origin::Yours, {}); });
    if (c.state) add("ann", *c.state, c.cwd);
    // A case that stops before any look leaves its answer queued for a later one. That changes
    // nothing, since all the answers name the same process.
    shows_old(1);
    // Healed before each case, so that a failure set for one case can't reach the next.
    launcher->heal("open");
    if (!c.fails.empty()) launcher->fail(c.fails, "x");
    moving::run_move(service, "ann");
    EXPECT_EQ(report("ann"), c.want);
  }
  EXPECT_TRUE(old_runs());
}

TEST_F(MoveIn, TheRequestRecordsMovingOrWaiting) {
  add("ann", AgentState::Working);
  inbox->with([&](inbox::Inbox& in) {
    in.upsert(panex::Origin::Yours, inbox_fixture::agent("%3", "bob", AgentState::Idle), std::nullopt);
    in.upsert(panex::Origin::Yours, inbox_fixture::agent("%4", "cy", AgentState::Idle, "aider"), std::nullopt);
  });
  // The answer depends on the state at the time of the request: ann is working and has to wait,
  // bob is idle and moves at once. Both moves then run on threads of their own.
  EXPECT_EQ(*service.dispatch("agent.move", {{"target", "ann"}}), (Json{{"outcome", "waiting"}}));
  EXPECT_EQ(*service.dispatch("agent.move", {{"target", "bob"}}), (Json{{"outcome", "moving"}}));
  // The moves run on; both end before the test does.
  for (int i = 0; i < 4000 && (report("ann").rfind("failed", 0) != 0 || report("bob").rfind("failed", 0) != 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The four hours pass on the leaping clock; in real time the loop above waits for 4000 x 5 ms,
  // 20 s, at most.
  EXPECT_EQ(report("ann"), "failed It was still busy after four hours, so it stayed where it was.");
  // No look at bob's pane is scripted, so no conversation can turn up. Only the start of the
  // message is compared, since the reason after it may vary.
  EXPECT_EQ(report("bob").rfind("failed Its conversation couldn't be found", 0), 0u) << report("bob");
  // An agent of another kind is refused in the answer itself, before any move begins.
  auto refused = service.dispatch("agent.move", {{"target", "cy"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Only Claude Code, Codex, Mistral Vibe, OpenCode and Grok agents can be moved so far.");
}

}  // namespace
