// The real road as its tests and its benchmark run it: one of today's
// agents (Claude Code, Codex or OpenCode, installed with npm by
// scripts/realagent_setup.sh) started offline in a network namespace of
// its own against the model stand-in (platform/models), in our pane server
// with `wendle serve` watching, in a fresh home. Needs root for the
// namespace. One road at a time per process: it sets the process's
// environment while it lives.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "panex/server.h"
#include "panex/verbs.h"
#include "support/panex_fake.h"
#include "support/real_agents.h"
#include "support/wendle_run.h"
#include "test_paths.h"

namespace realagent {

inline constexpr std::string_view kPort = "18555";  // inside each agent's own namespace

struct Agent {
  std::string kind;
  std::string program;            // under the cache folder
  std::vector<std::string> args;  // given on start
  std::vector<std::string> env;   // NAME=value, for the program
  void (*configure)(const fs::path& home, const fs::path& work);
};

// Names a test's agent by its kind.
inline void PrintTo(const Agent& agent, std::ostream* out) { *out << agent.kind; }

inline void configure_codex(const fs::path& home, const fs::path& work) {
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

inline void configure_opencode(const fs::path& home, const fs::path&) {
  const fs::path dir = home / "config/opencode";
  nlohmann::json config = {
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

inline const Agent kClaude{
    "claude", "claude/node_modules/.bin/claude", {"--permission-mode", "manual"}, claude_env(), configure_claude};
inline const Agent kCodex{"codex",
                          "codex/node_modules/.bin/codex",
                          {"--no-daemon"},
                          {"LOCAL_OPENAI_KEY=sk-local-0000000000000000", "CODEX_HOME=$HOME/.codex"},
                          configure_codex};
inline const Agent kOpenCode{"opencode",
                             "opencode/node_modules/.bin/opencode",
                             {},
                             {"OPENCODE_DISABLE_AUTOUPDATE=1", "OPENCODE_DISABLE_MODELS_FETCH=1",
                              "OPENCODE_DISABLE_LSP_DOWNLOAD=1", "COLORTERM=truecolor"},
                             configure_opencode};

class Road {
 public:
  using json = nlohmann::json;

  // How the agent comes up: ready for a prompt, or asking something first
  // (Claude Code in a folder it was not told to trust).
  enum class Start { ready, asking };

  // Starts the agent named "ann" in a git folder, the model asking to run
  // `command`; `failed()` says what did not start.
  Road(const Agent& agent, const std::string& command, Start start = Start::ready) {
    if (geteuid() != 0) {
      failed_ = "the real road runs each agent in a network namespace of its own: run it as root";
      return;
    }
    const fs::path program = cache_ / agent.program;
    if (!fs::exists(program)) {
      failed_ = program.string() + " is missing: run scripts/realagent_setup.sh";
      return;
    }
    fs::create_directories(bin());
    fs::create_directories(work());
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    fs::create_symlink(test_paths::build_dir() + "/platform/panex/panex", bin() / "panex");
    // The agent's name on PATH starts it offline.
    offline_launcher(bin(), agent.kind, program, agent.env);
    agent.configure(home_.dir(), work());
    if (std::system(("git -C " + work().string() + " init -q").c_str()) != 0) {
      failed_ = "git init failed";
      return;
    }
    setenv("VORN_MODEL_COMMAND", command.c_str(), 1);
    setenv("SHELL", "/bin/sh", 1);
    // The agent keeps its data where the service looks for it, as on a
    // person's machine: in the data folder `wendle serve` is given.
    setenv("XDG_DATA_HOME", (home_.dir() / "data").c_str(), 1);

    if (!panex::server::start(yours_)) {
      failed_ = "our pane server did not start";
      return;
    }
    wendle_ = std::make_unique<wendle_test::Wendle>(home_.dir(), std::vector<std::string>{"serve"});
    wendle_->write_stdin(wendle_test::kSecret + "\n");
    if (!wendle_->ready()) {
      failed_ = "wendle serve did not start: " + wendle_->err();
      return;
    }
    auto opened = panex::open_workspace(yours_, work().string(), "Real road");
    if (!opened) {
      failed_ = opened.error().text();
      return;
    }
    auto started = panex::start_with(yours_, "ann", agent.kind, opened->root_pane, agent.args);
    const bool asks = !started && start == Start::asking && started.error().refused_with("agent_not_ready");
    if (!started && !asks) failed_ = started.error().text() + "\n" + screen();
  }
  ~Road() {
    wendle_.reset();
    panex::server::stop(yours_);
    unsetenv("VORN_MODEL_COMMAND");
    unsetenv("XDG_DATA_HOME");
  }
  Road(const Road&) = delete;

  const std::string& failed() const { return failed_; }
  fs::path home() const { return home_.dir(); }
  fs::path work() const { return home_.dir() / "demo-app"; }
  const panex::Flocket& panes() const { return yours_; }

  std::string screen(bool ansi = false) {
    return panex::read(yours_, "ann", panex::Source::Visible, std::nullopt, ansi).value_or("(no screen)");
  }

  json call(const std::string& method, const json& params = nullptr) {
    auto reply =
        wendle_test::Line(wendle_->socket()).call(wendle_test::request("r", method, wendle_test::kSecret, params));
    return reply ? *reply : json();
  }

  // ann's entry in inbox.list, as it stands.
  std::optional<json> entry() {
    for (const json& e : call("inbox.list").value("result", json::object()).value("entries", json::array()))
      if (e.value("target", "") == "ann") return e;
    return std::nullopt;
  }
  // ann's entry once `test` holds of it, looking every `every`.
  std::optional<json> entry_when(const std::function<bool(const json&)>& test,
                                 std::chrono::seconds within = std::chrono::seconds(60),
                                 std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (auto e = entry(); e && test(*e)) return e;
      std::this_thread::sleep_for(every);
    }
    return std::nullopt;
  }
  bool eventually(const std::function<bool()>& done, std::chrono::seconds within = std::chrono::seconds(60)) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  static bool asks_command(const json& e) { return e["question"].is_object() && !e["question"]["command"].is_null(); }
  static bool at_rest(const json& e) {
    return e["question"].is_null() && (e["reported"] == "idle" || e["reported"] == "done");
  }

  // Types the prompt as a person types it, then Enter, again until the
  // turn starts: a program that has just drawn its prompt box may not
  // listen yet (OpenCode drops the first keys, Codex an Enter right after
  // the text). False, with the screen in `failed()`, when it never starts.
  bool begin(std::string_view prompt) {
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
    if (!pane) {
      failed_ = "ann has no pane";
      return false;
    }
    for (int tries = 0; tries < 20; ++tries) {
      if (shown() <= before) {
        if (!panex::send_text(yours_, *pane, std::string(prompt))) break;
        if (!eventually([&] { return shown() > before; }, std::chrono::seconds(1))) continue;
      }
      if (!panex::send_key_sequence(yours_, "ann", {"enter"})) break;
      // Long enough for a slow (instrumented) service to see the turn:
      // an Enter sent again once the turn has begun answers its dialog.
      if (entry_when(started, std::chrono::seconds(10))) return true;
    }
    failed_ = "the turn never began:\n" + screen();
    return false;
  }

 private:
  fs::path bin() const { return home_.dir() / "bin"; }

  const fs::path cache_ = agents_cache();  // read before the road's own HOME is set
  panex_test::TempHome home_;
  Reaper reaper_;  // after the home it ends processes in, before what starts them
  panex::Flocket yours_;
  std::unique_ptr<wendle_test::Wendle> wendle_;
  std::string failed_;
};

}  // namespace realagent
