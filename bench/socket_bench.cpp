// Round trip of one small request over the app socket of a real wendle:
// the median and the 99th percentile, over one connection and over 50
// connections at once.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kSecret(64, 'a');
const std::string kRequest = R"({"id":"1","method":"setup.status","secret":")" + kSecret + "\"}\n";

// One service for the whole program, in a folder of its own.
class Service {
 public:
  Service() {
    char tmpl[] = "/tmp/wendle-socket-bench-XXXXXX";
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
  }
  ~Service() {
    child_.in.reset();  // the end of standard input ends it
    waitpid(child_.pid, nullptr, 0);
    fs::remove_all(home_);
  }

  int connect_to() const {
    for (auto give_up = Clock::now() + std::chrono::seconds(10); Clock::now() < give_up;) {
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("wendle didn't start listening");
  }

 private:
  fs::path home_, socket_;
  process::Child child_;
};

Service& service() {
  static Service s;  // ended, and its folder removed, when the program ends
  return s;
}

// One request out, one reply line back; the time it took.
std::chrono::nanoseconds round_trip(int fd, std::string& pending) {
  auto start = Clock::now();
  send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  char chunk[4096];
  size_t nl;
  while ((nl = pending.find('\n')) == std::string::npos) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("wendle closed the connection");
    pending.append(chunk, static_cast<size_t>(n));
  }
  pending.erase(0, nl + 1);
  return Clock::now() - start;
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

void BM_RoundTripOneConnection(benchmark::State& state) {
  int fd = service().connect_to();
  std::string pending;
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : state) times.push_back(round_trip(fd, pending));
  close(fd);
  report(state, times);
}
BENCHMARK(BM_RoundTripOneConnection)->UseRealTime();

// Fifty clients, each on its own connection; the percentiles are over all
// of their round trips together.
void BM_RoundTripFiftyConnections(benchmark::State& state) {
  static std::mutex lock;
  static std::vector<std::chrono::nanoseconds> all;
  static std::barrier done(50);
  if (state.thread_index() == 0) {
    std::lock_guard<std::mutex> hold(lock);
    all.clear();
  }
  int fd = service().connect_to();
  std::string pending;
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : state) times.push_back(round_trip(fd, pending));
  close(fd);
  {
    std::lock_guard<std::mutex> hold(lock);
    all.insert(all.end(), times.begin(), times.end());
  }
  done.arrive_and_wait();
  if (state.thread_index() == 0) report(state, all);
}
BENCHMARK(BM_RoundTripFiftyConnections)->Threads(50)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
