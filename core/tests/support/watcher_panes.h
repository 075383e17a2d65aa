// The real pane-server stand-in for the watcher's tests and benchmark: a
// private home (HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR) whose bin/ holds
// `panex` and the fixture agent under each kind's name, a running server,
// and helpers to start and drive agents through its socket.
//
//   watcher_test::Panes panes;                 // server up
//   auto pane = panes.workspace();
//   panes.start("ann", "claude", pane);        // idle, then asks after a prompt
//   panes.prompt("ann", "clean up");
//   watcher_test::Running watching(panes, 50ms);   // a watcher on its thread
//   watcher_test::eventually([&] { return watching.entry("ann").has_value(); });
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "support/panex_fake.h"
#include "watcher/watcher.h"

namespace watcher_test {

class Panes {
 public:
  Panes();  // starts the server
  ~Panes();
  Panes(const Panes&) = delete;

  const std::filesystem::path& dir() const { return home_.dir(); }
  std::filesystem::path socket_path() const;

  void start_server();
  void stop_server();

  // A new workspace; its root pane's id.
  std::string workspace();
  // Starts a fixture agent of `kind` named `name` in the pane and waits
  // until it is up; `script` is a fixture script's JSON, none for the
  // built-in one; `agent_words` go to the fixture agent.
  void start(const std::string& name, const std::string& kind, const std::string& pane,
             const std::optional<std::string>& script = std::nullopt, const std::vector<std::string>& agent_words = {});
  void prompt(const std::string& name, const std::string& text);
  void keys(const std::string& name, const std::vector<std::string>& keys);

  // One socket request; the reply's result (a failed request fails the test).
  nlohmann::json result(const std::string& method, const nlohmann::json& params = nlohmann::json::object());

  // What the agents recorded (keys, text, choices), one line each.
  std::string record() const;

 private:
  panex_test::TempHome home_{std::filesystem::path()};
  pid_t server_ = -1;
  int scripts_ = 0;
};

// Calls `done` every few milliseconds until it holds or `within` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(20));

// Real time, but every sleep lasts a few milliseconds: retries stay cheap
// and quick while a server is down.
class Napping : public clocks::Clock {
 public:
  clocks::Steady now() override { return std::chrono::steady_clock::now(); }
  clocks::Wall wall() override { return std::chrono::system_clock::now(); }
  void sleep(clocks::Duration) override;
};

// A watcher of the person's pane server running its rounds on a thread of
// its own until this goes, which stops the pane server to end the last
// round. Its log lines are kept.
class Running {
 public:
  Running(Panes& panes, std::chrono::milliseconds quiet, clocks::Clock& clock = clocks::real());
  ~Running();

  const locks::Shared<inbox::Inbox>& inbox() const { return inbox_; }
  std::optional<inbox::Entry> entry(const std::string& target);
  size_t count();
  std::vector<std::string> lines();

 private:
  Panes& panes_;
  locks::Shared<inbox::Inbox> inbox_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::atomic<bool> stop_ = false;
  watcher::Watcher watcher_;
  std::thread thread_;
};

}  // namespace watcher_test
