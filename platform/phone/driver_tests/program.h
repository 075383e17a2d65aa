// A program run for real with a pipe on each side, in a folder of its own
// (HOME, XDG_DATA_HOME and XDG_CONFIG_HOME under it), read line by line.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VornPhoneTest {

using namespace std::chrono_literals;

inline const std::string kPhone = std::string(VORN_BUILD_DIR) + "/platform/phone/vorn-phone";

// The program with a pipe on each side; ended when the test is done.
class Program {
 public:
  Program(const std::string& program, const std::string& folder, std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("HOME", folder.c_str(), 1);
      setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Program() {
    close(in_);
    int status = 0;
    // Closed input ends it; a stuck one is ended.
    for (int tries = 0; tries < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++tries) usleep(10'000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    close(out_);
  }

  void say(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Lines until one that starts with `start`, which it gives; none within 60 s.
  std::optional<std::string> until(const std::string& start) {
    return until([&](const std::string& line) { return line.starts_with(start); });
  }
  std::optional<std::string> until(const std::function<bool(const std::string&)>& fits) {
    auto end = std::chrono::steady_clock::now() + 60s;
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
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace VornPhoneTest
