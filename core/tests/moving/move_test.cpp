// Moving agents into the service's own terminals: the request's checks,
// and the mover of outside agents with a recording launcher, a scripted
// process table and a real process standing in for the old copy.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "elsewhere/elsewhere.h"
#include "process/process.h"
#include "service/service.h"
#include "moving/elsewhere_move/elsewhere_move.h"
#include "moving/rewire.h"
#include "support/inbox_fixture.h"
#include "support/panex_fake.h"

namespace {

using namespace std::chrono_literals;
using panex::AgentState;
using Json = nlohmann::json;

// Used both for the agent found and for its row in the process table, so the two describe the same
// process.
const char* kStart = "Mon Dec 1 10:00:00 2025";

// Writes each step of a move into `calls` in order and succeeds at once, apart from wait_ready
// when a test sets `fail_ready`. Tests compare the whole list, so a step too many shows up as well
// as one missing.
struct FakeLauncher : panex::Launcher {
  std::vector<std::string> calls;
  std::optional<panex::Error> fail_ready;

  panex::Result<panex::Pane> current_pane() override { return panex::Pane{.pane_id = "%0"}; }
  std::optional<std::string> missing(const std::string&) override { return std::nullopt; }
  // The fixed workspace w1 and pane %9 come back in later calls, such as "resume shop %9 ..." and
  // "close w1", which shows that the mover passes on what it was given here.
  panex::Result<panex::Opened> open(const std::string& cwd, const std::string& label) override {
    calls.push_back("open " + cwd + " " + label);
    return panex::Opened{"w1", "%9"};
  }
  // The model isn't recorded, so no test in this file can tell which one was asked for.
  panex::Result<bool> start_model(const std::string& name, const std::string& kind, const std::string& pane,
                                  const std::optional<std::string>&) override {
    calls.push_back("start " + name + " " + kind + " " + pane);
    return false;
  }
  panex::Result<bool> resume_as(const std::string& name, const std::string& pane, const std::string& session,
                                const std::string& kind) override {
    calls.push_back("resume " + name + " " + pane + " " + session + " " + kind);
    return false;
  }
  // The call is recorded before it can fail, so a failed wait is in the list too. The timeout is
  // written in whole seconds: 60 s gives "wait shop 60".
  panex::Done wait_ready(const std::string& name, std::chrono::nanoseconds timeout) override {
    calls.push_back(fmt::format("wait {} {}", name, std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    if (fail_ready) return std::unexpected(*fail_ready);
    return {};
  }
  panex::Done close(const panex::Opened& opened) override {
    calls.push_back("close " + opened.workspace_id);
    return {};
  }
  panex::Done prompt(const std::string& name, const std::string& text) override {
    calls.push_back("prompt " + name + " " + text);
    return {};
  }
};

// A process table of the iTerm shell and, while it runs, the old copy.
struct ShellTable : elsewhere::Sources {
  // Stays 0 until a test has an old copy; the table then holds just the shell.
  int pid = 0;
  // Shared with the fixture: once true, the process is collected and neither old_runs nor the
  // destructor may use its id again.
  bool reaped = false;
  // The command of process 11, under which the old copy runs. A test changes it to make the parent
  // something other than a shell.
  std::string parent = "-zsh";
  std::optional<std::string> processes() override {
    // A process just told to end gets a moment to go.
    for (int i = 0; i < 10 && !reaped && pid > 0; ++i) {
      // The test started the process, so it has to collect it. An ended child that nobody waits
      // for keeps its id and would still look present.
      if (waitpid(pid, nullptr, WNOHANG) == pid) reaped = true;
      if (!reaped) std::this_thread::sleep_for(5ms);
    }
    std::string out = fmt::format("11 10 {} {}\n", kStart, parent);
    // The row disappears once the process is collected, which is how the mover sees that the old
    // copy has ended.
    if (!reaped && pid > 0) out += fmt::format("{} 11 {} claude\n", pid, kStart);
    return out;
  }
  std::optional<std::string> open_files(std::uint32_t) override { return std::nullopt; }
  std::optional<std::filesystem::path> claude_home() override { return std::nullopt; }
  std::optional<std::filesystem::path> codex_sessions() override { return std::nullopt; }
  std::vector<std::optional<std::string>> watched_sessions() override { return {}; }
};

struct Moving : ::testing::Test {
  panex_test::TempHome home;
  // Waits of hours in the mover pass in a moment on this clock, with no real sleep of that length.
  panex_test::LeapingClock clock{600};
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  service::Service service{inbox,
                           {},
                           locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock"),
                           clock};
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  // Holds the pid of `old` as well, and notes when that process has been collected.
  ShellTable table;
  process::Child old;

  Moving() { service.use_launcher(launcher); }
  // Kills the old copy only if the table hasn't collected it, so that no signal goes to an id that
  // may have been given out again.
  ~Moving() override {
    if (old.pid > 0 && !table.reaped) {
      kill(old.pid, SIGKILL);
      waitpid(old.pid, nullptr, 0);
    }
    // The last update names no agents, so this test's agent isn't carried over as found.
    elsewhere::update(*inbox, {}, {});
  }

  // The outside agent `name`, its old copy a real process.
  elsewhere::Found outside(const std::string& name, AgentState state = AgentState::Idle, bool said = true) {
    auto child = process::spawn({.program = "sleep", .args = {"30"}}, {});
    EXPECT_TRUE(child);
    old = std::move(*child);
    table.pid = old.pid;
    elsewhere::Found f{.started = kStart,
                       .cwd = "/w/" + name,
                       .session_id = "0199c3a2-7f00-7000",
                       .place = "iTerm",
                       .kind = "claude",
                       .pid = static_cast<std::uint32_t>(old.pid),
                       .state = state};
    // With no transcript the agent counts as one in which nothing has been said yet.
    if (said) f.transcript = "/w/t.jsonl";
    elsewhere::update(*inbox, {f}, {});
    return f;
  }
  // Returns a copy, so the move can be read after the lock is released.
  std::optional<vorn::Move> move_of(const std::string& name) {
    return service.moves().with([&](vorn::Moves& moves) -> std::optional<vorn::Move> {
      for (const auto& m : moves)
        if (m.name == name) return m;
      return std::nullopt;
    });
  }
  std::string report(const std::string& name) {
    auto m = move_of(name);
    if (!m) return "none";
    return fmt::format("{} {}", json::word(m->state), m->message.value_or("-"));
  }
  // The table's note is checked first, because the process may already have been collected there.
  // Otherwise a 0 from waitpid means that it still runs.
  bool old_runs() { return !table.reaped && waitpid(old.pid, nullptr, WNOHANG) == 0; }
};

TEST_F(Moving, AnIdleAgentInITermIsMovedAndItsOldCopyEnded) {
  outside("shop");
  moving::elsewhere_move::run(service, "shop", table);
  EXPECT_EQ(report("shop"), "moved -");
  // The folder, session and kind come from the agent found, the pane from what open returned. The
  // old copy is ended only after the wait.
  EXPECT_EQ(launcher->calls, (std::vector<std::string>{"open /w/shop shop", "resume shop %9 0199c3a2-7f00-7000 claude",
                                                       "wait shop 60"}));
  EXPECT_TRUE(table.reaped) << "the old copy got SIGTERM";
}

TEST_F(Moving, TheOldCopyStaysWhereEndingItIsntSafe) {
  // The parent is now a program that isn't a shell, so the old copy may not be ended. The move
  // itself still succeeds, and its message asks the user to close the old copy.
  table.parent = "node";
  outside("shop");
  moving::elsewhere_move::run(service, "shop", table);
  EXPECT_EQ(report("shop"), "moved It's running in Vorn. Its old copy is still open in iTerm: close it there.");
  EXPECT_TRUE(old_runs());
}

TEST_F(Moving, AnInvalidNameTakesTheSessionsAndFailuresCloseTheWorkspace) {
  auto f = outside("app");
  // Puts the same pane back under a name with a space and a capital, which can't be used to start
  // an agent. The pane id still leads to the agent found above.
  inbox->with([&](inbox::Inbox& in) {
    in.upsert(panex::Origin::Elsewhere,
              panex::Agent{.name = "Fix Bug",
                           .pane_id = f.pane_id(),
                           .agent = "claude",
                           .agent_status = AgentState::Idle,
                           .cwd = f.cwd},
              std::nullopt);
  });
  launcher->fail_ready = panex::Error::failed("it hung");
  moving::elsewhere_move::run(service, "Fix Bug", table);
  EXPECT_EQ(report("Fix Bug"), "failed It didn't come up in Vorn (panex failed: it hung), so it stayed where it was.");
  // The label falls back to "moved-" and the first part of the session id: 0199c3a2-7f00-7000
  // gives moved-0199c3a2. The move itself is still reported under "Fix Bug".
  EXPECT_EQ(launcher->calls.front(), "open /w/app moved-0199c3a2");
  // The close comes last, after the failed wait, and gets the workspace that open returned.
  EXPECT_EQ(launcher->calls.back(), "close w1");
  EXPECT_TRUE(old_runs());
}

TEST_F(Moving, WhatStopsAMoveBeforeItOpensATerminal) {
  // Idle but without a transcript, so the move stops although the agent is free.
  outside("quiet", AgentState::Idle, false);
  moving::elsewhere_move::run(service, "quiet", table);
  EXPECT_EQ(report("quiet"),
            "failed Nothing has been said in it yet, so there's nothing to move. Start a new agent in Vorn instead.");
  // This name was never put in the inbox, so it is treated like an agent that stopped before its
  // turn came.
  moving::elsewhere_move::run(service, "nobody", table);
  EXPECT_EQ(report("nobody"), "failed It stopped before it could move.");
  // Both moves must end before open, or an empty terminal would be left behind.
  EXPECT_TRUE(launcher->calls.empty());
}

TEST_F(Moving, ABusyAgentWaitsFourHoursAtMost) {
  outside("busy", AgentState::Working);
  // The agent never leaves Working, so only the time limit can end this call.
  moving::elsewhere_move::run(service, "busy", table);
  EXPECT_EQ(report("busy"), "failed It was still busy after four hours, so it stayed where it was.");
  EXPECT_TRUE(launcher->calls.empty());
}

TEST_F(Moving, AnOldCopyThatEndedByItselfIsLeftAlone) {
  outside("gone");
  // Ends and collects the process by hand. `reaped` is set to match, so the table leaves out its
  // row and the destructor doesn't signal it.
  kill(old.pid, SIGKILL);
  waitpid(old.pid, nullptr, 0);
  table.reaped = true;
  moving::elsewhere_move::run(service, "gone", table);
  // There is no old copy left to close, so the move is reported without a message.
  EXPECT_EQ(report("gone"), "moved -");
}

TEST_F(Moving, TheRequestsChecks) {
  // One agent for each origin. The origin decides which check applies: one already in Vorn is
  // refused outright, while the others depend on their kind.
  inbox->with([&](inbox::Inbox& in) {
    in.upsert(panex::Origin::Vorn, inbox_fixture::agent("%1", "own", AgentState::Idle), std::nullopt);
    in.upsert(panex::Origin::Yours, inbox_fixture::agent("%2", "mine", AgentState::Idle), std::nullopt);
    in.upsert(panex::Origin::Elsewhere, inbox_fixture::agent("elsewhere-1-000000", "oc", AgentState::Idle, "opencode"),
              std::nullopt);
  });
  const auto failure = [&](const std::string& target) {
    auto got = service.dispatch("agent.move", {{"target", target}});
    return got ? std::string("ok") : got.error().code + ": " + got.error().message;
  };
  EXPECT_EQ(failure("nobody"), "no_such_agent: nobody is not in the inbox");
  EXPECT_EQ(failure("own"), "bad_params: own is already in Vorn.");
  // Fewer kinds can be moved from outside than from the person's own pane server, where the
  // refusal lists OpenCode as well.
  EXPECT_EQ(failure("oc"), "bad_params: Only Claude Code and Codex running outside Vorn can be moved into it so far.");
}

// The request returns at once; the move goes on on a thread of its own.
TEST(ServiceMove, TheRequestRecordsTheMoveAndReturns) {
  panex_test::TempHome home;
  // The real clock here, unlike in the fixture above: the busy agent's four hours don't pass, so
  // it is still waiting when it is checked.
  auto inbox = locks::shared<inbox::Inbox>("inbox lock", clocks::real(), inbox_fixture::rules());
  service::Service service(inbox, {}, locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
  service.use_launcher(std::make_shared<FakeLauncher>());
  inbox->with([&](inbox::Inbox& in) {
    in.upsert(panex::Origin::Elsewhere, inbox_fixture::agent("elsewhere-1-000001", "busy", AgentState::Working),
              std::nullopt);
    // Idle, but with an open question. That counts as not free, so the request answers "waiting"
    // as it does for a working agent.
    in.upsert(panex::Origin::Elsewhere, inbox_fixture::agent("elsewhere-1-000002", "asks", AgentState::Idle),
              inbox_fixture::asking());
    in.upsert(panex::Origin::Elsewhere, inbox_fixture::agent("elsewhere-1-000003", "free", AgentState::Idle),
              std::nullopt);
  });
  for (const auto& [target, outcome] :
       std::vector<std::pair<std::string, std::string>>{{"busy", "waiting"}, {"asks", "waiting"}, {"free", "moving"}}) {
    auto got = service.dispatch("agent.move", {{"target", target}});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, (Json{{"outcome", outcome}})) << target;
  }
  const auto state_of = [&](const std::string& name) {
    return service.moves().with([&](vorn::Moves& moves) {
      for (const auto& m : moves)
        if (m.name == name) return std::string(json::word(m.state));
      return std::string("none");
    });
  };
  EXPECT_EQ(state_of("busy"), "waiting");
  // "free" was put straight into the inbox without elsewhere::update, so its move finds no process
  // behind it and fails. It does so on another thread, hence the polling for up to 400 x 5 ms, 2
  // s.
  for (int i = 0; i < 400 && state_of("free") != "failed"; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(state_of("free"), "failed") << "the watcher doesn't know it";
}

TEST(ServiceMove, WhenTheOldCopyMayBeEnded) {
  using moving::elsewhere_move::why_not_end;
  const std::string where = "It's running in Vorn. Its old copy is still open where you started it: close it there.";
  // No value means that the old copy may be ended; otherwise the result is the message for the
  // user. The arguments are the place, the parent's command, whether the agent is idle and how
  // many commands run under it. "-zsh" and "--bash" count as shells in spite of their dashes.
  EXPECT_EQ(why_not_end("iTerm", "-zsh", true, 0), std::nullopt);
  EXPECT_EQ(why_not_end("VS Code", "--bash", true, 0), std::nullopt);
  // A shell and an idle agent aren't enough when the place is unknown. The message then says
  // "where you started it" instead of naming a place.
  EXPECT_EQ(why_not_end(std::nullopt, "zsh", true, 0), where);
  // Each row breaks one condition and leaves the rest as they should be: a command still running,
  // an agent that isn't idle, an unknown parent, a parent that isn't a shell, and two places where
  // an old copy isn't ended.
  for (const auto& [place, parent, idle, running] :
       std::vector<std::tuple<std::string, std::optional<std::string>, bool, std::size_t>>{
           {"iTerm", "zsh", true, 1},
           {"iTerm", "zsh", false, 0},
           {"iTerm", std::nullopt, true, 0},
           {"iTerm", "node", true, 0},
           {"ssh", "zsh", true, 0},
           {"panex", "zsh", true, 0}})
    EXPECT_EQ(why_not_end(place, parent, idle, running),
              "It's running in Vorn. Its old copy is still open in " + place + ": close it there.")
        << place;
}

TEST(ServiceMove, ShellCommandsRunningUnderAProcess) {
  panex_test::TempHome home;
  const auto script = home.dir() / ".claude/shell-snapshots/snap.sh";
  panex_test::write_file(script, "#!/bin/sh\nsleep 30\n", true);
  // The "; true" gives the shell something to do after the script. With the script alone, a shell
  // may replace itself with it, and there would be no child to find.
  auto parent = process::spawn({.program = "sh", .args = {"-c", script.string() + "; true"}}, {});
  ASSERT_TRUE(parent);
  std::vector<std::string> commands;
  // The shell needs a moment to start the script, so this looks up to 200 times, 5 ms apart.
  for (int i = 0; i < 200 && commands.empty(); ++i) {
    commands = moving::commands_running_under(static_cast<std::uint32_t>(parent->pid));
    if (commands.empty()) std::this_thread::sleep_for(5ms);
  }
  // The minus sign signals the whole process group, so the script and its sleep end along with the
  // shell.
  kill(-parent->pid, SIGKILL);
  waitpid(parent->pid, nullptr, 0);
  // Only the script counts: neither the parent shell, whose own command line also contains the
  // path, nor the sleep under the script is listed.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find(script.string()), std::string::npos);
  // The test process has already collected its shell, so nothing may be reported for it.
  EXPECT_TRUE(moving::commands_running_under(static_cast<std::uint32_t>(getpid())).empty());
}

// An agent of the own instance whose Claude Code process is `pid`, with
// its session file in the fake's home.
struct Rewiring {
  panex_test::FakePanex fake;
  panex_test::LeapingClock clock{10};
  panex::Flockets flockets{{}, {.session_name = "vorn"}};
  FakeLauncher launcher;
  // Matches the session file below in its folder and has a valid name. Tests change one field to
  // see the rewiring refuse.
  inbox::Entry entry{
      .origin = panex::Origin::Vorn, .pane_id = "%1", .target = "ann", .kind = "claude", .cwd = "/w/app"};

  explicit Rewiring(int pid) {
    // Answered once. The arguments "claude -c" are what the tools check in `rewire` gets to see.
    fake.on("pane process-info")
        .once()
        .says(fmt::format(
            R"({{"result":{{"process_info":{{"foreground_processes":[{{"pid":{},"name":"claude","argv":["claude","-c"]}}]}}}}}})",
            pid));
    panex_test::write_file(fake.dir() / ".claude/sessions" / (std::to_string(pid) + ".json"),
                           R"({"pid":1,"sessionId":"s1","cwd":"/w/app"})");
  }
  // Turns each outcome into one word and an error into its text. The tools check says yes only to
  // a list of exactly two words, so it also shows that the running command, "claude -c", arrives
  // whole.
  std::string rewire(bool has_tools = false) {
    auto done = moving::rewire(
        flockets, launcher, entry, [&](const std::vector<std::string>& argv) { return has_tools && argv.size() == 2; },
        clock);
    if (!done) return done.error();
    return *done == moving::Rewired::restarted ? "restarted" : *done == moving::Rewired::busy ? "busy" : "tools";
  }
};

TEST(ServiceRewire, LeavesAloneWhatItShould) {
  // 4242 is only a number in the scripted answers, not a process started here, so each of these
  // cases has to return before any signal is sent.
  Rewiring tools(4242);
  EXPECT_EQ(tools.rewire(true), "tools");
  Rewiring unnamed(4242);
  unnamed.entry.target = "Fix Bug";
  EXPECT_EQ(unnamed.rewire(),
            "it has no name of its own (Fix Bug), and panex starts agents only under one, so it was left running");
  Rewiring elsewhere(4242);
  // The session file says /w/app. The same pid with another folder isn't taken for this agent's
  // session.
  elsewhere.entry.cwd = "/w/other";
  EXPECT_EQ(elsewhere.rewire(), "its session is for a different folder");
  EXPECT_TRUE(tools.launcher.calls.empty());
}

TEST(ServiceRewire, RestartsTheAgentInItsPane) {
  // The old process is ended in both rounds. They differ in whether the new one becomes ready
  // afterwards.
  for (bool comes_back : {true, false}) {
    auto old = process::spawn({.program = "sleep", .args = {"30"}}, {});
    ASSERT_TRUE(old);
    Rewiring r(old->pid);
    if (!comes_back) r.launcher.fail_ready = panex::Error::failed("it hung");
    // By now the old copy is gone, so the error carries the command with session s1, by which the
    // user can get the conversation back.
    EXPECT_EQ(r.rewire(), comes_back
                              ? "restarted"
                              : "it didn't come back (panex failed: it hung); resume it with claude --resume s1");
    EXPECT_EQ(waitpid(old->pid, nullptr, 0), old->pid) << "ended by SIGTERM";
    // A session id exists but no transcript does, so the agent is started anew in the same pane %1
    // instead of being resumed.
    EXPECT_EQ(r.launcher.calls, (std::vector<std::string>{"start ann claude %1", "wait ann 60"}))
        << "nothing said yet: a fresh start";
  }
}

}  // namespace
