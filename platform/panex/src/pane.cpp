#include "pane.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "proc.h"

namespace panex {

Pane::Pane(int fd, pid_t pid, int rows, int cols) : screen(rows, cols), fd_(fd), pid_(pid) {}

Pane::~Pane() {
  if (fd_ >= 0) close(fd_);
}

std::expected<std::unique_ptr<Pane>, Error> Pane::start(const Spawn& spawn) {
  if (spawn.argv.empty()) return std::unexpected(Error{"invalid_params", "There is no program to run."});
  std::vector<char*> argv;
  for (const auto& word : spawn.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(spawn.rows);
  size.ws_col = static_cast<unsigned short>(spawn.cols);
  // Until it runs its program the child is a copy of the server, with the
  // server's signal handlers, which write to the server's own signal pipe:
  // a hang-up sent to a pane that has just opened would stop the server.
  // So signals wait until the child has put the defaults back.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  int fd = -1;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
  const int fork_error = errno;
  if (pid != 0) sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return std::unexpected(Error{"io", fmt::format("Can't open a terminal: {}", std::strerror(fork_error))});
  if (pid == 0) {
    // The server is single-threaded, so the child may still set up freely.
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto& [name, value] : spawn.env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(spawn.cwd.c_str()) != 0) {
      fmt::print(stderr, "panex: can't enter {}: {}\n", spawn.cwd, std::strerror(errno));
      _exit(127);
    }
    execvp(argv[0], argv.data());
    fmt::print(stderr, "panex: can't run {}: {}\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto pane = std::unique_ptr<Pane>(new Pane(fd, pid, spawn.rows, spawn.cols));
  pane->cwd = spawn.cwd;
  return pane;
}

bool Pane::pump(size_t budget) {
  char buffer[16 * 1024];
  while (budget > 0) {
    ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, budget));
    if (n > 0) {
      screen.feed(std::string_view(buffer, static_cast<size_t>(n)));
      budget -= static_cast<size_t>(n);
      unread = true;
      last_output = std::chrono::steady_clock::now();
      if (stirred) stirred();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;  // EIO: every program holding the terminal has let go
  }
  if (std::string replies = screen.take_replies(); !replies.empty()) type(replies);
  return true;
}

void Pane::type(std::string_view bytes) {
  if (stirred) stirred();
  pending_.append(std::exchange(later_, {}));
  pending_.append(bytes);
  flush();
}

void Pane::type_later(std::string_view bytes, std::chrono::steady_clock::time_point at) {
  if (!later_.empty()) type({});
  later_ = bytes;
  later_at_ = at;
}

void Pane::type_due(std::chrono::steady_clock::time_point now) {
  if (!later_.empty() && now >= later_at_) type({});
}

void Pane::flush() {
  while (!pending_.empty()) {
    ssize_t n = ::write(fd_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    pending_.clear();  // the program is gone; nothing will read it
    return;
  }
}

void Pane::resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd_, TIOCSWINSZ, &size);
  screen.resize(rows, cols);
}

pid_t Pane::foreground() const {
  pid_t pgrp = tcgetpgrp(fd_);
  return pgrp > 0 ? pgrp : 0;
}

void Pane::end(bool hard) {
  int sig = hard ? SIGKILL : SIGHUP;
  if (pid_t fg = foreground(); fg > 0) kill(-fg, sig);
  for (pid_t member : proc::session(pid_)) kill(member, sig);
  kill(pid_, sig);
  if (!hard) kill(pid_, SIGCONT);
}

}  // namespace panex
