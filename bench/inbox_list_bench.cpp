// The app's poll ("inbox.list") over 10, 30, 50, 100 and 200 fixture Claude
// Code agents in our own pane server, by one client and by 50 at once,
// two ways in one run:
// - Inline: the listing gathers every entry's description itself (the
//   sessions cache under its lock, the pane server asked for a stale
//   link, the project files read), as it did before a keeper ran;
// - Kept: the keeper thread gathers them in the background and the
//   listing reads memory only.
// Counters: median_ms and p99_ms of one request, per_s the requests
// answered a second by all clients together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "panex/server.h"
#include "panex/verbs.h"
#include "describing/describing.h"
#include "service/inbox_list.h"
#include "service/service.h"

// The tests' harness of a private pane server, compiled into this program.
#include "support/panex_fake.h"
#include "support/watcher_panes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The smoke run lists 10 agents, a few requests a client.
const int kMostAgents = static_cast<int>(bench::rounds(200, 10));
// Requests per client: alone, and each of the 50 (fewer for the slow
// baseline, whose 50 clients would otherwise take minutes).
struct Requests {
  int alone = 100;
  int each = 40;
};
const Requests kKept{static_cast<int>(bench::rounds(100, 2)), static_cast<int>(bench::rounds(40, 2))},
    kInline{static_cast<int>(bench::rounds(10, 2)), static_cast<int>(bench::rounds(4, 2))};

// One pane server with the most agents, started once for every run and
// stopped, its home removed, as the program ends.
struct Agents {
  watcher_test::Panes panes;
  std::vector<panex::Agent> listed;

  Agents() {
    for (int i = 0; i < kMostAgents; ++i) panes.start("agent" + std::to_string(i), "claude", panes.workspace());
    // Every agent drawn and idle before the first run, so that the first
    // runs don't share the machine with 200 agents starting up.
    auto settled = [&] {
      auto agents = panex::list_agents(panex::Flocket{});
      if (!agents || agents->size() < static_cast<std::size_t>(kMostAgents)) return false;
      listed = std::move(*agents);
      return std::ranges::all_of(listed, [](const auto& a) { return a.agent_status == panex::AgentState::Idle; });
    };
    if (!watcher_test::eventually(settled, std::chrono::minutes(2)))
      throw std::runtime_error("the fixture agents didn't all come up idle");
  }
};

Agents& agents() {
  static Agents made;
  return made;
}

// A service whose inbox holds the first `count` agents; a tenth of them
// waiting on the person, half of them working.
service::Service service_of(int count) {
  auto inbox = locks::shared<inbox::Inbox>("inbox lock");
  inbox->with([&](inbox::Inbox& in) {
    for (int i = 0; i < count; ++i) {
      panex::Agent agent = agents().listed[static_cast<std::size_t>(i)];
      agent.agent_status = i % 10 == 0  ? panex::AgentState::Blocked
                           : i % 2 == 0 ? panex::AgentState::Working
                                        : panex::AgentState::Idle;
      in.upsert(panex::Origin::Yours, agent, std::nullopt);
    }
  });
  return service::Service(inbox, {{}, panex::Owned::vorn(agents().panes.dir() / "vorn.toml")},
                          locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                          std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
}

// `clients` threads sharing the requests, each timing its own.
void run(benchmark::State& state, service::Service& service, int clients, Requests requests) {
  std::vector<std::vector<Clock::duration>> times(static_cast<std::size_t>(clients));
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      auto& mine = times[static_cast<std::size_t>(c)];
      for (int r = 0; r < (clients == 1 ? requests.alone : requests.each); ++r) {
        const auto asked = Clock::now();
        benchmark::DoNotOptimize(service::inbox_list_wire(service, nlohmann::json::object()));
        mine.push_back(Clock::now() - asked);
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<Clock::duration> all;
  for (auto& t : times) all.insert(all.end(), t.begin(), t.end());
  bench::report_ms(state, all);
  state.counters["per_s"] = static_cast<double>(all.size()) / seconds;
}

void Inline(benchmark::State& state) {
  auto service = service_of(static_cast<int>(state.range(0)));
  (void)service::inbox_list(service, nlohmann::json::object());
  for (auto _ : state) run(state, service, static_cast<int>(state.range(1)), kInline);
}

void Kept(benchmark::State& state) {
  auto service = service_of(static_cast<int>(state.range(0)));
  describing::keep_descriptions(service);
  // The keeper's first refresh, asked for by a first listing.
  (void)service::inbox_list(service, nlohmann::json::object());
  if (!bench::smoke()) std::this_thread::sleep_for(2s);
  for (auto _ : state) run(state, service, static_cast<int>(state.range(1)), kKept);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int clients : {1, 50})
    for (int count : {10, 30, 50, 100, 200})
      if (count <= kMostAgents) b->Args({count, clients});
  b->ArgNames({"agents", "clients"})->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(Kept)->Apply(Sizes);
BENCHMARK(Inline)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
