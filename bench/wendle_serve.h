// A real `wendle serve` for benchmarks that time its sockets: started in a
// temporary folder of its own with its secret handed over, ended (and the
// folder removed) when the object goes; one request line's round trip.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"
#include "test_paths.h"

namespace bench {

inline const std::string kWendleSecret(64, 'a');

class WendleServe {
 public:
  explicit WendleServe(const char* name) {
    std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
    home_ = mkdtemp(tmpl.data());
    socket_ = home_ / "wendle.sock";
    process::Command c{.program = test_paths::build_dir() + "/core/wendle", .args = {"serve"}};
    c.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_RUNTIME_DIR", home_.string()},
             {"VORN_SOCKET", socket_.string()},
             {"VORN_AGENT_SOCKET", (home_ / "agents.sock").string()},
             {"VORN_EXIT_WITH_APP", "1"}};
    auto child = process::spawn(c, {.in = process::Stream::pipe, .out = process::Stream::null});
    if (!child) throw std::runtime_error(child.error());
    child_ = std::move(*child);
    std::string line = kWendleSecret + "\n";
    if (write(child_.in.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("can't hand wendle its secret");
  }
  ~WendleServe() {
    child_.in.reset();  // the end of standard input ends it
    waitpid(child_.pid, nullptr, 0);
    std::filesystem::remove_all(home_);
  }
  WendleServe(const WendleServe&) = delete;
  WendleServe& operator=(const WendleServe&) = delete;

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& socket_path() const { return socket_; }

  // A connection to the app socket, waiting for it to listen.
  int connect_to() const {
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < give_up;) {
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
  std::filesystem::path home_, socket_;
  process::Child child_;
};

// One request line out, one reply line back; `pending` keeps what came
// after it.
inline void round_trip(int fd, const std::string& request, std::string& pending) {
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char chunk[4096];
  size_t nl;
  while ((nl = pending.find('\n')) == std::string::npos) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("wendle closed the connection");
    pending.append(chunk, static_cast<size_t>(n));
  }
  pending.erase(0, nl + 1);
}

// The median and p99 of the runs' times, in microseconds, as counters.
inline void report_us(benchmark::State& state, std::vector<std::chrono::nanoseconds> times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return std::chrono::duration<double, std::micro>(times[static_cast<size_t>(q * (times.size() - 1))]).count();
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

// Times `body` once per iteration and reports the median and p99.
template <class Body>
void timed_us(benchmark::State& state, Body body) {
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  report_us(state, times);
}

}  // namespace bench
