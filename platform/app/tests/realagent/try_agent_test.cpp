// scripts/try-agent.sh on the real road: today's Codex, installed by the
// script from the cache the real-road tests share, started offline in the
// person's pane server; the app in tmux shows its question and answers it,
// and the command runs; a task for Codex then starts from the launcher the
// script left, on the search path as scripts/run.sh gives it. Run again,
// the script closes its old pane. Needs root for the network namespace.
// A walk with OpenCode shows its conversation on its page and counts the
// processes it leaves: none once the app has quit and the person's pane
// server has stopped.
#include "road_world.h"
#include "support/real_agents.h"
#include "test_paths.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

const std::string kApp = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";

TEST(TryAgent, CodexAsksAndIsAnsweredFromTheApp) {
  ASSERT_EQ(geteuid(), 0u) << "the agent runs in a network namespace of its own: run it as root";
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string agents = cache && *cache ? cache : std::string(home ? home : "/root") + "/.cache";
  realagent::Reaper reaper;  // ends the agent and its model stand-in, last
  World world;
  world.environment["XDG_CACHE_HOME"] = agents;  // the pinned programs the real-road tests use
  world.environment["VORN_BUILD"] = kBuild;
  world.environment["PATH"] += ":" + world.dir + "/home/.local/state/vorn/bin";
  world.startPaneServer();
  const std::string folder = world.dir + "/home/demo";
  const std::string tmux = world.dir + "/tmux.sock";
  auto screen = [&] { return world.run("/usr/bin/tmux", {"-S", tmux, "capture-pane", "-p", "-t", "app"}); };
  world.run("/usr/bin/tmux", {"-S", tmux, "-f", "/dev/null", "new-session", "-d", "-s", "app", "-x", "100", "-y", "30",
                              "exec " + kApp + " --poll 0.2 --undo 1 --notice 600"});

  const std::string said = world.run(test_paths::source_dir() + "/scripts/try-agent.sh", {"codex", folder});
  EXPECT_NE(said.find("asked codex-demo to clean up the build folder"), std::string::npos) << said;
  ASSERT_TRUE(fs::exists(folder + "/build"));
  ASSERT_TRUE(eventually([&] { return std::regex_search(screen(), std::regex("codex-demo .*needs you")); },
                         std::chrono::seconds(120)))
      << screen() << said;
  ASSERT_TRUE(eventually([&] { return screen().find("rm -rf build") != std::string::npos; }, kWithin)) << screen();
  for (int tries = 0; tries < 10 && screen().find("▶ codex-demo") == std::string::npos; ++tries)
    world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "j"});
  world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "1"});
  EXPECT_TRUE(eventually([&] { return !fs::exists(folder + "/build"); }, std::chrono::seconds(120)))
      << screen() << world.run(kBuild + "/platform/panex/panex", {"agent", "read", "codex-demo"});
  world.run("/usr/bin/tmux",
            {"-S", tmux, "send-keys", "-t", "app", "-l", ":task " + folder + " use codex to list the files"});
  world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "Enter"});
  // Its "Started" line may give way to the started agent's own question at
  // once: either shows the task started.
  EXPECT_TRUE(
      eventually([&] { return std::regex_search(screen(), std::regex(R"(Started \S+ with|(^|\s)demo  \(Codex\))")); },
                 std::chrono::seconds(120)))
      << screen();
  EXPECT_EQ(screen().find("isn't installed"), std::string::npos) << screen();

  const std::string again = world.run(test_paths::source_dir() + "/scripts/try-agent.sh", {"codex", folder});
  EXPECT_NE(again.find("closed the pane of the codex-demo started before"), std::string::npos) << again;
  EXPECT_NE(again.find("asked codex-demo to clean up the build folder"), std::string::npos) << again;
  world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "q"});
  eventually([&] { return screen().empty(); }, kWithin);
  world.run("/usr/bin/tmux", {"-S", tmux, "kill-server"});
}

struct Process {
  pid_t parent = 0;
  std::string command;
};

// The processes whose environment or command line names the world's
// folder, by pid, but this test's own.
std::map<pid_t, Process> processesOf(const World& world) {
  std::map<pid_t, Process> out;
  std::error_code ec;  // processes come and go while we look
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (!std::ranges::all_of(name, ::isdigit)) continue;
    const pid_t pid = std::stoi(name);
    if (pid == ::getpid()) continue;
    std::string command = procFile(entry.path() / "cmdline");
    if (command.find(world.dir) == std::string::npos &&
        procFile(entry.path() / "environ").find(world.dir) == std::string::npos)
      continue;
    std::replace(command.begin(), command.end(), '\0', ' ');
    const std::string stat = procFile(entry.path() / "stat");
    const auto after = stat.rfind(") ");
    if (after == std::string::npos) continue;
    std::istringstream fields(stat.substr(after + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (state == "Z") continue;
    out[pid] = {parent, command};
  }
  return out;
}

// Those not run by the process `under` (nor by its children), and not it.
std::string strays(const std::map<pid_t, Process>& all, pid_t under) {
  std::string out;
  for (const auto& [pid, process] : all) {
    pid_t at = pid;
    for (int depth = 0; at != under && all.contains(at) && depth < 64; ++depth) at = all.at(at).parent;
    if (at != under) out += fmt::format("{} (parent {}): {}\n", pid, process.parent, process.command);
  }
  return out;
}

TEST(TryAgent, AWalkWithOpenCodeLeavesNothingRunning) {
  ASSERT_EQ(geteuid(), 0u) << "the agent runs in a network namespace of its own: run it as root";
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string agents = cache && *cache ? cache : std::string(home ? home : "/root") + "/.cache";
  realagent::Reaper reaper;  // what is left is reparented to this test, where it is counted
  World world;
  world.environment["XDG_CACHE_HOME"] = agents;
  world.environment["VORN_BUILD"] = kBuild;
  const std::string launchers = world.dir + "/home/.local/state/vorn/bin";
  world.environment["PATH"] += ":" + launchers;
  world.startPaneServer();
  pid_t paneServer = 0;  // the person's: the one pane server running so far
  for (const auto& [pid, process] : processesOf(world))
    if (process.command.starts_with(kBuild + "/platform/panex/panex server")) paneServer = pid;
  ASSERT_NE(paneServer, 0);
  const std::string folder = world.dir + "/home/demo";
  const std::string tmux = world.dir + "/tmux.sock";
  auto screen = [&] { return world.run("/usr/bin/tmux", {"-S", tmux, "capture-pane", "-p", "-t", "app"}); };
  world.run("/usr/bin/tmux", {"-S", tmux, "-f", "/dev/null", "new-session", "-d", "-s", "app", "-x", "100", "-y", "30",
                              "exec " + kApp + " --poll 0.2 --undo 1 --notice 600"});
  ASSERT_TRUE(eventually([&] { return screen().find("island:") != std::string::npos; }, kWithin)) << screen();

  const std::string said = world.run(test_paths::source_dir() + "/scripts/try-agent.sh", {"opencode", folder});
  ASSERT_NE(said.find("asked opencode-demo to clean up the build folder"), std::string::npos) << said;
  ASSERT_TRUE(eventually([&] { return std::regex_search(screen(), std::regex("opencode-demo .*needs you")); },
                         std::chrono::seconds(120)))
      << screen() << said;
  // Its data folder is the person's, where the service reads OpenCode's
  // sessions: its page shows the conversation.
  EXPECT_TRUE(fs::is_symlink(world.dir + "/home/.local/state/vorn/try-opencode/home/.local/share/opencode"));
  world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "o"});
  EXPECT_TRUE(eventually(
      [&] {
        if (screen().find("You: Please clean up the build folder") != std::string::npos) return true;
        // Until OpenCode has written the turn the page says so: open it again.
        world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "-l", ":agent opencode-demo"});
        world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "Enter"});
        return false;
      },
      std::chrono::seconds(60)))
      << screen();
  world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "Escape"});
  // A short read as the service makes one: the launcher runs OpenCode's
  // session listing, which ends, and its model stand-in with it.
  const std::string listed = world.run(launchers + "/opencode", {"--pure", "session", "list", "--format", "json"});
  auto modelsRunning = [&] {
    return std::ranges::count_if(processesOf(world),
                                 [](const auto& p) { return p.second.command.find("models.py") != std::string::npos; });
  };
  // The agent's own stand-in serves it on; the listing's is gone.
  EXPECT_TRUE(eventually([&] { return modelsRunning() == 1; }, kWithin))
      << listed << strays(processesOf(world), paneServer);

  world.run("/usr/bin/tmux", {"-S", tmux, "send-keys", "-t", "app", "q"});
  // The app, its service and Vorn's own pane server end; what runs in the
  // person's pane server is all that is left.
  EXPECT_TRUE(eventually([&] { return strays(processesOf(world), paneServer).empty(); }, kWithin))
      << strays(processesOf(world), paneServer);
  world.run(kBuild + "/platform/panex/panex", {"server", "stop"});
  EXPECT_TRUE(eventually([&] { return processesOf(world).empty(); }, kWithin)) << strays(processesOf(world), 0);
}

}  // namespace
}  // namespace VornKitTest
