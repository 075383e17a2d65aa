// The app's poll as whole processes: `wendle serve`, started as the app
// starts it, watching 200 idle fixture Claude Code agents in the person's
// pane server, asked "inbox.list" over its socket without pause by one
// client and by 50 at once. Counters: median_ms and p99_ms of one request,
// max_ms, and per_s, the requests answered a second by all clients.
// FirstListing: a fixture Codex started beside them, prompted, draws its
// permission question; from that question first read off the pane to its
// entry with the question in "inbox.list", asked without pause by one
// client (aim: p99 under 20 ms), a new agent each round. Counters
// median_ms, p99_ms and service_cpu_ms, the CPU the service and the
// programs it ran (lsof among them) spent a round.
// `--baseline=PATH` runs the same rounds against another build's `wendle`
// too, beside this build's, on the same agents.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "panex/socket.h"
#include "process/process.h"
#include "sockets/sockets.h"
#include "test_paths.h"

// The tests' harness of a private pane server, compiled into this program.
#include "support/panex_fake.h"
#include "support/watcher_panes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The smoke run's service watches 10 agents, a few requests a client.
const int kAgents = static_cast<int>(bench::rounds(200, 10));
const std::string kSecret(64, 'a');
const std::string kList = R"({"id":"1","method":"inbox.list","secret":")" + kSecret + "\"}\n";

// The person's pane server with its agents, started once for every round
// and stopped, with its agents, once the rounds are over.
std::unique_ptr<watcher_test::Panes>& started_panes() {
  static std::unique_ptr<watcher_test::Panes> made;
  return made;
}

watcher_test::Panes& panes() {
  auto& made = started_panes();
  if (!made) {
    made = std::make_unique<watcher_test::Panes>();
    for (int i = 0; i < kAgents; ++i) made->start("agent" + std::to_string(i), "claude", made->workspace());
  }
  return *made;
}

// One request line out, its reply line back.
std::optional<std::string> ask(int fd, const std::string& request, std::string& pending) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return std::nullopt;
  char chunk[65536];
  size_t nl;
  while ((nl = pending.find('\n')) == std::string::npos) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    pending.append(chunk, static_cast<size_t>(n));
  }
  std::string line = pending.substr(0, nl);
  pending.erase(0, nl + 1);
  return line;
}

// A `wendle serve` watching the agents, as the app runs it: its secret on
// standard input; ended with its own pane-server instance when this goes.
class Serve {
 public:
  explicit Serve(const std::string& program) : socket_(panes().dir() / "wendle.sock") {
    std::filesystem::remove(socket_);
    auto child = process::spawn({.program = program,
                                 .args = {"serve"},
                                 .env = {{"VORN_SOCKET", socket_.string()},
                                         {"VORN_AGENT_SOCKET", (panes().dir() / "agents.sock").string()},
                                         {"VORN_EXIT_WITH_APP", "1"}}},
                                {.in = process::Stream::pipe});
    if (!child) throw std::runtime_error(child.error());
    child_ = std::move(*child);
    (void)!write(child_.in.get(), (kSecret + "\n").data(), kSecret.size() + 1);
  }
  ~Serve() {
    child_.in.reset();  // the app went: the service ends
    waitpid(child_.pid, nullptr, 0);
    (void)panex::socket::Client(panes().dir() / "config/panex/sessions/vorn/panex.sock")
        .call("bench", "server.stop", {});
  }
  Serve(const Serve&) = delete;

  pid_t pid() const { return child_.pid; }

  process::Fd connect() const {
    for (auto give_up = Clock::now() + 30s; Clock::now() < give_up; std::this_thread::sleep_for(2ms))
      if (auto fd = sockets::connect_to(socket_.string())) return std::move(*fd);
    throw std::runtime_error("wendle didn't start listening");
  }

  // Waits until the listing holds every agent.
  bool watching_all() const {
    const auto fd = connect();
    std::string pending;
    bool all = false;
    for (auto give_up = Clock::now() + 60s; !all && Clock::now() < give_up; std::this_thread::sleep_for(50ms)) {
      auto reply = ask(fd.get(), kList, pending);
      if (!reply) break;
      const auto json = nlohmann::json::parse(*reply, nullptr, false);
      const auto* entries = json.is_object() && json.contains("result") ? &json["result"]["entries"] : nullptr;
      all = entries && entries->is_array() && entries->size() >= static_cast<size_t>(kAgents);
    }
    return all;
  }

 private:
  std::filesystem::path socket_;
  process::Child child_;
};

void List(benchmark::State& state, std::string program, int clients) {
  const int each = static_cast<int>(clients == 1 ? bench::rounds(2000, 5) : bench::rounds(100, 2));
  Serve serve(program);
  if (!serve.watching_all()) return state.SkipWithError("the service never listed every agent");
  std::vector<std::vector<Clock::duration>> times(static_cast<size_t>(clients));
  for (auto _ : state) {
    std::barrier start(clients + 1);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        const auto fd = serve.connect();
        std::string pending;
        start.arrive_and_wait();
        for (int i = 0; i < each; ++i) {
          const auto at = Clock::now();
          if (!ask(fd.get(), kList, pending)) break;
          times[static_cast<size_t>(c)].push_back(Clock::now() - at);
        }
      });
    start.arrive_and_wait();
    const auto began = Clock::now();
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::vector<Clock::duration> all;
    for (const auto& mine : times) all.insert(all.end(), mine.begin(), mine.end());
    if (all.size() != static_cast<size_t>(clients * each)) return state.SkipWithError("a request went unanswered");
    std::sort(all.begin(), all.end());
    const auto ms = [&](double q) {
      return std::chrono::duration<double, std::milli>(all[static_cast<size_t>(q * (all.size() - 1))]).count();
    };
    state.counters["median_ms"] = ms(0.5);
    state.counters["p99_ms"] = ms(0.99);
    state.counters["max_ms"] = ms(1);
    state.counters["per_s"] = static_cast<double>(all.size()) / seconds;
  }
}

// The CPU time of the service and of the children it has waited for, in ms.
double service_cpu_ms(pid_t pid) {
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
  const auto rest = stat.rfind(')');
  unsigned long long utime = 0, stime = 0;
  long long cutime = 0, cstime = 0;
  if (rest == std::string::npos ||
      std::sscanf(stat.c_str() + rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &utime,
                  &stime, &cutime, &cstime) != 4)
    return 0;
  return 1000.0 * static_cast<double>(utime + stime + cutime + cstime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether the listing holds the agent with a question.
bool asks(const std::string& reply, const std::string& name) {
  const auto json = nlohmann::json::parse(reply, nullptr, false);
  if (!json.is_object() || !json.contains("result")) return false;
  for (const auto& entry : json["result"]["entries"])
    if (entry.value("target", "") == name && entry.contains("question") && !entry["question"].is_null()) return true;
  return false;
}

void FirstListing(benchmark::State& state, std::string program) {
  const int kRounds = static_cast<int>(bench::rounds(40, 1));
  Serve serve(program);
  if (!serve.watching_all()) return state.SkipWithError("the service never listed every agent");
  const auto fd = serve.connect();
  std::string pending;
  panex::socket::Client pane_server(panes().socket_path());
  std::vector<Clock::duration> times;
  double cpu = 0;
  static int started = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string name = "codex" + std::to_string(++started);
      const std::string pane = panes().workspace();
      panes().start(name, "codex", pane);
      const double cpu_before = service_cpu_ms(serve.pid());
      panes().prompt(name, "clean up");
      const auto give_up = Clock::now() + 30s;
      for (;; std::this_thread::sleep_for(1ms)) {
        auto screen = pane_server.read_pane_visible(pane, false);
        if (screen && screen->find("Would you like to run the following command?") != std::string::npos) break;
        if (Clock::now() > give_up) return state.SkipWithError("the question was never drawn");
      }
      const auto drawn = Clock::now();
      for (;;) {
        auto reply = ask(fd.get(), kList, pending);
        if (!reply) return state.SkipWithError("a request went unanswered");
        if (asks(*reply, name)) break;
        if (Clock::now() > give_up) return state.SkipWithError("the question never reached the inbox");
      }
      times.push_back(Clock::now() - drawn);
      cpu += service_cpu_ms(serve.pid()) - cpu_before;
    }
  }
  bench::report_ms(state, times);
  state.counters["service_cpu_ms"] = cpu / static_cast<double>(times.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> builds{{"now", test_paths::build_dir() + "/core/wendle"}};
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    constexpr std::string_view kBaseline = "--baseline=";
    if (std::string_view(argv[i]).starts_with(kBaseline))
      builds.emplace_back("baseline", std::string(argv[i] + kBaseline.size()));
    else
      rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  for (const int clients : {1, 50})
    for (const auto& [name, program] : builds)
      benchmark::RegisterBenchmark(("List/" + name + "/" + std::to_string(clients)).c_str(), List, program, clients)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(bench::iterations(1));
  for (const auto& [name, program] : builds)
    benchmark::RegisterBenchmark(("FirstListing/" + name).c_str(), FirstListing, program)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::iterations(1));
  benchmark::RunSpecifiedBenchmarks();
  started_panes().reset();
  benchmark::Shutdown();
  return 0;
}
