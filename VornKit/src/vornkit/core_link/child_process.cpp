/*
 * Starts programs with posix_spawn and follows each one on a detached thread, which waits for its
 * end, reaps it, records the result and then calls the launch's callback. A mutex in the child
 * object covers both the reaping and the sending of signals, so the two can't overlap. Beside that
 * stand a walk over PATH for an executable and a pipe write that reports a vanished reader by its
 * result instead of by a signal.
 */
#include "vornkit/core_link/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace VornKit {
namespace {

class SpawnedChild final : public Child {
 public:
  explicit SpawnedChild(pid_t pid) : pid_(pid) {}

  // Turns false only once the waiting thread has reaped the child, so one that has just died can
  // still count as running for a moment.
  bool isRunning() override {
    std::lock_guard lock(mutex_);
    return !ended_;
  }
  void terminate() override { signal(SIGTERM); }
  void kill() override { signal(SIGKILL); }
  void waitUntilExit() override {
    std::unique_lock lock(mutex_);
    ended_changed_.wait(lock, [&] { return ended_; });
  }
  std::optional<int> exitCode() override {
    std::lock_guard lock(mutex_);
    return exitCode_;
  }

  // Waits for the end without reaping first, so that a signal sent under the
  // lock can never reach another process that got the same id.
  void waitForEnd() {
    // WNOWAIT leaves the dead child unreaped, which keeps its process id taken until waitpid
    // below. This long wait runs without the lock; with it held, isRunning() and the signals would
    // block for the child's whole life.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(mutex_);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
      ended_ = true;
    }
    ended_changed_.notify_all();
  }

 private:
  void signal(int number) {
    std::lock_guard lock(mutex_);
    // The leading :: picks the system call; a bare kill would name the method above.
    if (!ended_) ::kill(pid_, number);
  }

  const pid_t pid_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::optional<int> exitCode_;
};

class SpawnLauncher final : public Launcher {
 public:
  std::expected<std::shared_ptr<Child>, std::string> launch(const Launch& launch, Exited exited) override {
    std::vector<std::string> words{launch.program};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> lines;
    for (const auto& [name, value] : launch.environment) lines.push_back(name + "=" + value);
    // Both arrays point into the strings of words and lines, so those vectors must stay unchanged
    // and alive until posix_spawn returns.
    auto argv = pointers(words);
    auto envp = pointers(lines);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made for the child don't inherit close-on-exec, so descriptors opened with
    // O_CLOEXEC still arrive as its streams 0 to 2 while their originals close.
    standardStream(actions, launch.input, 0, O_RDONLY);
    standardStream(actions, launch.output, 1, O_WRONLY);
    standardStream(actions, launch.output, 2, O_WRONLY);
    // The child starts with no signals blocked and SIGPIPE at its default,
    // whatever the app's threads do with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    // The mask and the default set take effect only through these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno isn't consulted.
    if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));

    auto child = std::make_shared<SpawnedChild>(pid);
    // The thread holds its own reference, so the child object lasts until its end is recorded even
    // if the caller drops it. The callback comes after waitForEnd() and so finds isRunning()
    // false; for a short-lived program it can run before launch() has returned.
    std::thread([child, exited = std::move(exited)] {
      child->waitForEnd();
      if (exited) exited(child);
    }).detach();
    return child;
  }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (auto& word : words) out.push_back(word.data());
    out.push_back(nullptr);
    return out;
  }

  static void standardStream(posix_spawn_file_actions_t& actions, int fd, int stream, int mode) {
    if (fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, fd, stream);
    else
      posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", mode, 0);
  }
};

}  // namespace

std::shared_ptr<Launcher> spawnLauncher() { return std::make_shared<SpawnLauncher>(); }

std::optional<std::string> onPath(const VornShared::Environment& environment, std::string_view name) {
  auto path = environment.find("PATH");
  if (path == environment.end()) return std::nullopt;
  std::string_view rest = path->second;
  while (true) {
    // Without a colon, substr takes the whole rest, so the last folder is tried before the search
    // gives up. Empty entries are skipped: "/usr/bin::/bin" tries two folders.
    auto colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (!folder.empty()) {
      std::string candidate = folder + "/" + std::string(name);
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

bool writeToPipe(int fd, std::string_view bytes) {
  // Hold SIGPIPE back on this thread, and take a pending one away again
  // before letting it through.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // SIGPIPE from a write goes to the writing thread, so other threads' masks can stay as they are.
  // The old mask is kept because the caller may have had the signal blocked already.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool written = true;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    // A write may take fewer bytes than offered; the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!written && errno == EPIPE) {
    timespec none{};
    // The zero timeout makes this a poll, so it returns at once when no signal is pending.
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

}  // namespace VornKit
