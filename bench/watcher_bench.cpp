// The pane watcher against the real pane-server stand-in:
// - QuestionToInbox: from the prompt that makes a fixture agent ask at
//   once to the moment "inbox.list" shows its question (so the agent's
//   own drawing is counted too);
// - IdleCpu: the CPU the service (`wendle serve`) uses while 20 agents sit
//   idle, as milliseconds per minute (counter cpu_ms_per_min).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "panex/server.h"
#include "panex/socket.h"
#include "process/process.h"
#include "service/service.h"
#include "watcher/watcher.h"

// The tests' harness of a private pane server, compiled into this program.
#include "../core/tests/panex_fake.cpp"
#include "../core/tests/watcher_panes.cpp"

namespace {

using namespace std::chrono_literals;

bool asks(watcher_test::Running& watching, bool asking) {
  auto in = watching.inbox()->lock();
  const auto* entry = in->find("ann");
  return entry && entry->question.has_value() == asking;
}

// Whether the app's poll view shows the agent's question.
bool listed_asking(service::Service& service) {
  const auto entries = service.inbox_list(nlohmann::json::object())["entries"];
  return !entries.empty() && !entries[0]["question"].is_null();
}

void QuestionToInbox(benchmark::State& state) {
  watcher_test::Panes panes;
  panes.start("ann", "claude", panes.workspace(),
              R"({"loop": true, "steps": [{"screen": "idle", "until": "prompt"},
                                          {"screen": "question", "until": "answer"}]})");
  watcher_test::Running watching(panes, 1s);
  service::Service service(watching.inbox(), {{}, panex::Owned::vorn(panes.dir() / "vorn.toml")},
                           locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
  watcher_test::eventually([&] { return asks(watching, false); });

  for (auto _ : state) {
    const auto prompted = std::chrono::steady_clock::now();
    panes.result("agent.prompt", {{"target", "ann"}, {"text", "go"}});
    while (!listed_asking(service)) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - prompted).count());
    panes.result("agent.send_keys", {{"target", "ann"}, {"keys", {"1"}}});
    watcher_test::eventually([&] { return asks(watching, false); });
  }
}
BENCHMARK(QuestionToInbox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The CPU time all threads of a process have run, from /proc.
clocks::Duration cpu_time(int pid) {
  clocks::Duration total{};
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid))) {
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t ns = 0;
    if (stat >> ns) total += std::chrono::nanoseconds(ns);
  }
  return total;
}

// The service as the app runs it (`wendle serve`, its secret on standard
// input), watching 20 idle agents in the person's pane server.
void IdleCpu(benchmark::State& state) {
  constexpr int kAgents = 20;
  watcher_test::Panes panes;
  for (int i = 0; i < kAgents; ++i) panes.start("agent" + std::to_string(i), "claude", panes.workspace());
  const auto socket = panes.dir() / "wendle.sock";
  auto wendle = process::spawn({.program = VORN_BUILD_DIR "/core/wendle",
                                .args = {"serve"},
                                .env = {{"VORN_SOCKET", socket.string()},
                                        {"VORN_AGENT_SOCKET", (panes.dir() / "agents.sock").string()},
                                        {"VORN_EXIT_WITH_APP", "1"}}},
                               {.in = process::Stream::pipe});
  if (!wendle) return state.SkipWithError(wendle.error().c_str());
  const std::string secret(64, 'a');
  (void)!write(wendle->in.get(), (secret + "\n").data(), secret.size() + 1);
  watcher_test::eventually([&] { return std::filesystem::exists(socket); });
  std::this_thread::sleep_for(5s);  // past the start-up, the first sweeps and the subscription

  for (auto _ : state) {
    const auto cpu = cpu_time(wendle->pid);
    const auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(20s);
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - wall).count();
    state.counters["cpu_ms_per_min"] =
        std::chrono::duration<double, std::milli>(cpu_time(wendle->pid) - cpu).count() / minutes;
  }
  wendle->in.reset();  // the app went: the service ends
  waitpid(wendle->pid, nullptr, 0);
  // The service leaves its own pane-server instance running for the next start.
  (void)panex::socket::Client(panes.dir() / "config/panex/sessions/vorn/panex.sock").call("bench", "server.stop", {});
}
BENCHMARK(IdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
