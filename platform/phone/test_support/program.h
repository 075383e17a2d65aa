// Programs run for real by the phone's tests: a pipe on each side, a HOME
// and XDG folders of their own, read line by line, ended with their group.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_paths.h"

namespace PhoneTest {

using namespace std::chrono_literals;

inline const std::string kPhone = std::string(test_paths::build_dir()) + "/platform/phone/vorn-phone";

// The environment of a program run in `folder`: a HOME and XDG folders of its own.
inline std::map<std::string, std::string> homeIn(const std::string& folder) {
  return {{"HOME", folder},
          {"XDG_DATA_HOME", folder + "/data"},
          {"XDG_CONFIG_HOME", folder + "/config"},
          {"XDG_CACHE_HOME", folder + "/cache"},
          {"PATH", "/usr/bin:/bin"},
          {"LANG", "C.UTF-8"}};
}

// A program in a process group of its own with a pipe on each side
// (standard error joins standard output); ended with its group when done.
// Spawned, not forked: a forked child of this many-threaded test that
// allocates before exec can block for good on a lock another thread held.
class Program {
 public:
  Program(const std::string& path, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
    int in[2], out[2];
    // Close-on-exec, so another program spawned meanwhile holds no end of them.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> pairs;
    for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& pair : pairs) envp.push_back(pair.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t group;
    posix_spawnattr_init(&group);
    posix_spawnattr_setflags(&group, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&group, 0);
    int spawned = posix_spawn(&pid_, path.c_str(), &actions, &group, argv.data(), envp.data());
    posix_spawnattr_destroy(&group);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << path;
    // As a child whose exec failed: ended with 127, nothing to wait for or signal.
    if (spawned != 0) exitStatus_ = 127;
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Program() {
    close(in_);
    int status = 0;
    // Closed input ends our own programs; anything still running is ended with its group.
    for (int tries = 0; !exitStatus_ && tries < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++tries) usleep(10'000);
    if (!exitStatus_ && waitpid(pid_, &status, WNOHANG) == 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    close(out_);
  }

  // The exit status of a program that ends by itself, its output read to the
  // end first; none when it runs on.
  std::optional<int> exited() {
    until([](const std::string&) { return false; });
    int status = 0;
    for (int tries = 0; !exitStatus_ && tries < 500; ++tries) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      usleep(10'000);
    }
    return exitStatus_;
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void endGroup() {
    if (!exitStatus_) kill(-pid_, SIGTERM);
  }
  void say(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Lines until one that holds `part`, which it gives; none within `limit`.
  std::optional<std::string> until(const std::string& part, std::chrono::milliseconds limit = 90s) {
    return until([&](const std::string& line) { return line.find(part) != std::string::npos; }, limit);
  }
  std::optional<std::string> until(const std::function<bool(const std::string&)>& fits,
                                   std::chrono::milliseconds limit = 90s) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto at = buffer_.find('\n'); at != std::string::npos; at = buffer_.find('\n')) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        seen.push_back(line);
        if (fits(line)) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      auto got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Every line read so far, one a line.
  std::string shown() const {
    std::string text;
    for (const auto& line : seen) text += line + "\n";
    return text;
  }

  std::vector<std::string> seen;

 private:
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace PhoneTest
