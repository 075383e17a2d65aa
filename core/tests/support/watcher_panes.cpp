/*
 * Runs a real panex server in a temporary home and drives it two ways: agents are started,
 * prompted and sent keys through the panex command, while workspaces and the readiness check go
 * through its socket. A command or request that fails throws, which ends the test. `Running` adds
 * a watcher on a thread of its own, filling an inbox that the test reads under its lock. It keeps
 * a reference to the `Panes` and stops their server on its way out, so the `Panes` must outlive
 * it.
 */
#include "support/watcher_panes.h"
#include "test_paths.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "panex/socket.h"
#include "process/process.h"

namespace watcher_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPanex = test_paths::build_dir() + "/platform/panex/panex";
const std::string kFixture = test_paths::build_dir() + "/platform/agents/fixture-agent";

// The program names under which panex recognises each kind.
const char* program_of(const std::string& kind) { return kind == "vibe" ? "vibe-rs" : kind.c_str(); }

void run_panex(std::vector<std::string> words) {
  auto ran = process::run({.program = "panex", .args = std::move(words), .timeout = 30s});
  // `err` is what a command that ran and failed printed; `error()` tells why it couldn't be run at
  // all.
  if (!ran || !ran->success()) throw std::runtime_error("panex failed: " + (ran ? ran->err : ran.error()));
}

}  // namespace

Panes::Panes() {
  fs::create_directories(dir() / "bin");
  fs::create_directories(dir() / "work");
  // Set for this whole process, so what it starts later inherits it, and the bare names "panex"
  // and "claude" lead to the links made here.
  setenv("PATH", ((dir() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  fs::create_symlink(kPanex, dir() / "bin" / "panex");
  for (std::string kind : {"claude", "codex", "opencode", "vibe", "grok"})
    fs::create_symlink(kFixture, dir() / "bin" / program_of(kind));
  start_server();
}

Panes::~Panes() { stop_server(); }

fs::path Panes::socket_path() const { return dir() / "config" / "panex" / "panex.sock"; }

void Panes::start_server() {
  auto child = process::spawn({.program = kPanex, .args = {"server"}, .env = {{"SHELL", "/bin/sh"}}}, {});
  if (!child) throw std::runtime_error("can't start panex: " + child.error());
  server_ = child->pid;
  panex::socket::Client client(socket_path(), 1s);
  // A spawned server isn't listening yet, so it is asked until it answers once.
  if (!eventually([&] { return client.list_panes().has_value(); })) throw std::runtime_error("panex didn't come up");
}

void Panes::stop_server() {
  // Makes a second stop harmless, as when `Running` has stopped the server before `Panes` goes. It
  // also keeps -1 away from `kill`, which would signal every process it may.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  // Collects the child, so the old server is gone before `start_server` can run another in the
  // same home.
  waitpid(server_, nullptr, 0);
  server_ = -1;
}

std::string Panes::workspace() {
  return result("workspace.create", {{"cwd", (dir() / "work").string()}})["root_pane"]["pane_id"];
}

void Panes::start(const std::string& name, const std::string& kind, const std::string& pane,
                  const std::optional<std::string>& script, const std::vector<std::string>& agent_words) {
  std::vector<std::string> words = {"agent", "start",     name,    "--kind", kind,       "--pane",
                                    pane,    "--timeout", "10000", "--",     "--record", (dir() / "record").string()};
  if (script) {
    // The counter goes up first, giving script-1.json, script-2.json and so on, so a later agent
    // never overwrites an earlier one's script.
    auto file = dir() / ("script-" + std::to_string(++scripts_) + ".json");
    panex_test::write_file(file, *script);
    words.insert(words.end(), {"--script", file.string()});
  }
  // These come after the "--" above, so panex passes them on to the fixture agent, as it does
  // `--record` and `--script`.
  words.insert(words.end(), agent_words.begin(), agent_words.end());
  run_panex(std::move(words));
}

void Panes::prompt(const std::string& name, const std::string& text) {
  // The "--" keeps a text that starts with a dash from being read as an option.
  run_panex({"agent", "prompt", name, "--", text});
}

void Panes::keys(const std::string& name, const std::vector<std::string>& keys) {
  std::vector<std::string> words = {"agent", "send-keys", name};
  words.insert(words.end(), keys.begin(), keys.end());
  run_panex(std::move(words));
}

nlohmann::json Panes::result(const std::string& method, const nlohmann::json& params) {
  auto reply = panex::socket::Client(socket_path()).call("test", method, params);
  if (!reply) throw std::runtime_error(method + " failed: " + reply.error().text());
  return *reply;
}

std::string Panes::record() const { return panex_test::read_file(dir() / "record"); }

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

void Napping::sleep(clocks::Duration) { std::this_thread::sleep_for(5ms); }

// Members are set up in the order the class declares them, and `thread_` is last there: its loop
// uses the watcher, `stop_`, the mutex and the lines from its first round, so keep it last.
Running::Running(Panes& panes, std::chrono::milliseconds quiet, clocks::Clock& clock)
    : panes_(panes),
      inbox_(locks::shared<inbox::Inbox>("inbox lock")),
      watcher_(panex::Flocket{}, inbox_,
               {.clock = &clock,
                .quiet = quiet,
                .log =
                    [this](std::string_view line) {
                      // Called from the watcher's thread while the test may be reading `lines()`.
                      std::lock_guard hold(mutex_);
                      lines_.emplace_back(line);
                    }}),
      thread_([this] {
        while (!stop_) watcher_.round();
      }) {}

Running::~Running() {
  // The order matters: the flag first, so that no further rounds follow, then the server, whose
  // end finishes a round still waiting on it, and only then the join. Joining first could wait for
  // good. The `Panes` are left without a server until `start_server`.
  stop_ = true;
  panes_.stop_server();
  thread_.join();
}

std::optional<inbox::Entry> Running::entry(const std::string& target) {
  auto in = inbox_->lock();
  const auto* found = in->find(target);
  // Copied while the lock is held, since the watcher may change the inbox as soon as it is
  // released.
  return found ? std::optional(*found) : std::nullopt;
}

size_t Running::count() { return inbox_->lock()->entries().size(); }

std::vector<std::string> Running::lines() {
  std::lock_guard hold(mutex_);
  return lines_;
}

}  // namespace watcher_test
