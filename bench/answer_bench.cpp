// The app's poll of an inbox of 30 agents, and the time an answer takes
// from the request until its key has reached the pane server and the next
// read shows the question gone, against our own pane server and a fixture
// Claude Code that asks again and again, answered 20 ms and 500 ms after
// the question was first read off the pane; beside it, as the baseline,
// the same key sent straight on the pane server's socket and the screen
// read until the question is gone, in turn with the answer. Counters:
// median_ms and p99_ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "panex/server.h"
#include "panex/socket.h"
#include "panex/verbs.h"
#include "question/parse.h"
#include "service/inbox_answer.h"
#include "service/inbox_list.h"
#include "service/service.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Claude Code asking to run `command`.
std::string asking_screen(const std::string& command) {
  return "● I'll run it now.\n\n"
         "────────────────────────────────────────────────────────────\n"
         " Bash command\n\n   " +
         command +
         "\n   Run the checks\n\n"
         " Do you want to proceed?\n"
         " ❯ 1. Yes\n"
         "   2. Yes, and don't ask again for this command\n"
         "   3. No, and tell Claude what to do differently (esc)\n\n"
         " Esc to cancel · Tab to amend\n";
}

service::Service service_over(locks::Shared<inbox::Inbox> inbox, panex::Flocket yours, const fs::path& home) {
  return service::Service(std::move(inbox), {std::move(yours), panex::Owned::vorn(home / "panex.toml")},
                          locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                          std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
}

// 30 agents: ten waiting on a command, ten working, ten done.
void BM_InboxList30(benchmark::State& state) {
  auto inbox = locks::shared<inbox::Inbox>("inbox lock");
  inbox->with([](inbox::Inbox& in) {
    for (int i = 0; i < 30; ++i) {
      const auto agent_state = i < 10   ? panex::AgentState::Blocked
                               : i < 20 ? panex::AgentState::Working
                                        : panex::AgentState::Done;
      panex::Agent agent{.name = "agent" + std::to_string(i),
                         .pane_id = "%" + std::to_string(i),
                         .agent = "claude",
                         .agent_status = agent_state,
                         .cwd = "/src/app" + std::to_string(i),
                         .completion_seq = static_cast<uint64_t>(i)};
      auto q = i < 10 ? question::parse_for("claude", asking_screen("cargo test -p crate" + std::to_string(i)))
                      : std::nullopt;
      if (i < 10 && !q) throw std::runtime_error("the waiting agents' screen didn't read as a question");
      in.upsert(panex::Origin::Yours, agent, std::move(q));
    }
  });
  auto service = service_over(inbox, {}, "/nonexistent");
  for (auto _ : state) benchmark::DoNotOptimize(service::inbox_list_wire(service, nullptr));
}
BENCHMARK(BM_InboxList30);

// A private home with our pane server and a fixture `claude` first on PATH.
class Road {
 public:
  Road() {
    char tmpl[] = "/tmp/answer-bench-XXXXXX";
    home_ = mkdtemp(tmpl);
    for (const char* sub : {"bin", "config", "run", "work"}) fs::create_directories(home_ / sub);
    fs::permissions(home_ / "run", fs::perms::owner_all);
    fs::create_symlink(test_paths::build_dir() + "/platform/panex/panex", home_ / "bin/panex");
    fs::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent", home_ / "bin/claude");
    std::ofstream(home_ / "script.json") << R"({"loop": true, "steps": [
      {"screen": "question", "until": "answer", "ask": {"command": "npm test", "choices": ["Yes", "No"]}},
      {"screen": "idle", "until": "100ms"}]})";
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    setenv("PATH", (home_ / "bin").string().append(":/usr/bin:/bin").c_str(), 1);
    setenv("SHELL", "/bin/sh", 1);
    setenv("FIXTURE_SCRIPT", (home_ / "script.json").c_str(), 1);
    if (!panex::server::start(yours_)) throw std::runtime_error("the pane server didn't start");
    auto opened = panex::open_workspace(yours_, (home_ / "work").string(), "bench");
    if (!opened || !panex::start_with(yours_, "ann", "claude", opened->root_pane, {}))
      throw std::runtime_error("the fixture agent didn't start");
  }
  ~Road() {
    panex::server::stop(yours_);
    fs::remove_all(home_);
  }

  // Reads the agent's pane into the inbox until it asks, then waits
  // `held` as a person answering would; its question id.
  std::string wait_for_question(std::chrono::milliseconds held) {
    for (auto give_up = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < give_up;) {
      auto agents = panex::list_agents(yours_);
      for (const auto& agent : agents.value_or(std::vector<panex::Agent>{})) {
        auto screen = panex::read(yours_, "ann", panex::Source::Visible, std::nullopt, false);
        auto q = screen ? question::parse_for("claude", *screen) : std::nullopt;
        inbox_->with([&](inbox::Inbox& in) { in.upsert(panex::Origin::Yours, agent, q); });
        if (!q) continue;
        std::this_thread::sleep_for(held);
        return inbox_->with([](inbox::Inbox& in) { return in.find("ann")->question->id; });
      }
      std::this_thread::sleep_for(5ms);
    }
    throw std::runtime_error("the fixture agent never asked");
  }

  service::Service& service() { return service_; }

  // The baseline's key on the socket, then reads until the question went.
  void key_on_socket() {
    panex::socket::Client client(*yours_.socket_path());
    if (!client.call("bench", "agent.send_keys", {{"target", "ann"}, {"keys", {"1"}}}))
      throw std::runtime_error("the pane server didn't take the key");
    for (auto give_up = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < give_up;) {
      auto screen = client.read_visible("ann");
      if (screen && !question::parse_for("claude", *screen)) return;
    }
    throw std::runtime_error("the question stayed after its key");
  }

 private:
  fs::path home_;
  panex::Flocket yours_;
  locks::Shared<inbox::Inbox> inbox_ = locks::shared<inbox::Inbox>("inbox lock");
  service::Service service_ = service_over(inbox_, yours_, "/nonexistent");
};

// The answer and the baseline in turn on one road, each on a question
// held as long: median_ms and p99_ms are the answer's, key_median_ms and
// key_p99_ms the baseline's, extra_median_ms the median of what the answer
// took more than the baseline beside it.
void BM_AnswerBesideKey(benchmark::State& state) {
  Road road;
  const std::chrono::milliseconds held(state.range(0));
  std::vector<std::chrono::steady_clock::duration> answers, keys, extra;
  for (auto _ : state) {
    const std::string id = road.wait_for_question(held);
    auto start = std::chrono::steady_clock::now();
    auto sent = service::answer(road.service(), "ann", id, 1, std::nullopt, service::Source::mac);
    answers.push_back(std::chrono::steady_clock::now() - start);
    if (!sent) state.SkipWithError(sent.error().message.c_str());
    (void)road.wait_for_question(held);
    start = std::chrono::steady_clock::now();
    road.key_on_socket();
    keys.push_back(std::chrono::steady_clock::now() - start);
    extra.push_back(answers.back() - keys.back());
  }
  bench::report_ms(state, std::move(answers));
  bench::report_ms(state, std::move(keys), "key_");
  std::sort(extra.begin(), extra.end());
  if (!extra.empty())
    state.counters["extra_median_ms"] = std::chrono::duration<double, std::milli>(extra[extra.size() / 2]).count();
}
BENCHMARK(BM_AnswerBesideKey)
    ->Arg(20)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(40));

}  // namespace

BENCHMARK_MAIN();
