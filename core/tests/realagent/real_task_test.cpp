// A task given to today's Claude Code: `wendle serve` starts it with
// task.start in a pane of its own pane server, offline against our model
// stand-in (platform/models), which asks to run `rm -rf build`. The
// question reaches inbox.list from our own terminals, the answer runs the
// command, and the task's recap ends done with the folder's change.
// Needs root (for the namespace) and the program from
// scripts/realagent_setup.sh; it fails, never skips, when one is missing.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/env/env.h"
#include "support/panex_fake.h"
#include "support/real_agents.h"
#include "support/wendle_run.h"
#include "panex/server.h"
#include "panex/verbs.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kKey = "sk-ant-api03-fakefakefakefakefakefakefake";

fs::path claude_program() {
  const auto xdg = env::process().value("XDG_CACHE_HOME");
  const auto home = env::process().get("HOME");
  return (xdg ? fs::path(*xdg) : fs::path(home.value_or("/root")) / ".cache") /
         "vorn/agents/claude/node_modules/.bin/claude";
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class RealRoadTask : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "Claude Code runs in a network namespace of its own: run it as root";
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is missing: run scripts/realagent_setup.sh";
    fs::create_directories(bin());
    fs::create_directories(work() / "build");
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    fs::create_symlink(test_paths::build_dir() + "/platform/panex/panex", bin() / "panex");
    // `claude` on PATH starts the real program offline, in the mode that asks.
    write(bin() / "claude",
          "#!/bin/sh\nexport TERM=xterm-256color LANG=C.UTF-8 ANTHROPIC_API_KEY=" + std::string(kKey) +
              " ANTHROPIC_BASE_URL=http://127.0.0.1:18555 DISABLE_TELEMETRY=1 DISABLE_ERROR_REPORTING=1 "
              "DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1\n"
              "exec unshare -n -- /bin/sh " +
              test_paths::source_dir() + "/platform/models/offline.sh " + program_.string() +
              " --permission-mode manual \"$@\"\n");
    fs::permissions(bin() / "claude", fs::perms::owner_all);
    Json seen = {{"hasCompletedOnboarding", true},
                 {"theme", "dark"},
                 {"customApiKeyResponses",
                  {{"approved", {std::string(kKey.substr(kKey.size() - 20))}}, {"rejected", Json::array()}}},
                 {"projects", {{work().string(), {{"hasTrustDialogAccepted", true}}}}}};
    write(home_.dir() / ".claude.json", seen.dump());
    write(home_.dir() / ".claude/settings.json", R"({"skipWebFetchPreflight": true})");
    // One agent: the task's, without the talk tools' MCP server.
    write(home_.dir() / "config/wendle/settings.json", R"({"agents_talk": false, "keep_agent_ready": false})");
    ASSERT_EQ(std::system(("git -C " + work().string() + " init -q").c_str()), 0);
    setenv("VORN_MODEL_COMMAND", "rm -rf build", 1);
    setenv("SHELL", "/bin/sh", 1);

    wendle_ = std::make_unique<wendle_test::Wendle>(home_.dir(), std::vector<std::string>{"serve"});
    wendle_->write_stdin(wendle_test::kSecret + "\n");
    ASSERT_TRUE(wendle_->ready()) << wendle_->err();
    ASSERT_TRUE(eventually([&] { return call("setup.status")["result"]["state"] == "ready"; }))
        << call("setup.status").dump();
  }
  void TearDown() override {
    call("terminals.stop");
    wendle_.reset();
    unsetenv("VORN_MODEL_COMMAND");
  }

  fs::path bin() const { return home_.dir() / "bin"; }
  fs::path work() const { return home_.dir() / "demo-app"; }
  Json call(const std::string& method, const Json& params = nullptr) {
    auto reply =
        wendle_test::Line(wendle_->socket()).call(wendle_test::request("r", method, wendle_test::kSecret, params));
    return reply ? *reply : Json();
  }
  bool eventually(const std::function<bool()>& done, std::chrono::seconds within = 90s) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }
  // The agent's screen in the service's own pane server.
  std::string screen(const std::string& agent) {
    const auto own = panex::Owned::vorn(home_.dir() / "config/wendle/panex.toml");
    return panex::read(own, agent, panex::Source::Visible, std::nullopt, false).value_or("(no screen)");
  }
  std::optional<Json> entry_of(const std::string& target) {
    for (const Json& e : call("inbox.list").value("result", Json::object()).value("entries", Json::array()))
      if (e.value("target", "") == target) return e;
    return std::nullopt;
  }

  // The prompts of the user records in Claude Code's transcripts.
  std::vector<std::string> prompts_sent() {
    std::vector<std::string> out;
    for (const auto& file : fs::recursive_directory_iterator(home_.dir() / ".claude/projects")) {
      if (file.path().extension() != ".jsonl") continue;
      std::ifstream in(file.path());
      for (std::string line; std::getline(in, line);) {
        const Json record = Json::parse(line, nullptr, false);
        if (!record.is_object() || record.value("type", "") != "user") continue;
        const Json content = record.value("message", Json::object()).value("content", Json());
        if (content.is_string()) out.push_back(content);
        if (content.is_array())
          for (const Json& block : content)
            if (block.is_object() && block.value("type", "") == "text") out.push_back(block.value("text", ""));
      }
    }
    return out;
  }

  const fs::path program_ = claude_program();  // read before the test's own HOME is set
  panex_test::TempHome home_;
  realagent::Reaper reaper_;  // after the home it ends processes in, before what starts them
  std::unique_ptr<wendle_test::Wendle> wendle_;
};

TEST_F(RealRoadTask, ClaudeCodeStartedAsATaskAsksAndIsAnswered) {
  Json started =
      call("task.start",
           {{"folder", work().string()}, {"prompt", "Please clean up the build folder"}, {"agent_kind", "claude"}});
  ASSERT_TRUE(started.contains("result")) << started.dump();
  EXPECT_EQ(started["result"]["how"], "new");
  const std::string agent = started["result"]["agent"];
  const std::string id = started["result"]["task_id"];
  EXPECT_EQ(agent, "demo-app");

  // The prompt is sent as typed: nothing but the pane server's own Enter
  // after its paste makes Claude Code start its turn.
  ASSERT_TRUE(eventually([&] {
    auto e = entry_of(agent);
    return e && (e->value("reported", "") == "working" || (*e)["question"].is_object());
  })) << screen(agent);
  // Exactly the prompt: no line break of a swallowed Enter in it.
  EXPECT_TRUE(eventually([&] {
    return std::ranges::count(prompts_sent(), std::string("Please clean up the build folder")) == 1;
  })) << fmt::format("{}", fmt::join(prompts_sent(), " | "));

  std::optional<Json> asked;
  ASSERT_TRUE(eventually([&] {
    asked = entry_of(agent);
    return asked && (*asked)["question"].is_object() && (*asked)["question"]["command"] == "rm -rf build";
  })) << screen(agent)
      << "\n"
      << wendle_->err();
  EXPECT_EQ((*asked)["origin"], "vorn");
  EXPECT_EQ(call("task.recap", {{"task_id", id}})["result"]["state"], "needs_you");

  const Json& q = (*asked)["question"];
  int key = 0;
  for (const Json& c : q["choices"])
    if (!c["declines"].get<bool>() && !c["lasting"].get<bool>()) {
      key = c["key"];
      break;
    }
  ASSERT_NE(key, 0) << q.dump(1);
  // Claude Code takes a digit typed within moments of drawing its dialog
  // as a cursor move only; the app's undo window gives it that moment.
  std::this_thread::sleep_for(1s);
  Json answered = call("inbox.answer", {{"target", agent}, {"key", key}, {"question", q["id"]}});
  ASSERT_TRUE(answered.contains("result")) << answered.dump();
  EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); }));

  Json recap;
  ASSERT_TRUE(eventually([&] {
    recap = call("task.recap", {{"task_id", id}})["result"];
    return recap["state"] == "done";
  })) << recap.dump();
  EXPECT_FALSE(recap.contains("failed")) << recap.dump();
  EXPECT_EQ(call("task.list")["result"]["tasks"][0]["task_id"], id);
}

}  // namespace
