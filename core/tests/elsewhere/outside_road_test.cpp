// A Claude Code or Codex first run outside the pane server after the
// service started, with neither of their home folders there before: the
// running service lists it once its files appear. The agents are shells
// under the agents' names, waiting on a line; the Codex one holds its
// rollout open, as Codex does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "support/wendle_run.h"

namespace {

using namespace wendle_test;

class OutsideRoad : public WendleTest {
 protected:
  struct Agent {
    process::Child child;
    ~Agent() {
      child.in.reset();
      if (child.pid > 0) waitpid(child.pid, nullptr, 0);
    }
  };

  // A shell named `name`, in `work`, running `script` with `arg` as $0
  // until its input closes.
  std::unique_ptr<Agent> run_as(const std::string& name, const std::string& script, const std::string& arg = "sh") {
    fs::create_directories(home_ / "bin");
    fs::create_directories(home_ / "work");
    std::error_code ignored;
    fs::create_symlink("/bin/sh", home_ / "bin" / name, ignored);
    auto child = process::spawn(
        {.program = (home_ / "bin" / name).string(), .args = {"-c", script, arg}, .cwd = (home_ / "work").string()},
        {.in = process::Stream::pipe});
    EXPECT_TRUE(child) << child.error();
    auto agent = std::make_unique<Agent>();
    if (child) agent->child = std::move(*child);
    return agent;
  }

  std::unique_ptr<Agent> claude() {
    auto agent = run_as("claude", "read line");
    fs::create_directories(home_ / ".claude" / "sessions");
    const nlohmann::json session{{"cwd", (home_ / "work").string()},
                                 {"sessionId", "0b7c5a9e-4d3f-4e1a-9c2b-8f6d5e4c3b2a"},
                                 {"pid", agent->child.pid}};
    std::ofstream(home_ / ".claude" / "sessions" / (std::to_string(agent->child.pid) + ".json")) << session.dump();
    return agent;
  }

  std::unique_ptr<Agent> codex() {
    const fs::path day = home_ / ".codex" / "sessions" / "2026" / "01" / "02";
    const fs::path rollout = day / "rollout-2026-01-02T09-00-00-5d2f8a41-7c3e-4b9d-a1f0-6e8c2b4d7a93.jsonl";
    fs::create_directories(day);
    std::ofstream(rollout).flush();
    auto agent = run_as("codex", "read line 3<\"$0\"", rollout.string());
    // Codex writes its rollout as it starts; a write wakes the scan.
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline; std::this_thread::sleep_for(1ms))
      if (holds_open(agent->child.pid, rollout)) break;
    std::ofstream(rollout, std::ios::app) << R"({"type":"session_meta","payload":{}})"
                                          << "\n";
    return agent;
  }

  static bool holds_open(int pid, const fs::path& file) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
      if (fs::read_symlink(it->path(), ec) == file) return true;
    return false;
  }

  static bool listed(const nlohmann::json& listing, int pid) {
    const std::string id = "elsewhere-" + std::to_string(pid) + "-";
    for (const auto& entry : listing["result"]["entries"])
      if (entry["origin"] == "elsewhere" && entry["pane_id"].get<std::string>().starts_with(id)) return true;
    return false;
  }

  // Lists the inbox until every one of `pids` is in it, or the patience
  // runs out.
  static bool all_listed(Line& line, const std::vector<int>& pids) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
      auto listing = line.call(request("l", "inbox.list"));
      if (listing && std::ranges::all_of(pids, [&](int pid) { return listed(*listing, pid); })) return true;
    }
    return false;
  }
};

TEST_F(OutsideRoad, AnAgentFirstRunAfterTheServiceStartedIsListed) {
  const struct {
    bool claude, codex;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "claude " << c.claude << ", codex " << c.codex);
    fs::remove_all(home_ / ".claude");
    fs::remove_all(home_ / ".codex");
    auto w = start();
    Line line(w->socket());
    std::vector<std::unique_ptr<Agent>> agents;
    if (c.claude) agents.push_back(claude());
    if (c.codex) agents.push_back(codex());
    std::vector<int> pids;
    for (const auto& agent : agents) pids.push_back(agent->child.pid);
    EXPECT_TRUE(all_listed(line, pids)) << w->err();
  }
}

}  // namespace
