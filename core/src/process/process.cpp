/*
 * Starts programs with posix_spawn and, in run, gathers their output until they end. spawn looks
 * the program up with locate, records how each standard stream is wired with prepare, and starts
 * the child in a process group of its own under a shared hold of spawn_lock. run builds on spawn:
 * one poll loop watches both pipes and the child, and ends once the child is reaped and its pipes
 * are closed or the linger time is over. SpawnLock lets a waiting exclusive holder go before
 * shared ones that come later.
 */
#include "process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace process {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After the child itself has ended, a grandchild may keep our pipes open;
// we read what it still writes for this long, then stop waiting for it.
constexpr int kAfterExitMs = 100;

// The longest pause between tries of a spawn the system refused with EAGAIN.
constexpr auto kSpawnPatience = 640ms;

const env::Env& origin(const Command& c) { return c.from != nullptr ? *c.from : env::process(); }

// Inherited names that `unset` or `env` mentions are skipped first and the pairs of `env` are
// added last, so a name in both ends up set. PATH=/a with env {PATH, /b} leaves the single entry
// PATH=/b.
std::vector<std::string> environment(const Command& c) {
  std::vector<std::string> out;
  for (const auto& [name, value] : origin(c).all()) {
    bool replaced = false;
    for (const auto& u : c.unset) replaced |= name == u;
    for (const auto& [k, v] : c.env) replaced |= name == k;
    if (!replaced) out.push_back(name + "=" + value);
  }
  for (const auto& [k, v] : c.env) out.push_back(k + "=" + v);
  return out;
}

// The null-terminated array posix_spawn takes. It points into words, which must stay alive and
// unchanged until the spawn is done.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (auto& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Opens the child's side of one stream and records where it goes.
bool prepare(Stream how, int target, int flags, posix_spawn_file_actions_t& actions, Fd& ours, Fd& theirs) {
  switch (how) {
    case Stream::inherit:
      return true;
    case Stream::null:
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
      return true;
    case Stream::pipe: {
      int ends[2];
      // Close-on-exec keeps both ends out of children started elsewhere; the dup2 copy on the
      // target doesn't carry the flag, so it survives the exec.
      if (pipe2(ends, O_CLOEXEC) != 0) return false;
      bool reading = target == 0;  // the child reads its standard input
      ours = Fd(reading ? ends[1] : ends[0]);
      theirs = Fd(reading ? ends[0] : ends[1]);
      posix_spawn_file_actions_adddup2(&actions, theirs.get(), target);
      return true;
    }
  }
  return false;
}

// One read of what is there (more would block); false at the end.
bool drain(int fd, std::string& into) {
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void record_status(int status, Output& o) {
  if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
}

}  // namespace

std::optional<std::string> locate(const std::string& program, const env::Env& env) {
  if (program.find('/') != std::string::npos) return program;
  if (program.empty()) return std::nullopt;
  auto folders = env.get("PATH") ? env.search_path() : std::vector<std::filesystem::path>{"/bin", "/usr/bin"};
  for (const auto& folder : folders) {
    auto candidate = (folder / program).string();
    struct stat about {};
    // Folders carry execute permission too, so access alone would accept one; stat follows links,
    // so a link to a program counts.
    if (stat(candidate.c_str(), &about) == 0 && S_ISREG(about.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

void SpawnLock::lock() {
  std::unique_lock hold(mutex_);
  // Counted before the wait: from here on new shared holders queue, and the ones already in drain
  // off until shared_ is 0.
  ++waiting_;
  changed_.wait(hold, [&] { return !exclusive_ && shared_ == 0; });
  --waiting_;
  exclusive_ = true;
}

void SpawnLock::unlock() {
  {
    std::lock_guard hold(mutex_);
    exclusive_ = false;
  }
  changed_.notify_all();
}

// A thread that holds the lock shared must not ask again: with an exclusive holder waiting in
// between, each would wait for the other.
void SpawnLock::lock_shared() {
  std::unique_lock hold(mutex_);
  changed_.wait(hold, [&] { return !exclusive_ && waiting_ == 0; });
  ++shared_;
}

bool SpawnLock::try_lock_shared() {
  std::lock_guard hold(mutex_);
  if (exclusive_ || waiting_ > 0) return false;
  ++shared_;
  return true;
}

void SpawnLock::unlock_shared() {
  bool last = false;
  {
    std::lock_guard hold(mutex_);
    last = --shared_ == 0;
  }
  if (last) changed_.notify_all();
}

SpawnLock& spawn_lock() {
  static SpawnLock* lock = new SpawnLock;
  return *lock;
}

std::expected<Child, std::string> spawn(const Command& c, Streams streams) {
  // Found on the PATH of the environment it starts from, not on ours.
  auto file = locate(c.program, origin(c));
  if (!file) return std::unexpected(std::string(std::strerror(ENOENT)));
  Child child;
  // These close when this function returns, after the child has its copies; were one kept open
  // here, reading our end would never reach the end.
  Fd in_theirs, out_theirs, err_theirs;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The recorded actions run in the child in this order: the copies onto 0, 1 and 2 come before
  // everything from 3 up is closed.
  bool ok = prepare(streams.in, 0, O_RDONLY, actions, child.in, in_theirs) &&
            prepare(streams.out, 1, O_WRONLY, actions, child.out, out_theirs) &&
            prepare(streams.err, 2, O_WRONLY, actions, child.err, err_theirs);
  if (!ok) {
    int saved = errno;
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(std::string(std::strerror(saved)));
  }
  // Nothing else of ours (sockets, files) leaks into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (c.cwd) posix_spawn_file_actions_addchdir_np(&actions, c.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Its own process group, so a time limit can end everything it started;
  // default signal handling and no blocked signals, whatever ours are.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_words{c.program};
  argv_words.insert(argv_words.end(), c.args.begin(), c.args.end());
  auto argv = pointers(argv_words);
  auto env_words = environment(c);
  auto envp = pointers(env_words);

  pid_t pid = 0;
  int rc = EAGAIN;
  // EAGAIN is the system out of processes or threads for a moment (a busy
  // machine at its limit): worth a few more tries, about a second in all.
  for (auto pause = 5ms; rc == EAGAIN; pause *= 2) {
    {
      // Held for the call alone, so an exclusive holder can get in during a pause.
      std::shared_lock hold(spawn_lock());
      rc = posix_spawn(&pid, file->c_str(), &actions, &attr, argv.data(), envp.data());
    }
    // Pauses run 5, 10, 20 up to 640 ms, 1275 ms in all; the ninth try finds pause at 1280 and
    // gives up.
    if (rc != EAGAIN || pause > kSpawnPatience) break;
    std::this_thread::sleep_for(pause);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  child.pid = pid;
  return child;
}

std::expected<Output, std::string> run(const Command& command) {
  auto child = spawn(command, {.in = Stream::null, .out = Stream::pipe, .err = Stream::pipe});
  if (!child) return std::unexpected(child.error());
  Output result;
  // Readable once the child ends, so poll can sleep without a limit; when it can't be opened, the
  // loop looks every 20 ms instead.
  Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child->pid, 0)));
  auto deadline = command.timeout ? std::optional(Clock::now() + *command.timeout) : std::nullopt;
  bool out_open = true, err_open = true, reaped = false;
  std::optional<Clock::time_point> linger;

  while (out_open || err_open || !reaped) {
    if (!reaped) {
      int status = 0;
      pid_t r = waitpid(child->pid, &status, WNOHANG);
      // ECHILD means the status was already collected elsewhere: the child counts as ended, with
      // no code and no signal.
      if (r == child->pid || (r < 0 && errno == ECHILD)) {
        reaped = true;
        if (r == child->pid) record_status(status, result);
        linger = Clock::now() + std::chrono::milliseconds(kAfterExitMs);
      }
    }
    auto now = Clock::now();
    if (deadline && now >= *deadline && !result.timed_out) {
      result.timed_out = true;
      // The negative pid names the group, which spawn numbered after the child. The loop then goes
      // on to read what is left and reap it; without the reset the passed deadline would make poll
      // return at once each time.
      kill(-child->pid, SIGKILL);
      deadline.reset();
    }
    if (reaped && (!(out_open || err_open) || (linger && now >= *linger))) break;

    pollfd fds[3];
    nfds_t n = 0;
    if (out_open) fds[n++] = {child->out.get(), POLLIN, 0};
    if (err_open) fds[n++] = {child->err.get(), POLLIN, 0};
    bool watch_pid = !reaped && pidfd.get() >= 0;
    if (watch_pid) fds[n++] = {pidfd.get(), POLLIN, 0};
    int wait_ms = watch_pid ? -1 : 20;
    auto limit = reaped ? linger : deadline;
    if (limit) {
      // Rounded up: 0.4 ms left becomes 1, where rounding down to 0 would spin until the limit.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - now).count();
      wait_ms = wait_ms < 0 ? static_cast<int>(left) : std::min(wait_ms, static_cast<int>(left));
    }
    if (poll(fds, n, std::max(wait_ms, 0)) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (out_open && fds[i].fd == child->out.get())
        out_open = drain(fds[i].fd, result.out);
      else if (err_open && fds[i].fd == child->err.get())
        err_open = drain(fds[i].fd, result.err);
    }
  }
  if (!reaped) {
    int status = 0;
    if (waitpid(child->pid, &status, 0) == child->pid) record_status(status, result);
  }
  return result;
}

}  // namespace process
