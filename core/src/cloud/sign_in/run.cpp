// Running an agent's own program for a short answer, its input on a pipe.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cloud/sign_in/sign_in.h"
#include "process/process.h"

namespace cloud::sign_in {

namespace {

constexpr auto kEvery = std::chrono::milliseconds(30);
// The most output kept: status lines are short.
constexpr size_t kMostOutput = size_t{1} << 20;

// Reads what is there; false once the pipe is closed.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  if (into.size() < kMostOutput) into.append(buffer, std::min<size_t>(size_t(n), kMostOutput - into.size()));
  return true;
}

}  // namespace

std::optional<Ran> run_briefly(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& home, const std::optional<std::string>& input,
                               const env::Env& env) {
  process::Command command{.program = program.string(), .args = args, .cwd = home.string(), .from = &env};
  command.env = {{"HOME", home.string()}};
  command.unset = {"VORN_MACHINE_TOKEN"};
  auto child = process::spawn(command, {.in = input ? process::Stream::pipe : process::Stream::null,
                                        .out = process::Stream::pipe,
                                        .err = process::Stream::null});
  if (!child) return std::nullopt;
  if (input) {
    // A key and its newline fit in the pipe's buffer: this never blocks.
    std::string line = *input + "\n";
    for (size_t at = 0; at < line.size();) {
      ssize_t n = write(child->in.get(), line.data() + at, line.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += size_t(n);
    }
    std::fill(line.begin(), line.end(), '\0');
    child->in.reset();
  }
  Ran ran;
  bool open = true;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + run_limit;
  while (true) {
    pid_t reaped = waitpid(child->pid, &status, WNOHANG);
    if (reaped == child->pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-child->pid, SIGKILL);
      waitpid(child->pid, &status, 0);
      return std::nullopt;
    }
    if (open) {
      pollfd fd{child->out.get(), POLLIN, 0};
      if (poll(&fd, 1, int(kEvery.count())) > 0) open = drain(fd.fd, ran.out);
    } else {
      usleep(std::chrono::microseconds(kEvery).count());
    }
  }
  while (open && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{child->out.get(), POLLIN, 0};
    // What it wrote before it ended is there at once; a grandchild holding
    // the pipe open is not waited for.
    if (poll(&fd, 1, 0) <= 0) break;
    open = drain(fd.fd, ran.out);
  }
  ran.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ran;
}

}  // namespace cloud::sign_in
