// One pass of the cloud host's main loop with 30 inbox entries and nothing
// to send (no socket, no paired device, nothing moved), beside the bare
// `inbox.list` request to the same local service that the pass makes
// first. The local service is a loopback stand-in in this process, so the
// two differ by what the pass does besides; the pass's clock stands still
// and its receive window is empty. Median and 99th percentile of each, and
// the child processes started meanwhile (none expected).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/host_run/host_run.h"
#include "support/host_local.h"
#include "support/temp_tree.h"
#include "wendle_serve.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json inbox_of(int n) {
  json entries = json::array();
  for (int i = 0; i < n; ++i) {
    entries.push_back({{"target", "agent-" + std::to_string(i)},
                       {"origin", "yours"},
                       {"kind", "claude"},
                       {"cwd", "/work/p" + std::to_string(i)},
                       {"pane_id", "w" + std::to_string(i) + ":p1"},
                       {"reported", "working"},
                       {"needs_you", false},
                       {"waited_ms", 0}});
  }
  return json{{"entries", entries}};
}

// Processes whose parent is this one, now.
size_t children() {
  size_t n = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    int pid;
    while (in >> pid) ++n;
  }
  return n;
}

struct Bench {
  snapshot_test::TempDir dir;
  env::Fixed env;
  clocks::Manual clock;
  std::shared_ptr<cloud::host::HostCore> core;
  std::optional<host_test::LocalFake> local;
  std::optional<cloud::host::Loop> loop;

  Bench() {
    fs::create_directories(dir / "workspace");
    env.set("VORN_WORKSPACE", (dir / "workspace").string()).set("VORN_HOST_DATA", (dir / "data").string());
    env.set("PATH", "/nowhere");
    cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                   panex::Owned::vorn(dir / "panex.toml")};
    settings.env = &env;
    settings.clock = &clock;
    core = cloud::host::HostCore::make(std::move(settings));
    local.emplace(dir / "local.sock", host_test::plain_answers(inbox_of(30)));
    auto identity = cloud::store::HostIdentity::fresh();
    auto room = cloud::room::Room::with_clock(*identity, "http://127.0.0.1:9", core,
                                              [this] { return cloud::wire::now(clock); });
    loop.emplace(cloud::host::Loop{.core = core,
                                   .room = std::move(*room),
                                   .relay = cloud::relay::Relay("http://127.0.0.1:9"),
                                   .env = &env,
                                   .clock = &clock,
                                   .window = std::chrono::milliseconds(0)});
    loop->begin();
    // The first pass tries the relay once and reads the agents and projects;
    // the clock standing still, later passes do neither.
    (void)loop->pass();
    (void)loop->pass();
  }
};

Bench& bench_once() {
  static Bench b;
  return b;
}

template <class Body>
void timed(benchmark::State& state, Body body) {
  const size_t before = children();
  bench::timed_us(state, body);
  state.counters["children"] = double(children() - std::min(children(), before));
}

void BM_BareInboxList(benchmark::State& state) {
  auto& b = bench_once();
  timed(state, [&] { benchmark::DoNotOptimize(b.core->local("inbox.list", json::object())); });
}
BENCHMARK(BM_BareInboxList)->UseRealTime();

void BM_HostPass30Entries(benchmark::State& state) {
  auto& b = bench_once();
  timed(state, [&] { benchmark::DoNotOptimize(b.loop->pass()); });
}
BENCHMARK(BM_HostPass30Entries)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
