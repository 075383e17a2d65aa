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

#include <cstdlib>
#include <fstream>

#include "support/panex_fake.h"
#include "support/real_agents.h"
#include "support/wendle_run.h"
#include "panex/server.h"
#include "panex/verbs.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kPort = "18555";  // inside each agent's own namespace
constexpr auto kHeld = 1000ms;               // shorter than any undo window the app offers
constexpr auto kTurnSeen = 10s;              // a turn begun is reported within it
using realagent::configure_claude;
using realagent::write;

struct Agent {
  std::string kind;
  std::string program;            // under the cache folder
  std::vector<std::string> args;  // given on start
  std::vector<std::string> env;   // NAME=value, for the program
  void (*configure)(const fs::path& home, const fs::path& work);
};

void configure_codex(const fs::path& home, const fs::path& work) {
  write(home / ".codex/config.toml",
        "model = \"gpt-5.5\"\nmodel_provider = \"local\"\napproval_policy = \"on-request\"\n"
        "sandbox_mode = \"read-only\"\ncheck_for_update_on_startup = false\n\n"
        "[model_providers.local]\nname = \"Local\"\nbase_url = \"http://127.0.0.1:" +
            std::string(kPort) +
            "/v1\"\nenv_key = \"LOCAL_OPENAI_KEY\"\nwire_api = \"responses\"\n"
            "request_max_retries = 0\nstream_max_retries = 0\n\n"
            "[analytics]\nenabled = false\n\n[feedback]\nenabled = false\n\n"
            "[notice.model_migrations]\n\"gpt-5.5\" = \"gpt-6-sol\"\n\n"
            "[tui.model_availability_nux]\n\"gpt-6.1-sol\" = 1\n\n[projects.\"" +
            work.string() + "\"]\ntrust_level = \"trusted\"\n");
}

void configure_opencode(const fs::path& home, const fs::path&) {
  const fs::path dir = home / "config/opencode";
  json config = {
      {"autoupdate", false},
      {"share", "disabled"},
      {"model", "local/model"},
      {"small_model", "local/model"},
      {"enabled_providers", {"local"}},
      {"provider",
       {{"local",
         {{"npm", "@ai-sdk/openai-compatible"},
          {"name", "Local"},
          {"options", {{"baseURL", "http://127.0.0.1:" + std::string(kPort) + "/v1"}, {"apiKey", "sk-local"}}},
          {"models",
           {{"model",
             {{"name", "Model"}, {"tool_call", true}, {"limit", {{"context", 128000}, {"output", 8192}}}}}}}}}}},
      {"permission", {{"bash", "ask"}, {"edit", "ask"}}}};
  write(dir / "opencode.json", config.dump());
  // Without these OpenCode installs its plugin package from npm at start.
  fs::create_directories(dir / "node_modules");
  write(dir / "package.json", R"({"dependencies": {"@opencode-ai/plugin": "1.19.5"}})");
  write(dir / "package-lock.json",
        R"({"lockfileVersion": 3, "packages": {"": {"dependencies": {"@opencode-ai/plugin": "1.19.5"}}}})");
}

const Agent kClaude{"claude", "claude/node_modules/.bin/claude", {"--permission-mode", "manual"},
                    realagent::claude_env(), configure_claude};
const Agent kCodex{"codex",
                   "codex/node_modules/.bin/codex",
                   {"--no-daemon"},
                   {"LOCAL_OPENAI_KEY=sk-local-0000000000000000", "CODEX_HOME=$HOME/.codex"},
                   configure_codex};
const Agent kOpenCode{"opencode",
                      "opencode/node_modules/.bin/opencode",
                      {},
                      {"OPENCODE_DISABLE_AUTOUPDATE=1", "OPENCODE_DISABLE_MODELS_FETCH=1",
                       "OPENCODE_DISABLE_LSP_DOWNLOAD=1", "COLORTERM=truecolor"},
                      configure_opencode};

void PrintTo(const Agent& agent, std::ostream* out) { *out << agent.kind; }

class RealRoad : public ::testing::TestWithParam<Agent> {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the real road runs each agent in a network namespace of its own: run it as root";
    const Agent& agent = GetParam();
    program_ = cache_ / agent.program;
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is missing: run scripts/realagent_setup.sh";

    fs::create_directories(bin());
    fs::create_directories(work());
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    fs::create_symlink(VORN_BUILD_DIR "/platform/panex/panex", bin() / "panex");
    // The agent's name on PATH starts it offline.
    realagent::offline_launcher(bin(), agent.kind, program_, agent.env);
    agent.configure(home_.dir(), work());
    ASSERT_EQ(std::system(("git -C " + work().string() + " init -q").c_str()), 0);
    setenv("VORN_MODEL_COMMAND", "rm -rf build", 1);
    setenv("SHELL", "/bin/sh", 1);

    ASSERT_TRUE(panex::server::start(yours_));
    wendle_ = std::make_unique<wendle_test::Wendle>(home_.dir(), std::vector<std::string>{"serve"});
    wendle_->write_stdin(wendle_test::kSecret + "\n");
    ASSERT_TRUE(wendle_->ready()) << wendle_->err();

    auto opened = panex::open_workspace(yours_, work().string(), "Real road");
    ASSERT_TRUE(opened) << opened.error().text();
    auto started = panex::start_with(yours_, "ann", agent.kind, opened->root_pane, agent.args);
    ASSERT_TRUE(started) << started.error().text() << "\n" << screen();
  }
  void TearDown() override {
    wendle_.reset();
    panex::server::stop(yours_);
    unsetenv("VORN_MODEL_COMMAND");
  }

  fs::path bin() const { return home_.dir() / "bin"; }
  fs::path work() const { return home_.dir() / "demo-app"; }
  std::string screen() {
    return panex::read(yours_, "ann", panex::Source::Visible, std::nullopt, false).value_or("(no screen)");
  }

  json call(const std::string& method, const json& params = nullptr) {
    auto reply =
        wendle_test::Line(wendle_->socket()).call(wendle_test::request("r", method, wendle_test::kSecret, params));
    return reply ? *reply : json();
  }
  // ann's entry in inbox.list, once `test` holds of it.
  std::optional<json> entry_when(const std::function<bool(const json&)>& test, std::chrono::seconds within = 60s) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      for (const json& e : call("inbox.list").value("result", json::object()).value("entries", json::array()))
        if (e.value("target", "") == "ann" && test(e)) return e;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  bool eventually(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }

  // Types the prompt as a person types it, then Enter, again until the
  // turn starts: a program that has just drawn its prompt box may not
  // listen yet (OpenCode drops the first keys, Codex an Enter right after
  // the text).
  void begin(std::string_view prompt) {
    auto shown = [&] {
      const std::string text = screen();
      int n = 0;
      for (auto at = text.find(prompt); at != std::string::npos; at = text.find(prompt, at + 1)) ++n;
      return n;
    };
    auto started = [](const json& e) {
      return e["question"].is_object() || (e["reported"] != "idle" && e["reported"] != "done");
    };
    const int before = shown();
    auto pane = panex::pane_of(yours_, "ann");
    ASSERT_TRUE(pane);
    bool going = false;
    for (int tries = 0; tries < 20 && !going; ++tries) {
      if (shown() <= before) {
        ASSERT_TRUE(panex::send_text(yours_, *pane, std::string(prompt)));
        if (!eventually([&] { return shown() > before; }, 1s)) continue;
      }
      ASSERT_TRUE(panex::send_key_sequence(yours_, "ann", {"enter"}));
      // Long enough for a slow (instrumented) service to see the turn:
      // an Enter sent again once the turn has begun answers its dialog.
      going = entry_when(started, kTurnSeen).has_value();
    }
    ASSERT_TRUE(going) << screen();
  }

  // Answers `q` with the choice `key` from the inbox.
  void answer(const json& q, int key) {
    // The app holds an answer for its undo window before sending it; Claude
    // Code takes a digit typed within moments of drawing its dialog as a
    // cursor move only, so the answer goes when a person's would.
    std::this_thread::sleep_for(kHeld);
    json answered = call("inbox.answer", {{"target", "ann"}, {"key", key}, {"question", q["id"]}});
    ASSERT_TRUE(answered.contains("result")) << answered.dump() << "\n" << screen();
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
    auto asked =
        entry_when([](const json& e) { return e["question"].is_object() && !e["question"]["command"].is_null(); });
    ASSERT_TRUE(asked) << screen();
    const json& q = (*asked)["question"];
    EXPECT_EQ(q["confidence"], "certain") << q.dump(1) << "\n" << screen();
    EXPECT_EQ(q["command"], "rm -rf build") << q.dump(1);
    int key = 0;
    for (const json& c : q["choices"])
      if (c["declines"] == decline) {
        key = c["key"];
        if (decline || !c["lasting"].get<bool>()) break;
      }
    ASSERT_NE(key, 0) << q.dump(1);
    answer(q, key);

    auto after = entry_when(
        [](const json& e) { return e["question"].is_null() && (e["reported"] == "idle" || e["reported"] == "done"); });
    ASSERT_TRUE(after) << screen();
    if (decline)
      EXPECT_TRUE(fs::exists(work() / "build")) << "declined, yet the command ran\n" << screen();
    else
      EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); })) << "allowed, yet nothing ran\n"
                                                                             << screen();
  }

  const fs::path cache_ = realagent::agents_cache();  // read before the test's own HOME is set
  panex_test::TempHome home_;
  realagent::Reaper reaper_;  // after the home it ends processes in, before what starts them
  fs::path program_;
  panex::Flocket yours_;
  std::unique_ptr<wendle_test::Wendle> wendle_;
};

TEST_P(RealRoad, AnAllowedCommandRunsAndADeclinedOneDoesNot) {
  ask_and_answer(false);
  ask_and_answer(true);
}

INSTANTIATE_TEST_SUITE_P(Agents, RealRoad, ::testing::Values(kClaude, kCodex, kOpenCode),
                         [](const auto& info) { return info.param.kind; });

// Answered the moment the inbox shows it, as a standing allowance or a
// person answering from a notice does: Claude Code drops keys that come
// just after it draws its dialog, so the service waits for the screen to
// hold still and confirms the answer took.
class RealRoadAtOnce : public RealRoad {};

TEST_P(RealRoadAtOnce, AnAnswerSentAsTheQuestionIsDrawnTakes) {
  for (int round = 0; round < 3; ++round) {
    fs::create_directories(work() / "build");
    begin("Please clean up the build folder");
    std::optional<json> asked;
    for (auto until = std::chrono::steady_clock::now() + 60s; !asked && std::chrono::steady_clock::now() < until;)
      for (const json& e : call("inbox.list").value("result", json::object()).value("entries", json::array()))
        if (e.value("target", "") == "ann" && e["question"].is_object() && !e["question"]["command"].is_null())
          asked = e;
    ASSERT_TRUE(asked) << screen();
    const json& q = (*asked)["question"];
    json answered = call("inbox.answer", {{"target", "ann"}, {"key", 1}, {"question", q["id"]}});
    ASSERT_TRUE(answered.contains("result")) << answered.dump() << "\n" << screen();
    EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); })) << "answered, yet nothing ran\n"
                                                                           << screen();
    ASSERT_TRUE(entry_when([](const json& e) {
      return e["question"].is_null() && (e["reported"] == "idle" || e["reported"] == "done");
    })) << screen();
  }
}

INSTANTIATE_TEST_SUITE_P(Claude, RealRoadAtOnce, ::testing::Values(kClaude),
                         [](const auto& info) { return info.param.kind; });

// Codex's plan prompt, answered from the inbox: implementing the plan
// goes on to ask for the command, which then runs.
class RealRoadPlan : public RealRoad {};

TEST_P(RealRoadPlan, AnImplementedPlanGoesOnToItsCommand) {
  fs::create_directories(work() / "build");
  // Shift+Tab turns plan mode on; the first presses may come before Codex listens.
  for (int tries = 0; tries < 20 && screen().find("Plan mode") == std::string::npos; ++tries) {
    ASSERT_TRUE(panex::send_key_sequence(yours_, "ann", {"shift+tab"}));
    eventually([&] { return screen().find("Plan mode") != std::string::npos; }, 1s);
  }
  ASSERT_NE(screen().find("Plan mode"), std::string::npos) << screen();
  begin("Plan the build cleanup");
  auto asked =
      entry_when([](const json& e) { return e["question"].is_object() && e["question"]["subject"] == "Plan"; });
  ASSERT_TRUE(asked) << screen();
  const json& q = (*asked)["question"];
  EXPECT_EQ(q["confidence"], "certain") << q.dump(1) << "\n" << screen();
  ASSERT_EQ(q["choices"].size(), 3u) << q.dump(1);
  EXPECT_TRUE(q["choices"][2]["declines"].get<bool>()) << q.dump(1);
  answer(q, 1);
  answer_command(false);
}

INSTANTIATE_TEST_SUITE_P(Codex, RealRoadPlan, ::testing::Values(kCodex),
                         [](const auto& info) { return info.param.kind; });

}  // namespace
