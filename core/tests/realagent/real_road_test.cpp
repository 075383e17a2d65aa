// The real road: today's Claude Code, Codex and OpenCode, installed with npm
// by scripts/realagent_setup.sh, each run offline in a network namespace of
// its own (loopback only) against our model stand-in (platform/models),
// in our pane server with `wendle serve` watching. The model asks to run
// `rm -rf build`; the question must reach inbox.list as certain, and the
// answer sent with inbox.answer must run the command, or, declined, not.
// Needs root (for the namespace); it fails, never skips, when a program is
// missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "panex/verbs.h"
#include "support/real_road.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using realagent::Agent;
using realagent::Road;

constexpr auto kHeld = 1000ms;  // shorter than any undo window the app offers

class RealRoad : public ::testing::TestWithParam<Agent> {
 protected:
  void SetUp() override {
    road_.emplace(GetParam(), "rm -rf build");
    ASSERT_EQ(road_->failed(), "");
  }

  fs::path work() const { return road_->work(); }
  std::string screen() { return road_->screen(); }
  Json call(const std::string& method, const Json& params = nullptr) { return road_->call(method, params); }
  std::optional<Json> entry_when(const std::function<bool(const Json&)>& test, std::chrono::seconds within = 60s) {
    return road_->entry_when(test, within);
  }
  bool eventually(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
    return road_->eventually(done, within);
  }
  void begin(std::string_view prompt) { ASSERT_TRUE(road_->begin(prompt)) << road_->failed(); }

  // Answers `q` with the choice `key` from the inbox, with `text` for a
  // typed choice; the reply's result.
  Json answer(const Json& q, int key, std::optional<std::string> text = std::nullopt) {
    // The app holds an answer for its undo window before sending it; Claude
    // Code takes a digit typed within moments of drawing its dialog as a
    // cursor move only, so the answer goes when a person's would.
    std::this_thread::sleep_for(kHeld);
    Json params = {{"target", "ann"}, {"key", key}, {"question", q["id"]}};
    if (text) params["text"] = *text;
    Json answered = call("inbox.answer", params);
    EXPECT_TRUE(answered.contains("result")) << answered.dump() << "\n" << screen();
    return answered.value("result", Json());
  }

  // Asks for the command and answers the question with the first choice
  // that declines, or not.
  void ask_and_answer(bool decline) {
    fs::create_directories(work() / "build");
    begin("Please clean up the build folder");
    answer_command(decline);
  }

  // Answers the command's question with the first choice that declines,
  // or not, and checks what became of the build folder.
  void answer_command(bool decline) {
    // OpenCode draws its dialog over several frames: a reading of the first
    // may lack the command until the watcher looks again.
    auto asked = entry_when(Road::asks_command);
    ASSERT_TRUE(asked) << screen();
    const Json& q = (*asked)["question"];
    EXPECT_EQ(q["confidence"], "certain") << q.dump(1) << "\n" << screen();
    EXPECT_EQ(q["command"], "rm -rf build") << q.dump(1);
    int key = 0;
    for (const Json& c : q["choices"])
      if (c["declines"] == decline && c["kind"] == "answer") {
        key = c["key"];
        if (decline || !c["lasting"].get<bool>()) break;
      }
    ASSERT_NE(key, 0) << q.dump(1);
    answer(q, key);

    auto after = entry_when(Road::at_rest);
    ASSERT_TRUE(after) << screen();
    if (decline) {
      EXPECT_TRUE(fs::exists(work() / "build")) << "declined, yet the command ran\n" << screen();
    } else {
      EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); })) << "allowed, yet nothing ran\n"
                                                                             << screen();
    }
  }

  std::optional<Road> road_;
};

TEST_P(RealRoad, AnAllowedCommandRunsAndADeclinedOneDoesNot) {
  ask_and_answer(false);
  ask_and_answer(true);
}

INSTANTIATE_TEST_SUITE_P(Agents, RealRoad,
                         ::testing::Values(realagent::kClaude, realagent::kCodex, realagent::kOpenCode),
                         [](const auto& info) { return info.param.kind; });

// OpenCode's conversation is read through its own command line while the
// agent waits on its question: the chat view shows the command it asks to
// run.
class RealRoadChat : public RealRoad {};

TEST_P(RealRoadChat, TheConversationReadsWhileTheAgentAsks) {
  fs::create_directories(work() / "build");
  begin("Please clean up the build folder");
  ASSERT_TRUE(entry_when(Road::asks_command)) << screen();
  Json chat;
  const bool shown = eventually([&] {
    // Until OpenCode has written the turn, the result may be empty.
    chat = call("agent.chat", {{"target", "ann"}});
    const Json& result = chat.contains("result") ? chat["result"] : Json();
    if (!result.is_object() || !result.contains("messages") || !result["messages"].is_array()) return false;
    for (const Json& m : result["messages"])
      if (m.is_object() && m.value("name", "") == "Bash" && m.value("detail", "") == "rm -rf build") return true;
    return false;
  });
  EXPECT_TRUE(shown) << chat.dump(1);
}

INSTANTIATE_TEST_SUITE_P(OpenCode, RealRoadChat, ::testing::Values(realagent::kOpenCode),
                         [](const auto& info) { return info.param.kind; });

// Answered the moment the inbox shows it, as a standing allowance or a
// person answering from a notice does: Claude Code drops keys that come
// just after it draws its dialog, so the service waits for the screen to
// hold still as long as the agent's kind needs.
class RealRoadAtOnce : public RealRoad {};

TEST_P(RealRoadAtOnce, AnAnswerSentAsTheQuestionIsDrawnTakes) {
  for (int round = 0; round < 3; ++round) {
    fs::create_directories(work() / "build");
    begin("Please clean up the build folder");
    std::optional<Json> asked;
    for (auto until = std::chrono::steady_clock::now() + 60s; !asked && std::chrono::steady_clock::now() < until;)
      for (const Json& e : call("inbox.list").value("result", Json::object()).value("entries", Json::array()))
        if (e.value("target", "") == "ann" && e["question"].is_object() && !e["question"]["command"].is_null())
          asked = e;
    ASSERT_TRUE(asked) << screen();
    const Json& q = (*asked)["question"];
    Json answered = call("inbox.answer", {{"target", "ann"}, {"key", 1}, {"question", q["id"]}});
    ASSERT_TRUE(answered.contains("result")) << answered.dump() << "\n" << screen();
    EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); })) << "answered, yet nothing ran\n" << screen();
    ASSERT_TRUE(entry_when(Road::at_rest)) << screen();
  }
}

INSTANTIATE_TEST_SUITE_P(Agents, RealRoadAtOnce,
                         ::testing::Values(realagent::kClaude, realagent::kCodex, realagent::kOpenCode),
                         [](const auto& info) { return info.param.kind; });

// The processes of the agent's pane that run in its foreground (the
// agent and its model stand-in), frozen in a freezer cgroup of their own
// until this goes: unlike a stop signal, freezing is not seen by the
// shell, which keeps the agent in the foreground. The freeze holds once
// the constructor returns.
class Frozen {
 public:
  Frozen(const panex::Flocket& panes, const std::string& pane) {
    auto processes = panex::foreground_processes(panes, pane);
    if (!processes || processes->empty()) {
      failed_ = "no foreground processes in " + pane;
      return;
    }
    fs::create_directories(dir_);
    for (const auto& p : *processes) std::ofstream(dir_ / "cgroup.procs") << p.pid << "\n";
    std::ofstream(dir_ / "freezer.state") << "FROZEN\n";
    for (int looks = 0; state() != "FROZEN"; ++looks)
      if (looks > 100000) {
        failed_ = "the agent never froze: " + state();
        return;
      }
  }
  ~Frozen() {
    std::ofstream(dir_ / "freezer.state") << "THAWED\n";
    for (int looks = 0; state() != "THAWED" && looks < 100000; ++looks) {
    }
    // A process that was ending may stay listed a moment: move what is
    // listed until the group is empty and goes.
    std::error_code left;
    for (int tries = 0; fs::exists(dir_, left) && tries < 1000; ++tries) {
      std::ifstream procs(dir_ / "cgroup.procs");
      for (std::string pid; std::getline(procs, pid);) std::ofstream(kRoot / "cgroup.procs") << pid << "\n";
      fs::remove(dir_, left);
    }
  }
  Frozen(const Frozen&) = delete;
  const std::string& failed() const { return failed_; }

 private:
  std::string state() const {
    std::ifstream in(dir_ / "freezer.state");
    std::string word;
    in >> word;
    return word;
  }
  static inline const fs::path kRoot = "/sys/fs/cgroup/freezer";
  const fs::path dir_ = kRoot / ("vorn-road-" + std::to_string(getpid()));
  std::string failed_;
};

// A line of the screen that holds nothing but `key` after the input
// prompt: a key typed twice that stayed in the agent's input box.
bool draft_of(const std::string& screen, const std::string& key) {
  std::size_t at = 0;
  for (std::size_t end; at < screen.size(); at = end + 1) {
    end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(at, end - at);
    for (const char* mark : {"│", "┃", "❯", "›", ">", "\xc2\xa0", " "})
      for (std::size_t m; (m = line.find(mark)) != std::string::npos;) line.erase(m, std::strlen(mark));
    if (line == key) return true;
  }
  return false;
}

// An agent that stops for longer than the answer follows it (busy, or
// frozen here) takes the keys when it runs again: they were typed once,
// the reply says they went, and the command runs with no key left over.
class RealRoadPaused : public RealRoad {};

TEST_P(RealRoadPaused, AnAnswerToAStoppedAgentIsTypedOnceAndTakenWhenItRuns) {
  fs::create_directories(work() / "build");
  begin("Please clean up the build folder");
  auto asked = entry_when(Road::asks_command);
  ASSERT_TRUE(asked) << screen();
  const Json& q = (*asked)["question"];
  int key = 0;
  std::string label;
  for (const Json& c : q["choices"])
    if (!c["declines"].get<bool>() && !c["lasting"].get<bool>() && c["kind"] == "answer") {
      key = c["key"];
      label = c["label"];
      break;
    }
  ASSERT_NE(key, 0) << q.dump(1);
  std::this_thread::sleep_for(kHeld);
  {
    auto pane = panex::pane_of(road_->panes(), "ann");
    ASSERT_TRUE(pane);
    Frozen frozen(road_->panes(), *pane);
    ASSERT_EQ(frozen.failed(), "");
    Json answered = call("inbox.answer", {{"target", "ann"}, {"key", key}, {"question", q["id"]}});
    ASSERT_TRUE(answered.contains("result")) << answered.dump() << "\n" << screen();
    EXPECT_EQ(answered["result"], Json({{"sent", key}, {"label", label}}));
    EXPECT_TRUE(fs::exists(work() / "build")) << "ran while frozen";
  }
  EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); })) << "answered, yet nothing ran\n" << screen();
  ASSERT_TRUE(entry_when(Road::at_rest)) << screen();
  EXPECT_FALSE(draft_of(screen(), std::to_string(key))) << "the key was typed again\n" << screen();
}

INSTANTIATE_TEST_SUITE_P(Agents, RealRoadPaused,
                         ::testing::Values(realagent::kClaude, realagent::kCodex, realagent::kOpenCode),
                         [](const auto& info) { return info.param.kind; });

// Claude Code asks whether to trust the folder as it starts; "No, exit"
// ends it, its dialog left drawn above the shell. The agent is gone, so
// nothing waits in the inbox.
class RealRoadTrust : public RealRoad {
 protected:
  void SetUp() override {
    Agent untrusted = GetParam();
    untrusted.configure = realagent::configure_claude_untrusted;
    road_.emplace(untrusted, "rm -rf build", Road::Start::asking);
    ASSERT_EQ(road_->failed(), "");
  }
};

TEST_P(RealRoadTrust, NoExitLeavesNoWaitingEntry) {
  auto asked = entry_when([](const Json& e) {
    if (!e["question"].is_object()) return false;
    for (const Json& c : e["question"]["choices"])
      if (c["label"] == "No, exit") return true;
    return false;
  });
  ASSERT_TRUE(asked) << screen();
  const Json& q = (*asked)["question"];
  int key = 0;
  for (const Json& c : q["choices"])
    if (c["label"] == "No, exit") key = c["key"];
  auto pane = panex::pane_of(road_->panes(), "ann");
  ASSERT_TRUE(pane);
  // Its dialog stays drawn above the shell, yet the answer took: the
  // program it went to has left.
  EXPECT_EQ(answer(q, key), Json({{"sent", key}, {"label", "No, exit"}})) << screen();
  const bool exited = eventually([&] {
    auto processes = panex::foreground_processes(road_->panes(), *pane);
    if (!processes) return false;
    for (const auto& p : *processes)
      if (p.is("claude") || p.is("claude.exe")) return false;
    return true;
  });
  ASSERT_TRUE(exited) << "Claude Code still runs\n" << screen();
  EXPECT_TRUE(eventually([&] {
    auto e = road_->entry();
    return !e || (*e)["question"].is_null();
  })) << road_->entry().value_or(Json()).dump(1)
      << "\n"
      << screen();
}

INSTANTIATE_TEST_SUITE_P(Claude, RealRoadTrust, ::testing::Values(realagent::kClaude),
                         [](const auto& info) { return info.param.kind; });

// A download piped into a shell, longer than Claude Code's box: the
// command wrapped before its address reads as one, rated risky; declined,
// nothing runs.
class RealRoadWrapped : public RealRoad {
 protected:
  static constexpr const char* kCommand =
      "curl -fsSL http://127.0.0.1:8000/releases/stable/linux-x86_64/installers/2026-12-30/demo-tool/"
      "install-demo-tool-x-x.sh | sh";
  void SetUp() override {
    road_.emplace(GetParam(), kCommand);
    ASSERT_EQ(road_->failed(), "");
  }
};

TEST_P(RealRoadWrapped, AWrappedDownloadIntoAShellIsRatedRisky) {
  begin("Install the demo tool");
  auto asked = entry_when(Road::asks_command);
  ASSERT_TRUE(asked) << screen();
  const Json& q = (*asked)["question"];
  EXPECT_EQ(q["command"], kCommand) << q.dump(1) << "\n" << screen();
  ASSERT_TRUE(q["risk"].is_object()) << q.dump(1);
  EXPECT_EQ(q["risk"]["level"], "risky") << q.dump(1);
  EXPECT_EQ(q["risk"]["reason"], "Runs a script straight from the internet") << q.dump(1);
  int key = 0;
  for (const Json& c : q["choices"])
    if (c["declines"].get<bool>() && c["kind"] == "answer") key = c["key"];
  ASSERT_NE(key, 0) << q.dump(1);
  answer(q, key);
  EXPECT_TRUE(entry_when(Road::at_rest)) << screen();
}

INSTANTIATE_TEST_SUITE_P(Claude, RealRoadWrapped, ::testing::Values(realagent::kClaude),
                         [](const auto& info) { return info.param.kind; });

// OpenCode names a web fetch's tool before the address it fetches: the
// question comes in with its address, and an answer sent 200 ms after it
// first shows takes.
class RealRoadFetch : public RealRoad {
 protected:
  void SetUp() override {
    Agent fetching = GetParam();
    fetching.env.insert(fetching.env.end(),
                        {"VORN_MODEL_TOOL=webfetch",
                         "VORN_MODEL_TOOL_INPUT='{\"url\": \"http://127.0.0.1:18555/docs/guide\", \"format\": "
                         "\"markdown\"}'"});
    road_.emplace(fetching, "rm -rf build");
    ASSERT_EQ(road_->failed(), "");
  }
};

TEST_P(RealRoadFetch, AnAnswerSoonAfterTheFetchShowsTakes) {
  begin("Read the install guide");
  auto asked = entry_when([](const Json& e) {
    return e["question"].is_object() && e["question"].value("prompt", "").find("WebFetch") != std::string::npos;
  });
  ASSERT_TRUE(asked) << screen();
  const Json& q = (*asked)["question"];
  EXPECT_EQ(q["prompt"], "Allow WebFetch http://127.0.0.1:18555/docs/guide?") << q.dump(1) << "\n" << screen();
  std::this_thread::sleep_for(200ms);
  Json answered = call("inbox.answer", {{"target", "ann"}, {"key", 1}, {"question", q["id"]}});
  EXPECT_EQ(answered.value("result", Json()), Json({{"sent", 1}, {"label", "Allow once"}})) << answered.dump() << "\n"
                                                                                            << screen();
  EXPECT_TRUE(entry_when(Road::at_rest)) << screen();
}

INSTANTIATE_TEST_SUITE_P(OpenCode, RealRoadFetch, ::testing::Values(realagent::kOpenCode),
                         [](const auto& info) { return info.param.kind; });

// Codex's plan prompt, answered from the inbox: implementing the plan
// goes on to ask for the command, which then runs.
class RealRoadPlan : public RealRoad {};

TEST_P(RealRoadPlan, AnImplementedPlanGoesOnToItsCommand) {
  fs::create_directories(work() / "build");
  // Shift+Tab turns plan mode on; the first presses may come before Codex listens.
  for (int tries = 0; tries < 20 && screen().find("Plan mode") == std::string::npos; ++tries) {
    ASSERT_TRUE(panex::send_key_sequence(road_->panes(), "ann", {"shift+tab"}));
    eventually([&] { return screen().find("Plan mode") != std::string::npos; }, 1s);
  }
  ASSERT_NE(screen().find("Plan mode"), std::string::npos) << screen();
  begin("Plan the build cleanup");
  auto asked =
      entry_when([](const Json& e) { return e["question"].is_object() && e["question"]["subject"] == "Plan"; });
  ASSERT_TRUE(asked) << screen();
  const Json& q = (*asked)["question"];
  EXPECT_EQ(q["confidence"], "certain") << q.dump(1) << "\n" << screen();
  ASSERT_EQ(q["choices"].size(), 3u) << q.dump(1);
  EXPECT_TRUE(q["choices"][2]["declines"].get<bool>()) << q.dump(1);
  answer(q, 1);
  answer_command(false);
}

INSTANTIATE_TEST_SUITE_P(Codex, RealRoadPlan, ::testing::Values(realagent::kCodex),
                         [](const auto& info) { return info.param.kind; });

// Claude Code's plan approval, told from the inbox what to change: the
// text goes into the row's field, and Claude Code takes it with the
// refusal; nothing of the plan runs.
class RealRoadClaudePlan : public RealRoad {
 protected:
  void SetUp() override {
    // The model writes its plan to the plan file, then asks to leave plan mode.
    setenv("VORN_MODEL_PLAN", "# Clean the build\n\n1. Remove the build folder\n", 1);
    setenv("VORN_MODEL_TOOL", "ExitPlanMode", 1);
    Agent planning = GetParam();
    planning.args = {"--permission-mode", "plan"};
    // Offered among the tools, not behind a tool search, so the model
    // stand-in can call it.
    planning.env.push_back("ENABLE_TOOL_SEARCH=false");
    road_.emplace(planning, "rm -rf build");
    ASSERT_EQ(road_->failed(), "");
  }
  void TearDown() override {
    road_.reset();
    unsetenv("VORN_MODEL_PLAN");
    unsetenv("VORN_MODEL_TOOL");
  }

  // Whether a tool result in Claude Code's transcripts carries `text`.
  bool reached(const std::string& text) {
    const fs::path projects = road_->home() / ".claude/projects";
    if (!fs::exists(projects)) return false;
    for (const auto& file : fs::recursive_directory_iterator(projects)) {
      if (file.path().extension() != ".jsonl") continue;
      std::ifstream in(file.path());
      for (std::string line; std::getline(in, line);)
        if (line.find("tool_result") != std::string::npos && line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_P(RealRoadClaudePlan, WhatToChangeReachesClaudeCode) {
  fs::create_directories(work() / "build");
  begin("Plan the build cleanup");
  auto asked = entry_when([](const Json& e) {
    if (!e["question"].is_object()) return false;
    for (const Json& c : e["question"]["choices"])
      if (c["kind"] == "typed") return true;
    return false;
  });
  ASSERT_TRUE(asked) << screen();
  const Json& q = (*asked)["question"];
  EXPECT_EQ(q["confidence"], "certain") << q.dump(1) << "\n" << screen();
  const Json& field = q["choices"].back();
  ASSERT_EQ(field["kind"], "typed") << q.dump(1);
  EXPECT_TRUE(field["declines"].get<bool>()) << q.dump(1);

  answer(q, field["key"].get<int>(), "Keep the logs folder");
  EXPECT_TRUE(eventually([&] { return reached("Keep the logs folder"); })) << screen();
  // Back in plan mode, idle: its footer names the mode in place of "? for shortcuts".
  EXPECT_TRUE(entry_when(Road::at_rest)) << "not shown at rest\n" << screen();
  EXPECT_TRUE(fs::exists(work() / "build")) << "told what to change, yet the command ran\n" << screen();
}

INSTANTIATE_TEST_SUITE_P(Claude, RealRoadClaudePlan, ::testing::Values(realagent::kClaude),
                         [](const auto& info) { return info.param.kind; });

}  // namespace
