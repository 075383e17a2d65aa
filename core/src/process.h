// Running other programs: always an argument list, never a shell. The
// child gets an empty standard input, both its outputs are drained while
// we wait, and a time limit kills its whole process group.
//
//   process::Command git{.program = "git", .args = {"status", "--porcelain"}, .cwd = folder,
//                        .timeout = std::chrono::seconds(10)};
//   auto out = process::run(git);       // std::expected<Output, std::string>
//   if (out && out->success()) use(out->out);
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace process {

// Held exclusively while a listening socket is created and shared while a
// child is started, so no child inherits a half-made socket.
std::shared_mutex& spawn_lock();

struct Command {
  std::string program;  // looked up on PATH when it has no slash
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
  std::vector<std::string> unset;                        // removed from ours
  std::optional<std::chrono::milliseconds> timeout;
};

struct Output {
  std::optional<int> code;  // exit status; none when a signal ended it
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
  bool success() const { return code == 0; }
};

// Runs the command to its end. Fails with the system's error text when it
// can't be started ("No such file or directory").
std::expected<Output, std::string> run(const Command& command);

}  // namespace process
