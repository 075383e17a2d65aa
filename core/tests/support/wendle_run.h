// Test support: runs the real wendle binary in a temporary folder of its
// own (HOME, config, data and socket paths) and talks to it over its
// socket, one line per request and reply.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json/read.h"
#include "proc/proc.h"
#include "process/process.h"
#include "test_paths.h"

namespace wendle_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const std::string kSecret = "5f0c1d2e3a4b59687766554433221100ffeeddccbbaa99887766554433221100";
constexpr auto kPatience = 30s;  // only ever waited out when something is broken

// A connection to a socket, line by line.
class Line {
 public:
  explicit Line(const fs::path& path) {
    fd_ = process::Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  bool connected() const { return connected_; }
  int fd() const { return fd_.get(); }
  void send(const std::string& text) {
    ASSERT_EQ(::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size());
  }
  // The next reply line, or none when the connection ends or stays quiet.
  std::optional<std::string> reply(std::chrono::milliseconds wait = 10000ms) {
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd_.get(), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = recv(fd_.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::optional<nlohmann::json> call(const std::string& line) {
    send(line + "\n");
    auto r = reply();
    if (!r) return std::nullopt;
    auto v = json::parse(*r);
    if (!v) return std::nullopt;
    return *v;
  }

 private:
  process::Fd fd_;
  bool connected_ = false;
  std::string buf_;
};

inline std::string request(const std::string& id, const std::string& method, const std::string& secret = kSecret,
                           const nlohmann::json& params = nullptr) {
  nlohmann::json r{{"id", id}, {"method", method}, {"secret", secret}};
  if (!params.is_null()) r["params"] = params;
  return r.dump();
}

// Kills `root`, a child of ours, and every process below it however far
// down, and collects `root`. Each is stopped as it is found, so none can
// start another before the kill.
inline void end_all_below(pid_t root) {
  std::set<std::uint32_t> below{static_cast<std::uint32_t>(root)};
  kill(root, SIGSTOP);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : proc::table().value_or(std::vector<proc::Entry>{}))
      if (below.contains(entry.ppid) && below.insert(entry.pid).second) {
        kill(static_cast<pid_t>(entry.pid), SIGSTOP);
        grew = true;
      }
  }
  for (auto pid : below) kill(static_cast<pid_t>(pid), SIGKILL);
  waitpid(root, nullptr, 0);
}

// One wendle process with its own HOME, config folder and socket.
class Wendle {
 public:
  // `more`: variables set beside the home's own.
  Wendle(const fs::path& home, std::vector<std::string> args, bool with_app = true,
         const std::vector<std::pair<std::string, std::string>>& more = {})
      : home_(home) {
    process::Command c{.program = test_paths::build_dir() + "/core/wendle", .args = std::move(args)};
    c.env = {{"HOME", home.string()},
             {"XDG_CONFIG_HOME", (home / "config").string()},
             {"XDG_DATA_HOME", (home / "data").string()},
             {"XDG_RUNTIME_DIR", home.string()},
             {"VORN_SOCKET", socket().string()},
             {"VORN_AGENT_SOCKET", (home / "agents.sock").string()},
             {"VORN_EXIT_WITH_APP", with_app ? "1" : "0"}};
    c.env.insert(c.env.end(), more.begin(), more.end());
    c.unset = {"VORN_PROFILE", "VORN_TIMINGS", "CLAUDE_CONFIG_DIR", "CODEX_HOME"};
    auto child =
        process::spawn(c, {.in = process::Stream::pipe, .out = process::Stream::pipe, .err = process::Stream::pipe});
    EXPECT_TRUE(child) << child.error();
    if (child) child_ = std::move(*child);
  }
  // A service still running is ended with all it started: its pane server
  // outlives it by design, and the agents run under that.
  ~Wendle() {
    if (!status_ && child_.pid > 0) end_all_below(child_.pid);
  }

  fs::path socket() const { return home_ / "wendle.sock"; }
  void write_stdin(const std::string& text) {
    ASSERT_EQ(write(child_.in.get(), text.data(), text.size()), (ssize_t)text.size());
  }
  void close_stdin() { child_.in.reset(); }
  void signal(int sig) { kill(child_.pid, sig); }
  pid_t pid() const { return child_.pid; }

  // Waits until the service prints its socket and accepts connections.
  bool ready() {
    auto deadline = Clock::now() + kPatience;
    while (out_.find("Listening on ") == std::string::npos) {
      if (!read_some(child_.out.get(), out_, deadline)) return false;
    }
    while (Clock::now() < deadline) {
      if (Line(socket()).connected()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // The exit status, reading both outputs to their end.
  std::optional<int> wait() {
    auto deadline = Clock::now() + kPatience;
    while (read_some(child_.out.get(), out_, deadline)) {
    }
    while (read_some(child_.err.get(), err_, deadline)) {
    }
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  static bool read_some(int fd, std::string& into, Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    into.append(chunk, static_cast<size_t>(n));
    return true;
  }

  fs::path home_;
  process::Child child_;
  std::string out_, err_;
  std::optional<int> status_;
};

// A temporary home for each test, and services started in it.
class WendleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wendle-serve-test-XXXXXX";
    home_ = mkdtemp(tmpl);
  }
  // In the destructor, not TearDown: a fixture's own services are its
  // members, ended only after TearDown, and would write into the home as
  // it goes.
  ~WendleTest() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // A started service that holds the test's secret.
  std::unique_ptr<Wendle> start(std::vector<std::string> args = {"serve"},
                                const std::vector<std::pair<std::string, std::string>>& more = {}) {
    auto w = std::make_unique<Wendle>(home_, std::move(args), true, more);
    w->write_stdin(kSecret + "\n");
    EXPECT_TRUE(w->ready()) << w->err();
    EXPECT_TRUE(takes_secret(w->socket())) << w->err();
    return w;
  }

  // The secret is read on a thread of its own, so the socket can answer
  // (and refuse) before the line is read: wait until it has been taken.
  static bool takes_secret(const fs::path& socket) {
    auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      auto r = Line(socket).call(request("ready", "setup.status"));
      if (r && r->contains("result")) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  fs::path home_;
};

}  // namespace wendle_test
