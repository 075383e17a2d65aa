// The cloud host's bridge to its local service, `HostCore::local`, against
// a real wendle serve: one small request's round trip (a connection of its
// own, the request line, the reply line read and decoded), beside the app
// socket's raw round trip over one kept connection (as socket_bench
// measures it) and over a fresh connection each time. Median and 99th
// percentile of each.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cloud/host/host.h"
#include "process/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kSecret(64, 'a');
const std::string kRequest = R"({"id":"h","method":"setup.status","params":{},"secret":")" + kSecret + "\"}\n";

class Service {
 public:
  Service() {
    char tmpl[] = "/tmp/wendle-host-local-bench-XXXXXX";
    home_ = mkdtemp(tmpl);
    socket_ = home_ / "wendle.sock";
    process::Command c{.program = VORN_BUILD_DIR "/core/wendle", .args = {"serve"}};
    c.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_RUNTIME_DIR", home_.string()},
             {"VORN_SOCKET", socket_.string()},
             {"VORN_AGENT_SOCKET", (home_ / "agents.sock").string()},
             {"VORN_EXIT_WITH_APP", "1"}};
    auto child = process::spawn(c, {.in = process::Stream::pipe, .out = process::Stream::null});
    if (!child) throw std::runtime_error(child.error());
    child_ = std::move(*child);
    std::string line = kSecret + "\n";
    if (write(child_.in.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("can't hand wendle its secret");
    // Ready once it answers with the secret taken.
    auto core = host();
    for (auto give_up = Clock::now() + std::chrono::seconds(30); !core->local("setup.status", {});) {
      if (Clock::now() > give_up) throw std::runtime_error("wendle didn't start answering");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~Service() {
    child_.in.reset();  // the end of standard input ends it
    waitpid(child_.pid, nullptr, 0);
    fs::remove_all(home_);
  }

  std::shared_ptr<cloud::host::HostCore> host() const {
    return cloud::host::HostCore::make(
        {socket_.string(), kSecret, home_ / "host-data", home_, panex::Owned::vorn(home_ / "panex.toml")});
  }
  int connect_to() const {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("no connection");
    return fd;
  }

 private:
  fs::path home_, socket_;
  process::Child child_;
};

Service& service() {
  static Service s;
  return s;
}

void raw_round_trip(int fd, std::string& pending) {
  send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  char chunk[4096];
  size_t nl;
  while ((nl = pending.find('\n')) == std::string::npos) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("wendle closed the connection");
    pending.append(chunk, static_cast<size_t>(n));
  }
  pending.erase(0, nl + 1);
}

void report(benchmark::State& state, std::vector<std::chrono::nanoseconds>& times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return std::chrono::duration<double, std::micro>(times[static_cast<size_t>(q * (times.size() - 1))]).count();
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

template <class Body>
void timed(benchmark::State& state, Body body) {
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : state) {
    auto start = Clock::now();
    body();
    times.push_back(Clock::now() - start);
  }
  report(state, times);
}

void BM_AppSocketKeptConnection(benchmark::State& state) {
  int fd = service().connect_to();
  std::string pending;
  timed(state, [&] { raw_round_trip(fd, pending); });
  close(fd);
}
BENCHMARK(BM_AppSocketKeptConnection)->UseRealTime();

void BM_AppSocketFreshConnection(benchmark::State& state) {
  timed(state, [&] {
    int fd = service().connect_to();
    std::string pending;
    raw_round_trip(fd, pending);
    close(fd);
  });
}
BENCHMARK(BM_AppSocketFreshConnection)->UseRealTime();

void BM_HostCoreLocal(benchmark::State& state) {
  auto core = service().host();
  timed(state, [&] {
    auto reply = core->local("setup.status", nlohmann::json::object());
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    benchmark::DoNotOptimize(reply);
  });
}
BENCHMARK(BM_HostCoreLocal)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
