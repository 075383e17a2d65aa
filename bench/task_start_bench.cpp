// task.start until its prompt has been sent to the agent, Enter included
// (the fixture agent as Claude Code records what it is typed), against our
// own pane server: with
// the ready agent warm, against a cold start of a new agent. Each reports
// the median and p99 of its samples; the cold start is the baseline (aim:
// warm p99 under 300 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "panex/verbs.h"
#include "service/service.h"
#include "settings/settings.h"
#include "support/standin_home.h"
#include "task/task.h"
#include "watcher/watcher.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The smoke run starts two: the second after the first is listed.
const int kSamples = static_cast<int>(bench::rounds(15, 2));

struct Road {
  panex_test::StandinHome home{"claude"};
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock");
  locks::Shared<vorn::Setup> setup = locks::shared<vorn::Setup>("setup lock");
  service::Service service{inbox,
                           {{}, home.own()},
                           setup,
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock")};
  int sample = 0;

  explicit Road(bool keep_ready) {
    if (!panex::server::ensure_up(home.own(), 100, 30)) throw std::runtime_error("our pane server didn't start");
    setup->with([](vorn::Setup& s) { s.state = vorn::SetupState::ready; });
    // Lists our agents as serve does, so each new one gets a free name.
    std::thread([own = panex::Flocket(home.own()), in = inbox] { watcher::Watcher(own, in).run(); }).detach();
    settings::update([&](settings::Settings& s) {
      s.keep_agent_ready = keep_ready;
      s.agents_talk = false;
    });
  }

  bool until(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
    for (auto end = Clock::now() + within; Clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }

  // One task.start; the milliseconds until the agent got its prompt and the
  // Enter that the pane server sends a moment after it.
  double start_one() {
    const std::string prompt = "task number " + std::to_string(++sample);
    const auto t0 = Clock::now();
    auto started = service.dispatch("task.start",
                                    {{"folder", home.work().string()}, {"prompt", prompt}, {"agent_kind", "claude"}});
    if (!started) throw std::runtime_error(started.error().message);
    if (!until([&] { return home.recorded().find("text " + prompt + "\nkey enter\n") != std::string::npos; }))
      throw std::runtime_error("the prompt never arrived");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The next start comes once the pane watcher lists this agent, as the
    // app's next one would.
    const std::string name = (*started)["agent"];
    if (!until([&] { return inbox->with([&](inbox::Inbox& in) { return in.find(name) != nullptr; }); }))
      throw std::runtime_error("the watcher never listed " + name);
    return ms;
  }
};

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] =
      ms[std::min(ms.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(ms.size())))];
}

void BM_TaskStartWarm(benchmark::State& state) {
  for (auto _ : state) {
    Road road(true);
    std::vector<double> ms;
    for (int i = 0; i < kSamples; ++i) {
      road.service.ready().want(road.home.work().string(), "claude", std::nullopt);
      if (!road.until(
              [&] { return road.service.ready().readiness(road.home.work().string(), "claude", std::nullopt) == 0; })) {
        const auto keep = road.service.ready().state();
        std::fprintf(stderr, "ready agent: %s, %u failures\n", keep.warm ? keep.warm->name.c_str() : "none",
                     keep.failures);
        return state.SkipWithError("no agent became ready");
      }
      ms.push_back(road.start_one());
    }
    report(state, ms);
    for (const auto& id : task::ids()) task::forget(id);
  }
}
BENCHMARK(BM_TaskStartWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(1));

void BM_TaskStartCold(benchmark::State& state) {
  for (auto _ : state) {
    Road road(false);
    std::vector<double> ms;
    for (int i = 0; i < kSamples; ++i) ms.push_back(road.start_one());
    report(state, ms);
    for (const auto& id : task::ids()) task::forget(id);
  }
}
BENCHMARK(BM_TaskStartCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(1));

}  // namespace

BENCHMARK_MAIN();
