// Test support for the real agents' programs run offline (the real-road
// tests): where scripts/realagent_setup.sh installed them, the launcher
// that starts one in a network namespace of its own with the model
// stand-in (platform/models) inside it, and Claude Code's first-run
// answers in a fresh home; and the reaper that ends whatever a test
// started.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/env/env.h"
#include "test_paths.h"

namespace realagent {

namespace fs = std::filesystem;

inline constexpr std::string_view kKey = "sk-ant-api03-fakefakefakefakefakefakefake";

inline fs::path agents_cache() {
  const auto xdg = env::process().value("XDG_CACHE_HOME");
  const auto home = env::process().get("HOME");
  return (xdg ? fs::path(*xdg) : fs::path(home.value_or("/root")) / ".cache") / "vorn/agents";
}

inline void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The environment Claude Code needs offline, NAME=value.
inline std::vector<std::string> claude_env() {
  return {"ANTHROPIC_API_KEY=" + std::string(kKey),
          "ANTHROPIC_BASE_URL=http://127.0.0.1:18555",
          "DISABLE_TELEMETRY=1",
          "DISABLE_ERROR_REPORTING=1",
          "DISABLE_AUTOUPDATER=1",
          "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"};
}

// Claude Code's first-run questions answered for a home, and the folder
// trusted when `trusted` is given; otherwise Claude Code asks as it starts.
inline void configure_claude_home(const fs::path& home, const std::optional<fs::path>& trusted) {
  nlohmann::json seen = {
      {"hasCompletedOnboarding", true},
      {"theme", "dark"},
      {"customApiKeyResponses",
       {{"approved", {std::string(kKey.substr(kKey.size() - 20))}}, {"rejected", nlohmann::json::array()}}}};
  if (trusted) seen["projects"] = {{trusted->string(), {{"hasTrustDialogAccepted", true}}}};
  write(home / ".claude.json", seen.dump());
  write(home / ".claude/settings.json", R"({"skipWebFetchPreflight": true})");
}
inline void configure_claude(const fs::path& home, const fs::path& work) { configure_claude_home(home, work); }
inline void configure_claude_untrusted(const fs::path& home, const fs::path&) {
  configure_claude_home(home, std::nullopt);
}

// `<bin>/<kind>`: starts `program` offline, with the environment `env`:
// a namespace with only loopback, the model stand-in inside it, then the
// program itself.
inline void offline_launcher(const fs::path& bin, const std::string& kind, const fs::path& program,
                             const std::vector<std::string>& env) {
  std::string launch =
      "#!/bin/sh\nexport TERM=xterm-256color LANG=C.UTF-8 NO_PROXY=127.0.0.1,localhost "
      "HTTP_PROXY=http://127.0.0.1:18555 "
      "HTTPS_PROXY=http://127.0.0.1:18555\n";
  for (const std::string& line : env) launch += "export " + line + "\n";
  launch += "exec unshare -n -- /bin/sh " + test_paths::source_dir() + "/platform/models/offline.sh " +
            program.string() + " \"$@\"\n";
  write(bin / kind, launch);
  fs::permissions(bin / kind, fs::perms::owner_all);
}

// The parent named in /proc/<pid>/stat, or 0 when the process has gone
// (any error reading it means it went while we looked).
inline pid_t parent_of(const char* pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char stat[512];
  const ssize_t got = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (got <= 0) return 0;
  stat[got] = '\0';
  // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
  const char* close = std::strrchr(stat, ')');
  char state = 0;
  pid_t parent = 0;
  if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// Every process under `root` (not `root` itself), as /proc shows them now.
// Processes come and go while it reads: one that has gone is left out.
inline std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;  // parent to child
  DIR* proc = ::opendir("/proc");
  if (!proc) return {};
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (const pid_t parent = parent_of(entry->d_name); parent > 0)
      children.emplace(parent, static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
  }
  ::closedir(proc);
  std::vector<pid_t> found;
  std::vector<pid_t> next{root};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

// Ends every process under this one: each is asked first, so the pane
// servers end their panes, then killed after a short grace; returns once
// none is left, deaf ones included.
inline void end_descendants() {
  using namespace std::chrono_literals;
  const auto hard_at = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const std::vector<pid_t> left = descendants(getpid());
    if (left.empty()) break;
    const int sig = std::chrono::steady_clock::now() < hard_at ? SIGTERM : SIGKILL;
    for (pid_t pid : left) kill(pid, sig);
    std::this_thread::sleep_for(sig == SIGTERM ? 20ms : 2ms);
  }
}

// Ends, when it goes, every process the test started and whatever those
// started in turn: the pane servers (ours and the service's own, which
// outlives a killed service), the agents and their model stand-ins. While
// it lives this process adopts their orphans, so none escapes the count.
// Declare it before everything that starts a process, so it goes last.
class Reaper {
 public:
  Reaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  Reaper(const Reaper&) = delete;
  ~Reaper() {
    end_descendants();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

}  // namespace realagent
