// The cloud host's bridge to its local service, `HostCore::local`, against
// a real wendle serve: one small request's round trip (a connection of its
// own, the request line, the reply line read and decoded), beside the app
// socket's raw round trip over one kept connection (as socket_bench
// measures it) and over a fresh connection each time. Median and 99th
// percentile of each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/host/host.h"
#include "wendle_serve.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRequest =
    R"({"id":"h","method":"setup.status","params":{},"secret":")" + bench::kWendleSecret + "\"}\n";

class Service {
 public:
  Service() {
    // Ready once it answers with the secret taken.
    close(wendle_.connect_to());
    auto core = host();
    for (auto give_up = Clock::now() + std::chrono::seconds(30); !core->local("setup.status", {});) {
      if (Clock::now() > give_up) throw std::runtime_error("wendle didn't start answering");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::shared_ptr<cloud::host::HostCore> host() const {
    const auto& home = wendle_.home();
    return cloud::host::HostCore::make({wendle_.socket_path().string(), bench::kWendleSecret, home / "host-data", home,
                                        panex::Owned::vorn(home / "panex.toml")});
  }
  int connect_to() const { return wendle_.connect_to(); }

 private:
  bench::WendleServe wendle_{"wendle-host-local-bench"};
};

Service& service() {
  static Service s;
  return s;
}

using bench::timed_us;

void BM_AppSocketKeptConnection(benchmark::State& state) {
  int fd = service().connect_to();
  std::string pending;
  timed_us(state, [&] { bench::round_trip(fd, kRequest, pending); });
  close(fd);
}
BENCHMARK(BM_AppSocketKeptConnection)->UseRealTime();

void BM_AppSocketFreshConnection(benchmark::State& state) {
  timed_us(state, [&] {
    int fd = service().connect_to();
    std::string pending;
    bench::round_trip(fd, kRequest, pending);
    close(fd);
  });
}
BENCHMARK(BM_AppSocketFreshConnection)->UseRealTime();

void BM_HostCoreLocal(benchmark::State& state) {
  auto core = service().host();
  timed_us(state, [&] {
    auto reply = core->local("setup.status", nlohmann::json::object());
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    benchmark::DoNotOptimize(reply);
  });
}
BENCHMARK(BM_HostCoreLocal)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
