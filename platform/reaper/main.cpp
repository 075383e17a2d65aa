// test-reaper: runs one test program and, once it has ended, ends every
// process it left behind, so that no test outlives its run. A service the
// test killed leaves its pane server running, with the agents under it;
// those orphans come to us, the subreaper of everything below, and not to
// the system's first process. While the test runs, the orphans that end
// are collected at once, so the test itself sees no zombies. Given
// --no-leftovers, a program that left one running fails (the benchmarks'
// runs, which must end what they start).
//   test-reaper [--no-leftovers] <program> [arguments...]
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

pid_t test_pid = 0;

// A stop asked of us is passed to the test, which then ends as it would alone.
void pass_on(int sig) {
  if (test_pid > 0) kill(test_pid, sig);
}

struct Child {
  pid_t pid = 0;
  bool running = false;  // an ended one waits only to be collected
};

// The state and parent's id from /proc/<pid>/stat, whose second field (the
// name) may hold spaces and parentheses: the fields after the last ')' are
// "state ppid ...".
bool read_stat(const char* pid, char& state, int& ppid) {
  std::string path = std::string("/proc/") + pid + "/stat";
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return false;
  char line[1024];
  std::size_t n = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[n] = '\0';
  const char* close = std::strrchr(line, ')');
  return close != nullptr && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2;
}

std::vector<Child> our_children() {
  std::vector<Child> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char state = 0;
    int ppid = 0;
    if (read_stat(entry->d_name, state, ppid) && ppid == self)
      found.push_back({static_cast<pid_t>(std::atoi(entry->d_name)), state != 'Z' && state != 'X'});
  }
  closedir(proc);
  return found;
}

// Kills what is left, layer by layer: a killed process's own children
// come to us before it can be collected, so the next pass finds them.
// Returns how many of those it found were still running (one killed but not
// yet ended is found again, and counted once).
std::size_t end_leftovers() {
  std::set<pid_t> left;
  for (;;) {
    for (const Child& child : our_children()) {
      if (child.running) left.insert(child.pid);
      kill(child.pid, SIGKILL);
    }
    if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) return left.size();
  }
}

// What the program told to stop may still be on its way out as it ends (a
// server that closed its socket, a pane's process after its hang-up): each
// gets a few seconds to end by itself before it counts as left running.
void let_settle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    bool running = false;
    for (const Child& child : our_children()) running = running || child.running;
    if (!running || std::chrono::steady_clock::now() >= until) return;
    usleep(10 * 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool asked = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  const bool strict = argc > 1 && std::strcmp(argv[1], "--no-leftovers") == 0;
  if (strict) {
    --argc;
    ++argv;
  }
  if (argc < 2 || asked) {
    std::fprintf(asked ? stdout : stderr,
                 "Usage: test-reaper [--no-leftovers] <program> [arguments...]\n"
                 "Runs the program, then ends every process it left behind;\n"
                 "with --no-leftovers, fails when there was one.\n");
    return asked ? 0 : 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) std::perror("test-reaper: can't adopt orphans");
  struct sigaction passing {};
  passing.sa_handler = pass_on;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &passing, nullptr);

  test_pid = fork();
  if (test_pid < 0) {
    std::perror("test-reaper: fork");
    return 2;
  }
  if (test_pid == 0) {
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "test-reaper: can't run %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  for (;;) {
    int got = 0;
    pid_t ended = waitpid(-1, &got, 0);
    if (ended == test_pid) {
      status = got;
      break;
    }
    if (ended < 0 && errno != EINTR) return 2;
  }
  if (strict) let_settle();
  const std::size_t left = end_leftovers();
  if (strict && left > 0) {
    std::fprintf(stderr, "test-reaper: %s left %zu process%s running\n", argv[1], left, left == 1 ? "" : "es");
    return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Ended by a signal: end the same way, so the test runner reports it as before.
  signal(WTERMSIG(status), SIG_DFL);
  raise(WTERMSIG(status));
  return 128 + WTERMSIG(status);
}
