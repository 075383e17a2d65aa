// Programs the app side starts: the launcher that starts one with its
// arguments, environment and standard streams, the child it gives back with
// how it ended, and the search of the PATH for a program. The supervisor
// reaches both only through these interfaces, so its tests can hand it
// children whose ending they control.
#pragma once

#include "vornshared/client/core_client.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

class Child {
 public:
  virtual ~Child() = default;
  virtual bool isRunning() = 0;
  // The polite request to end (SIGTERM).
  virtual void terminate() = 0;
  virtual void kill() = 0;
  virtual void waitUntilExit() = 0;
  // The status it exited with once it ended by itself; none while it runs
  // and when a signal ended it.
  virtual std::optional<int> exitCode() = 0;
};

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  VornShared::Environment environment;
  int input = -1;   // becomes the child's standard input; -1: the null device
  int output = -1;  // its standard output and error; -1: the null device
};

class Launcher {
 public:
  using Exited = std::function<void(const std::shared_ptr<Child>&)>;

  virtual ~Launcher() = default;
  // `exited` is called once, on a thread of the launcher, when the child has
  // ended. A failure is the system's description of why it didn't start.
  virtual std::expected<std::shared_ptr<Child>, std::string> launch(const Launch& launch, Exited exited) = 0;
};

// Starts programs with posix_spawn; one thread per child waits for its end.
std::shared_ptr<Launcher> spawnLauncher();

// The first executable `name` in the folders of the environment's PATH.
std::optional<std::string> onPath(const VornShared::Environment& environment, std::string_view name);

// Writes all of `bytes` to a pipe; false when the reader is gone or the
// write fails. A gone reader doesn't end the app with SIGPIPE.
bool writeToPipe(int fd, std::string_view bytes);

}  // namespace VornKit
