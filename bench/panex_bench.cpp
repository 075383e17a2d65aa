// How quickly the pane server answers the two requests the service's watcher
// makes most, "agent.list" and "agent.read", while 50 panes run busy agents
// (fixture agents redrawing their working spinner every 5 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "test_paths.h"

namespace {

using nlohmann::json;

// The smoke run's pane server holds two.
const int kPanes = static_cast<int>(bench::rounds(50, 2));

// One request on a fresh connection, the way the service's client makes it.
json call(const std::string& socket_path, const std::string& method, const json& params) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address starts zeroed and at most one byte less than its size is copied, so the path stays
  // null-terminated.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    // A null value means no answer; the constructor's first wait takes it as "not up yet" and asks
    // again.
    return json();
  }
  std::string line = json{{"id", "bench"}, {"method", method}, {"params", params}}.dump() + "\n";
  // With MSG_NOSIGNAL a server that has hung up gives an error here instead of a SIGPIPE that
  // would end the program.
  send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[64 * 1024];
  ssize_t n;
  // A reply is one line but may arrive in several pieces, so reading goes on until a newline, the
  // end of the stream or an error.
  while (reply.find('\n') == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
    reply.append(buffer, static_cast<size_t>(n));
  close(fd);
  return reply.empty() ? json() : json::parse(reply.substr(0, reply.find('\n')));
}

// A private pane server in a temporary folder, with its panes already running agents once the
// constructor returns. It lives as long as the object.
class BusyServer {
 public:
  BusyServer() {
    // An array, since mkdtemp writes the chosen name over the X's. The short path also leaves room
    // for the socket's, which must fit in sun_path.
    char name[] = "/tmp/pxb-XXXXXX";
    dir_ = mkdtemp(name);
    for (const char* sub : {"/home", "/config", "/run", "/bin"}) mkdir((dir_ + sub).c_str(), 0700);
    // The link's folder comes first in the server's PATH, so "claude" typed in a pane starts the
    // fixture agent.
    std::filesystem::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent", dir_ + "/bin/claude");
    std::ofstream(dir_ + "/busy.json") << R"({"steps":[{"screen":"working","every_ms":5}]})";
    socket_ = dir_ + "/config/panex/panex.sock";

    // This replaces the whole environment, keeping the server off the person's own home and
    // config. envp points into these strings, so they must stay unchanged until the spawn.
    std::vector<std::string> env = {"HOME=" + dir_ + "/home", "XDG_CONFIG_HOME=" + dir_ + "/config",
                                    "XDG_RUNTIME_DIR=" + dir_ + "/run", "PATH=" + dir_ + "/bin:/usr/bin:/bin",
                                    "SHELL=/bin/sh"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = test_paths::build_dir() + "/platform/panex/panex";
    std::vector<char*> argv = {program.data(), const_cast<char*>("server"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&server_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      throw std::runtime_error("can't start panex");
    posix_spawn_file_actions_destroy(&actions);
    // The spawn returns before the server listens, so nothing else is asked until one request gets
    // a reply.
    wait_for([&] { return !call(socket_, "pane.list", json::object()).is_null(); });

    for (int i = 0; i < kPanes; ++i) {
      std::string pane = call(socket_, "workspace.create", {{"cwd", dir_}})["result"]["root_pane"]["pane_id"];
      call(socket_, "pane.run", {{"pane_id", pane}, {"command", "claude --no-report --script " + dir_ + "/busy.json"}});
      call(socket_, "pane.report_agent",
           {{"pane_id", pane}, {"source", "bench"}, {"agent", "claude"}, {"state", "working"}, {"seq", 1}});
    }
    // Counts on a new server numbering its panes from %1. Running the command only types it to the
    // shell, so each pane is polled until the agent shows among its foreground processes.
    for (int i = 1; i <= kPanes; ++i) {
      wait_for([&] {
        json processes = call(socket_, "pane.process_info", {{"pane_id", "%" + std::to_string(i)}});
        return processes["result"]["process_info"]["foreground_processes"].dump().find("claude") != std::string::npos;
      });
    }
  }
  ~BusyServer() {
    call(socket_, "server.stop", json::object());
    // Waits for the server to exit, so that its folder isn't removed while still in use.
    waitpid(server_, nullptr, 0);
    std::filesystem::remove_all(dir_);
  }
  const std::string& socket() const { return socket_; }

 private:
  template <typename Done>
  static void wait_for(Done done) {
    // The 20 seconds apply to each wait, not to the whole start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("panex didn't come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string dir_;
  std::string socket_;
  pid_t server_ = -1;
};

// Borrowed from main, which sets it before any benchmark runs.
BusyServer* server = nullptr;

void BM_AgentList(benchmark::State& state) {
  for (auto _ : state) {
    json reply = call(server->socket(), "agent.list", json::object());
    if (reply["result"]["agents"].size() != static_cast<size_t>(kPanes)) state.SkipWithError("agent.list lost agents");
  }
}
// Wall time, because the server works in another process, whose CPU time wouldn't count here.
BENCHMARK(BM_AgentList)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AgentRead(benchmark::State& state) {
  // A pane from the middle: %25 of 50, %1 of the smoke run's two.
  json params = {{"source", "visible"}, {"strip_ansi", true}, {"target", "%" + std::to_string((kPanes + 1) / 2)}};
  for (auto _ : state) {
    json reply = call(server->socket(), "agent.read", params);
    if (!reply["result"]["read"]["text"].is_string()) state.SkipWithError("agent.read failed");
  }
}
BENCHMARK(BM_AgentRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BusyServer busy;
  server = &busy;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
