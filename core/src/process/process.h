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
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/env/env.h"
#include "base/files/files.h"

namespace process {

// A shared lock whose exclusive holder is never starved: once one waits,
// fresh shared holders wait behind it, however many threads keep starting
// children.
class SpawnLock {
 public:
  void lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int shared_ = 0;
  int waiting_ = 0;  // exclusive holders waiting
  bool exclusive_ = false;
};

// Held exclusively while a listening socket is created and shared while a
// child is started, so no child inherits a half-made socket.
SpawnLock& spawn_lock();

struct Command {
  std::string program;  // looked up on the PATH of `from` when it has no slash
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  const env::Env* from = nullptr;                        // the environment it starts from; ours when none
  std::vector<std::pair<std::string, std::string>> env;  // set on top of that
  std::vector<std::string> unset;                        // removed from that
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

// The file a child started from `env` runs for `program`: the program
// itself when it holds a slash, else the first executable of that name on
// env's PATH (/bin:/usr/bin when PATH is unset, as posix_spawnp does).
std::optional<std::string> locate(const std::string& program, const env::Env& env);

// Runs the command to its end. Fails with the system's error text when it
// can't be started ("No such file or directory").
std::expected<Output, std::string> run(const Command& command);

// An owned file descriptor, closed when it goes.
using Fd = files::Fd;

// Where a started child's standard stream goes.
enum class Stream { null, inherit, pipe };

struct Streams {
  Stream in = Stream::null, out = Stream::null, err = Stream::null;
};

// A started child in its own process group; our ends of its pipes (those
// asked for as Stream::pipe). The caller waits for it (waitpid).
struct Child {
  int pid = 0;
  Fd in, out, err;
};

// Starts the command without waiting for it; the time limit doesn't apply.
std::expected<Child, std::string> spawn(const Command& command, Streams streams);

}  // namespace process
