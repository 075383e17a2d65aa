/*
 * Starts a program with posix_spawnp, cut off from the caller's descriptors, signal settings and
 * process group, and hands back its pid in a `Child`. The caller then polls, kills or collects it
 * through that object. An exit can be collected once: after that the pid no longer stands for this
 * child, so the other methods must not be used on it.
 */
#include "panex/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace panex {
namespace {

// Inherited entries named in `unset` or `env` are dropped before the new ones are added, so no
// name that was set appears twice: HOME=/a with env HOME=/b leaves just HOME=/b.
std::vector<std::string> environment(const process::Command& c) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& u : c.unset) replaced |= name == u;
    for (const auto& kv : c.env) replaced |= name == kv.first;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [k, v] : c.env) out.push_back(k + "=" + v);
  return out;
}

// The pointers reach into `words`, which must stay alive and unchanged while they're used. The
// null at the end marks where the list stops.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (auto& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal: {} ({})", WTERMSIG(status), sigabbrev_np(WTERMSIG(status)));
  return fmt::format("wait status: {}", status);
}

}  // namespace

// Empty while it still runs, and also when waitpid fails, such as after the exit was already
// collected.
std::optional<std::string> Child::try_wait() {
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) return describe(status);
  return std::nullopt;
}

// The negative pid addresses the whole group, which `spawn` made the child lead, so descendants
// still in that group die too. Only the child itself is collected.
void Child::kill_and_wait() {
  ::kill(-pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

// The thread captures the pid by value, so it doesn't depend on this object living on.
void Child::reap_in_background() {
  std::thread([pid = pid_] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::expected<Child, Error> spawn(const process::Command& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the order added: the three streams are opened, then everything from 3 up is
  // closed.
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals would otherwise pass to the child through exec. Group 0 means a
  // new group numbered like its pid; the flags make the three settings count.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_words{command.program};
  argv_words.insert(argv_words.end(), command.args.begin(), command.args.end());
  auto argv = pointers(argv_words);
  auto env_words = environment(command);
  auto envp = pointers(env_words);

  pid_t pid = 0;
  int rc;
  {
    // Shared, so spawns may overlap each other but not a holder of the exclusive lock.
    std::shared_lock<std::shared_mutex> hold(process::spawn_lock());
    // Returns the error number itself, so `rc` is used and not errno.
    rc = posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(Error::io_errno(rc));
  return Child(pid);
}

}  // namespace panex
