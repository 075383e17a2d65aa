// Finding agents outside the pane servers from a scripted process table,
// scripted lsof answers and agents' files in a temporary home.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "elsewhere/scan.h"
#include "session/locate.h"
#include "support/panex_fake.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using elsewhere::Found;
using panex::AgentState;
using panex_test::write_file;

const char* kStart = "Mon Dec  1 10:00:00 2025";

struct FakeSources : elsewhere::Sources {
  std::optional<std::string> ps;
  std::map<std::uint32_t, std::string> lsof;
  std::vector<std::uint32_t> lsof_asked;
  std::optional<fs::path> claude, codex;

  std::optional<std::string> processes() override { return ps; }
  std::optional<std::string> open_files(std::uint32_t pid) override {
    lsof_asked.push_back(pid);
    auto found = lsof.find(pid);
    return found == lsof.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<fs::path> claude_home() override { return claude; }
  std::optional<fs::path> codex_sessions() override { return codex; }
  std::vector<std::optional<std::string>> watched_sessions() override { return {std::nullopt, "vorn"}; }
};

// A ps line: pid, ppid, the fixed start, the command.
std::string line(std::uint32_t pid, std::uint32_t ppid, const std::string& command, const char* start = kStart) {
  return fmt::format("{:>6} {:>6} {} {}\n", pid, ppid, start, command);
}

// A terminal app (pid 10) running a login shell (pid 11).
const std::string kITerm = line(10, 1, "/Applications/iTerm.app/Contents/MacOS/iTerm2") + line(11, 10, "-zsh");

std::vector<std::string> ids(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(fmt::format("{} {} {}", f.kind, f.pid, f.place.value_or("-")));
  return out;
}

TEST(ElsewherePs, Lines) {
  auto p = elsewhere::parse_ps_line("  +42    1 Mon Dec  1 10:00:00 2025   /usr/bin/claude --resume x  ");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pid, 42u);
  EXPECT_EQ(p->ppid, 1u);
  EXPECT_EQ(p->started, "Mon Dec 1 10:00:00 2025");
  EXPECT_EQ(p->command, "/usr/bin/claude --resume x");
  for (const char* bad : {"42 1 Mon Dec 1 10:00:00 2025", "42 1 Mon Dec 1 10:00:00 2025   ", "4x 1 Mon Dec 1 1 2 cmd",
                          "4294967296 1 Mon Dec 1 10:00:00 2025 cmd", "", "42"})
    EXPECT_FALSE(elsewhere::parse_ps_line(bad)) << bad;
  EXPECT_TRUE(elsewhere::parse_ps_line("4294967295 1 Mon Dec 1 10:00:00 2025 cmd"));
  EXPECT_EQ(elsewhere::parse_ps("garbage\n" + line(5, 1, "sh") + "\n").size(), 1u);
}

TEST(ElsewherePs, ProgramsAndPlaces) {
  EXPECT_EQ(elsewhere::Process::program("/Applications/Visual Studio Code.app/Contents/MacOS/Electron --type"),
            "Electron");
  EXPECT_EQ(elsewhere::Process::program("/usr/local/bin/codex --full-auto"), "codex");
  EXPECT_EQ(elsewhere::Process::program(""), "");

  struct Case {
    std::string parents;  // the processes above pid 100, whose parent is 50
    std::string place;    // "-" for unknown, "panex:<session>" for a pane server
  } cases[] = {
      {line(50, 1, "/Applications/iTerm.app/Contents/MacOS/iTerm2"), "iTerm"},
      {line(50, 40, "zsh") + line(40, 1, "/Applications/Visual Studio Code - Insiders.app/Contents/MacOS/Electron"),
       "VS Code"},
      {line(50, 1, "/Applications/Warp.app/Contents/MacOS/stable"), "Warp"},
      {line(50, 1, "tmux new -s x"), "tmux"},
      {line(50, 1, "/usr/sbin/sshd-session"), "ssh"},
      {line(50, 60, "zsh") + line(60, 50, "zsh"), "-"},
      {line(50, 1, "zsh"), "-"},
      {line(50, 1, "panex --session work server"), "panex:work"},
      {line(50, 1, "panex --session=work server"), "panex:"},
  };
  for (const auto& c : cases) {
    elsewhere::ByPid by_pid;
    for (auto& p : elsewhere::parse_ps(c.parents + line(100, 50, "claude"))) by_pid.emplace(p.pid, p);
    auto place = elsewhere::place_of(by_pid, 100);
    std::string got = "-";
    if (auto* app = std::get_if<elsewhere::InApp>(&place)) got = app->name;
    if (auto* panex = std::get_if<elsewhere::InPanex>(&place)) got = "panex:" + panex->session.value_or("");
    EXPECT_EQ(got, c.place) << c.parents;
  }
}

TEST(ElsewherePs, TheIdOfAnAgentKeepsToItsProcess) {
  Found a{.started = "Mon Dec 1 10:00:00 2025", .pid = 42};
  Found spaced{.started = "Mon  Dec 1 10:00:00   2025", .pid = 42};
  Found reused{.started = "Mon Dec 1 10:00:01 2025", .pid = 42};
  EXPECT_TRUE(a.pane_id().starts_with("elsewhere-42-"));
  EXPECT_EQ(a.pane_id().size(), std::string("elsewhere-42-").size() + 6);
  EXPECT_EQ(a.pane_id(), spaced.pane_id());
  EXPECT_NE(a.pane_id(), reused.pane_id());
}

struct ClaudeHome {
  panex_test::TempHome home;
  fs::path dir = home.dir() / ".claude";

  void session(std::uint32_t pid, const std::string& extra, const std::string& cwd = "/w/app") {
    write_file(dir / "sessions" / (std::to_string(pid) + ".json"),
               fmt::format(R"({{"pid":{},"sessionId":"s{}","cwd":"{}"{}}})", pid, pid, cwd, extra));
  }
};

TEST(ElsewhereClaude, SessionFilesOfRunningProcesses) {
  ClaudeHome h;
  h.session(20, R"(,"procStart":"Mon Dec  1 10:00:00 2025","status":"waiting","waitingFor":"approve Bash")");
  h.session(21, R"(,"procStart":"Tue Dec 2 10:00:00 2025")");  // the pid was reused
  h.session(22, R"(,"kind":"sdk")");
  h.session(23, R"(,"status":"busy","waitingFor":"x","name":"  deploy  ","nameSource":"user")");
  h.session(24, R"(,"name":"auto name","nameSource":"auto","status":"idle")");
  h.session(25, "");  // its process isn't Claude Code
  h.session(26, "");  // in the service's own pane server
  write_file(h.dir / "sessions" / "27.json", "{not json");
  write_file(h.dir / "projects" / session::project_folder("/w/app") / "s23.jsonl", "{}\n");
  const std::string ps = kITerm + line(20, 11, "claude") + line(21, 11, "claude") + line(22, 11, "claude") +
                         line(23, 11, "node /opt/lib/node_modules/@anthropic-ai/claude-code/cli.js") +
                         line(24, 1, "claude") + line(25, 11, "vim") + line(30, 1, "panex --session vorn server") +
                         line(26, 30, "claude") + line(27, 11, "claude");
  auto found = elsewhere::claude_sessions(h.dir, elsewhere::parse_ps(ps), {std::nullopt, "vorn"});
  ASSERT_EQ(ids(found), (std::vector<std::string>{"claude 20 iTerm", "claude 23 iTerm", "claude 24 -"}));
  EXPECT_EQ(found[0].state, AgentState::Blocked);
  EXPECT_EQ(found[0].waiting_for, "approve Bash");
  EXPECT_EQ(found[0].session_id, "s20");
  EXPECT_EQ(found[0].transcript, std::nullopt) << "its transcript isn't written yet";
  EXPECT_EQ(found[1].state, AgentState::Working);
  EXPECT_EQ(found[1].waiting_for, std::nullopt);
  EXPECT_EQ(found[1].name, "deploy");
  EXPECT_EQ(found[1].transcript, h.dir / "projects" / session::project_folder("/w/app") / "s23.jsonl");
  EXPECT_EQ(found[2].state, AgentState::Idle);
  EXPECT_EQ(found[2].name, std::nullopt);

  h.session(23, fmt::format(R"(,"name":"{}","nameSource":"user")", std::string(100, 'n')));
  found = elsewhere::claude_sessions(h.dir, elsewhere::parse_ps(ps), {std::nullopt, "vorn"});
  EXPECT_EQ(found[1].name, std::string(80, 'n'));
}

struct CodexHome {
  panex_test::TempHome home;
  fs::path sessions = home.dir() / ".codex" / "sessions";
  fs::path rollout = sessions / "2025/12/01" / "rollout-2025-12-01T10-00-00-0199c3a2-7f00-7000-8000-00000000abcd.jsonl";
  FakeSources sources;
  elsewhere::Scan scan;

  CodexHome() {
    write_file(rollout, "");
    sources.codex = sessions;
  }
  std::string lsof(const std::string& cwd) const {
    return "p1\nfcwd\nn" + cwd + "\nf3\nn/dev/null\nf7\nn" + rollout.string() + "\nf8\nn" + rollout.string() + "\n";
  }
  void append(const std::string& text) const { std::ofstream(rollout, std::ios::app) << text; }
};

TEST(ElsewhereCodex, ProcessesThatHoldARollout) {
  CodexHome h;
  h.sources.ps = kITerm + line(40, 11, "codex exec fix it") + line(41, 11, "codex login") +
                 line(42, 11, "node /opt/tools/codex/bin/codex.js") + line(43, 42, "/opt/codex/codex --model o3") +
                 line(44, 11, "codex") + line(50, 1, "panex server") + line(45, 50, "codex") +
                 line(51, 1, "panex --session work server") + line(46, 51, "codex");
  for (std::uint32_t pid : {42u, 43u, 45u, 46u}) h.sources.lsof[pid] = h.lsof("/w/api");
  h.sources.lsof[44] = "p44\nfcwd\nn/w/other\n";  // holds no rollout yet
  auto found = h.scan.find(h.sources);
  EXPECT_EQ(ids(found), (std::vector<std::string>{"codex 42 iTerm"})) << "one rollout gives one agent";
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].cwd, "/w/api");
  EXPECT_EQ(found[0].session_id, "0199c3a2-7f00-7000-8000-00000000abcd");
  EXPECT_EQ(found[0].state, AgentState::Idle);
  EXPECT_EQ(h.sources.lsof_asked, (std::vector<std::uint32_t>{42, 43, 44, 46})) << "no lsof under a watched panex";

  h.sources.lsof[42] = "p42\nfcwd\nn/w/api\n";
  h.sources.lsof[46] = h.lsof("/w/web");
  found = h.scan.find(h.sources);
  EXPECT_EQ(ids(found), (std::vector<std::string>{"codex 43 iTerm"})) << "each scan reads the open files afresh";
  EXPECT_EQ(h.sources.lsof_asked.size(), 8u);
}

TEST(ElsewhereCodex, TheRolloutsTaskEventsTellTheState) {
  CodexHome h;
  h.sources.ps = kITerm + line(42, 11, "codex");
  h.sources.lsof[42] = h.lsof("/w/api");
  const auto state = [&] { return h.scan.find(h.sources).at(0).state; };
  h.append(R"({"type":"event_msg","payload":{"type":"task_started"}})"
           "\n");
  EXPECT_EQ(state(), AgentState::Working);
  h.append(R"({"type":"event_msg","payload":{"type":"task_complete"}})");
  EXPECT_EQ(state(), AgentState::Working) << "a line counts once its newline comes";
  h.append("\r\n");
  EXPECT_EQ(state(), AgentState::Idle);
  write_file(h.rollout, R"({"type":"event_msg","payload":{"type":"task_started"}})"
                        "\n");
  EXPECT_EQ(state(), AgentState::Working) << "a shorter file is read from its start";
  h.append(R"({"type":"response_item","payload":{"type":"task_complete"}})"
           "\nnot json \"event_msg\"\n");
  EXPECT_EQ(state(), AgentState::Working);

  auto found = h.scan.find(h.sources);
  h.sources.lsof.clear();
  h.append(R"({"type":"event_msg","payload":{"type":"turn_aborted"}})"
           "\n");
  found = h.scan.followed(std::move(found));
  ASSERT_EQ(found.size(), 1u) << "following reads only the rollouts, not the processes";
  EXPECT_EQ(found[0].state, AgentState::Idle);
}

TEST(ElsewhereCodex, OpenFiles) {
  CodexHome h;
  auto files = elsewhere::codex_open_files(
      "n/x\nfcwd\nn/w/a\r\n\nfcwd\nn/w/b\nf4\nn/etc/passwd\nf5\nn" + h.rollout.string() + "\n", h.sessions);
  EXPECT_EQ(files.cwd, "/w/b");
  EXPECT_EQ(files.rollout, h.rollout);
  EXPECT_EQ(elsewhere::codex_open_files("", h.sessions).cwd, std::nullopt);
}

TEST(ElsewhereScan, NoProcessTableNoAgents) {
  CodexHome h;
  h.sources.claude = h.home.dir() / ".claude";
  EXPECT_TRUE(h.scan.find(h.sources).empty());
}

TEST(ElsewhereScan, AFreshLookAtOneProcess) {
  FakeSources sources;
  sources.ps = kITerm + line(42, 11, "codex") + line(43, 99, "codex");
  auto now = elsewhere::process_now(sources, 42);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->started, "Mon Dec 1 10:00:00 2025");
  EXPECT_EQ(now->parent, "-zsh");
  EXPECT_EQ(elsewhere::process_now(sources, 43)->parent, std::nullopt);
  EXPECT_FALSE(elsewhere::process_now(sources, 44));
}

}  // namespace
