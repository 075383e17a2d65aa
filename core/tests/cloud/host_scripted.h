// A scripted stand-in for the host's local service, for the host's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"
#include "sockets/sockets.h"

namespace host_test {

namespace fs = std::filesystem;

// A stand-in for the local service: each connection reads one line and
// gets the next scripted reply; "" closes without a word, none stays
// silent until the stand-in goes.
class Scripted {
 public:
  Scripted(fs::path path, std::vector<std::optional<std::string>> replies) : path_(std::move(path)) {
    auto bound = sockets::bind_private(path_.string());
    EXPECT_TRUE(bound) << (bound ? "" : bound.error());
    listener_ = std::move(*bound);
    thread_ = std::thread([this, replies = std::move(replies)] {
      for (const auto& reply : replies) {
        int fd = accept(listener_.get(), nullptr, nullptr);
        if (fd < 0) return;
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
        {
          std::lock_guard hold(mutex_);
          lines_.push_back(line);
        }
        if (!reply) {
          silent_.push_back(fd);
          continue;
        }
        std::string out = *reply;
        if (!out.empty()) (void)!::write(fd, out.data(), out.size());
        close(fd);
      }
    });
  }
  ~Scripted() {
    shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
    for (int fd : silent_) close(fd);
  }
  std::vector<std::string> lines() {
    std::lock_guard hold(mutex_);
    return lines_;
  }

 private:
  fs::path path_;
  process::Fd listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<int> silent_;
};

}  // namespace host_test
