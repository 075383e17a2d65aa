// scripts/try-agent.sh on the real road: today's Codex, installed by the
// script from the cache the real-road tests share, started offline in the
// person's pane server; the app in tmux shows its question and answers it,
// and the command runs; a task for Codex then starts from the launcher the
// script left, on the search path as scripts/run.sh gives it. Run again,
// the script closes its old pane. Needs root for the network namespace.
#include "road_world.h"
#include "support/real_agents.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <regex>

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

}  // namespace
}  // namespace VornKitTest
