// The pane watcher against the real pane-server stand-in:
// - QuestionToInbox: from the prompt that makes a fixture agent ask at
//   once to the moment "inbox.list" shows its question (so the agent's
//   own drawing is counted too);
// - IdleCpu: the CPU the watcher costs while 20 agents sit idle, as
//   milliseconds per minute (counter cpu_ms_per_min).
#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>

#include "panex/server.h"
#include "service/service.h"
#include "watcher.h"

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

clocks::Duration cpu_time() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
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

void IdleCpu(benchmark::State& state) {
  constexpr int kAgents = 20;
  watcher_test::Panes panes;
  for (int i = 0; i < kAgents; ++i) panes.start("agent" + std::to_string(i), "claude", panes.workspace());
  watcher_test::Running watching(panes, 1s);
  watcher_test::eventually([&] { return watching.count() == kAgents; });
  std::this_thread::sleep_for(2s);  // past the first sweeps and subscription

  for (auto _ : state) {
    const auto cpu = cpu_time();
    const auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(10s);
    const double minutes = std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - wall).count();
    state.counters["cpu_ms_per_min"] = std::chrono::duration<double, std::milli>(cpu_time() - cpu).count() / minutes;
  }
}
BENCHMARK(IdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
