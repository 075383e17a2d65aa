// The launcher and the move of an outside agent against our own pane
// server, with fixture agents as Claude Code and Mistral Vibe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "elsewhere/elsewhere.h"
#include "panex_launcher/panex_launcher.h"
#include "panex/verbs.h"
#include "process/process.h"
#include "service/service.h"
#include "moving/elsewhere_move/elsewhere_move.h"
#include "support/inbox_fixture.h"
#include "support/standin_home.h"

namespace {

using namespace std::chrono_literals;

// Asks every 10 ms for at most 10 s of real time, for what a fixture agent does in its own
// process.
bool eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look after the deadline, so that a condition that came true during the final sleep
  // still counts.
  return done();
}

struct LaunchRoad : ::testing::Test {
  panex_test::StandinHome home{"claude", "vibe-rs"};
  // Built from home.own(), so it must stay declared after `home`: members are initialised in the
  // order they are declared.
  panex::PanexLauncher launcher{{}, home.own()};

  LaunchRoad() {
    // Mistral Vibe's command starts its program "vibe-rs".
    panex_test::write_file(home.bin() / "vibe", "#!/bin/sh\nexec vibe-rs --kind vibe --no-report \"$@\"\n", true);
  }
  // The server is brought up here and not in the constructor because a fatal ASSERT returns from
  // its function, which gtest doesn't allow in a constructor. If it fails, the test body is
  // skipped.
  void SetUp() override { ASSERT_TRUE(panex::server::ensure_up(home.own(), 100, 30)); }
};

TEST_F(LaunchRoad, StartPromptAndClose) {
  auto opened = launcher.open(home.work().string(), "ann");
  ASSERT_TRUE(opened) << opened.error().text();
  auto started = launcher.start_model("ann", "claude", opened->root_pane, "opus");
  ASSERT_TRUE(started) << started.error().text();
  ASSERT_TRUE(launcher.wait_ready("ann", 10s));
  ASSERT_TRUE(launcher.prompt("ann", "fix the tests"));
  // The words travel through a pane into another process, so they are waited for. The arguments
  // below were recorded when the agent started, before it could read any text, so one look is
  // enough for them.
  EXPECT_TRUE(eventually([&] { return home.recorded().find("text fix the tests\n") != std::string::npos; }))
      << home.recorded();
  EXPECT_NE(home.recorded().find("args --model opus\n"), std::string::npos) << home.recorded();
  ASSERT_TRUE(launcher.close(*opened));
  // Closing the workspace must also free the name: "ann" no longer leads to a pane.
  EXPECT_FALSE(panex::pane_of(home.own(), "ann"));
}

TEST_F(LaunchRoad, MistralVibeIsTypedAndNamedOnceItsInputBoxShows) {
  auto opened = launcher.open(home.work().string(), "vic");
  ASSERT_TRUE(opened) << opened.error().text();
  auto started = launcher.resume_as("vic", opened->root_pane, "0199c3a2", "vibe");
  ASSERT_TRUE(started) << started.error().text();
  // `started` holds a result around a bool: the assertion above checks that the call worked, this
  // one the value it gave.
  EXPECT_FALSE(*started);
  // Looked up without waiting, so the name has to be on the root pane by the time resume_as
  // returns.
  EXPECT_EQ(panex::pane_of(home.own(), "vic").value_or(""), opened->root_pane);
  EXPECT_NE(home.recorded().find("args --resume 0199c3a2\n"), std::string::npos) << home.recorded();
}

// An outside Claude Code (its old copy a sleeping process in an iTerm
// shell) moved into the own instance.
struct Table : elsewhere::Sources {
  int pid = 0;
  bool gone = false;
  // Gives the old copy up to 10 x 5 ms to end before each answer. The test is the parent of that
  // process, so waitpid also collects it; without that it would linger as a zombie.
  std::optional<std::string> processes() override {
    for (int i = 0; i < 10 && !gone; ++i) {
      gone = waitpid(pid, nullptr, WNOHANG) == pid;
      if (!gone) std::this_thread::sleep_for(5ms);
    }
    std::string out =
        "10 1 Mon Dec 1 10:00:00 2025 /Applications/iTerm.app/Contents/MacOS/iTerm2\n"
        "11 10 Mon Dec 1 10:00:00 2025 -zsh\n";
    // The old copy is listed as a child of shell 11, itself a child of iTerm 10, until it is gone.
    if (!gone) out += std::to_string(pid) + " 11 Mon Dec 1 10:00:00 2025 claude\n";
    return out;
  }
  std::optional<std::string> open_files(std::uint32_t) override { return std::nullopt; }
  std::optional<std::filesystem::path> claude_home() override { return std::nullopt; }
  std::optional<std::filesystem::path> codex_sessions() override { return std::nullopt; }
  std::vector<std::optional<std::string>> watched_sessions() override { return {}; }
};

TEST_F(LaunchRoad, AnOutsideAgentMovesIn) {
  clocks::Manual clock;
  auto inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  service::Service service(inbox, {{}, home.own()}, locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"), std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock"));
  auto old = process::spawn({.program = "sleep", .args = {"30"}}, {});
  ASSERT_TRUE(old);
  Table table;
  table.pid = old->pid;
  // The same start time that Table prints for this pid, so that the agent found and the process
  // row agree.
  elsewhere::Found found{.started = "Mon Dec 1 10:00:00 2025",
                         .cwd = home.work().string(),
                         .session_id = "0199c3a2-7f00",
                         .transcript = home.work() / "t.jsonl",
                         .place = "iTerm",
                         .kind = "claude",
                         .pid = static_cast<std::uint32_t>(old->pid),
                         .state = panex::AgentState::Idle};
  elsewhere::update(*inbox, {found}, {});

  // Called directly and not through a request, so the move has run to its end when this returns.
  moving::elsewhere_move::run(service, "work", table);
  elsewhere::update(*inbox, {}, {});
  // Only a process that Table hasn't collected is killed here: after a successful waitpid its id
  // may be given to another process.
  if (!table.gone) {
    kill(old->pid, SIGKILL);
    waitpid(old->pid, nullptr, 0);
  }
  // Copies the list out, so the checks below don't hold the lock.
  auto moves = service.moves().with([](vorn::Moves& m) { return m; });
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(json::word(moves[0].state), "moved") << moves[0].message.value_or("");
  EXPECT_EQ(moves[0].message, std::nullopt);
  EXPECT_TRUE(table.gone) << "the old copy was ended";
  EXPECT_TRUE(panex::pane_of(home.own(), "work"));
  // Unlike the resume of Mistral Vibe above, Claude Code's also carries --fork-session.
  EXPECT_NE(home.recorded().find("args --resume 0199c3a2-7f00 --fork-session\n"), std::string::npos) << home.recorded();
}

}  // namespace
