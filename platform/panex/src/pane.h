// One pane: a program on a pseudo-terminal (forkpty), its screen, and the
// bytes waiting to be typed into it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents.h"
#include "error.h"
#include "screen.h"

namespace panex {

struct Spawn {
  std::string cwd;
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the server's own
  int rows = 40;
  int cols = 120;
};

class Pane {
 public:
  static std::expected<std::unique_ptr<Pane>, Error> start(const Spawn& spawn);
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }

  // Reads what the program wrote, at most `budget` bytes, and marks it
  // unread, whoever asked: output taken in by a client's read is read for
  // the agent's state like any other. False once the terminal is closed on
  // the program's side.
  bool pump(size_t budget = 64 * 1024);
  // Queues bytes for the program and writes what the terminal takes now;
  // bytes typed for later go first, so the order is kept.
  void type(std::string_view bytes);
  // Holds bytes back until `at` (typed by `type_due`): an agent that reads a
  // paste and its Enter in one read takes the Enter as part of the text.
  void type_later(std::string_view bytes, std::chrono::steady_clock::time_point at);
  // Types the held bytes once their time has come.
  void type_due(std::chrono::steady_clock::time_point now);
  bool wants_write() const { return !pending_.empty(); }
  void flush();
  void resize(int rows, int cols);
  // The terminal's foreground process group, 0 when it can't be told.
  pid_t foreground() const;
  // Hangs up on every process of the pane; `hard` kills them outright.
  void end(bool hard);

  Screen screen;
  agents::Track track;
  std::string id;
  std::string workspace_id;
  std::string cwd;                       // where the pane started
  std::optional<std::string> agent_cwd;  // the foreground program's, as last looked at
  // The pane's own program's folder as last looked at: it moves only on a
  // `cd` typed or run there, which stirs the pane.
  std::optional<std::string> own_cwd;
  // Output that the agent's state has not been read from yet, and when the
  // last of it came: the screen is read once the program stops drawing.
  bool unread = false;
  std::chrono::steady_clock::time_point last_output;
  uint64_t screen_seq = 0;
  // Called whenever the program draws or is typed into: the only moments
  // its foreground program may change, so the server looks only then.
  std::function<void()> stirred;

 private:
  Pane(int fd, pid_t pid, int rows, int cols);
  int fd_;
  pid_t pid_;
  std::string pending_;
  std::string later_;
  std::chrono::steady_clock::time_point later_at_;
};

}  // namespace panex
