// A panex server of its own for one test: a private temporary folder with
// its own HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR, a bin/ folder put first
// on PATH (for agents run under their own names), and helpers to run the
// command line and to talk to the socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace panex::testing {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

class Harness {
 public:
  Harness();
  ~Harness();

  const std::string& dir() const { return dir_; }
  std::string socket_path() const;
  std::map<std::string, std::string>& env() { return env_; }

  // Starts `panex [--session S] server` and waits until it answers.
  void start_server(const std::optional<std::string>& session = std::nullopt);
  pid_t server_pid() const { return server_; }
  // Waits for the server process to end; its exit status.
  int wait_server();

  // Runs the panex program with these words and the harness's environment.
  Ran panex(const std::vector<std::string>& words, const std::optional<std::string>& session = std::nullopt) const;
  // One request on the socket; the reply envelope.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) const;
  nlohmann::json result(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) const;

  // A link named `name` in bin/ to the fixture agent.
  void agent_named(const std::string& name) const;
  // A new workspace in the harness folder; its root pane's id.
  std::string workspace();
  void write_file(const std::string& name, const std::string& text) const;
  std::string read_file(const std::string& name) const;

 private:
  std::string dir_;
  std::map<std::string, std::string> env_;
  std::optional<std::string> session_;
  pid_t server_ = -1;
};

// Calls `done` every few milliseconds until it holds or `within` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(10));

// A connection that stays open: for event streams and misbehaving clients.
class Connection {
 public:
  explicit Connection(const std::string& socket_path);
  ~Connection();
  void send(const std::string& bytes);
  // The next line, or none when nothing complete came within `within`.
  std::optional<nlohmann::json> next(std::chrono::milliseconds within = std::chrono::seconds(10));

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace panex::testing
