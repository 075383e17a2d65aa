// A launcher of pretend children for the supervisor's timing: each child
// runs until the test ends it, or until it is asked to end (unless it
// ignores that), and notes when it was asked and when it was killed.
#pragma once

#include "vornkit/core_link/child_process.h"
#include "vornkit/helpers/clock.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace VornKitTest {

class FakeChild final : public VornKit::Child, public std::enable_shared_from_this<FakeChild> {
 public:
  FakeChild(std::shared_ptr<VornKit::Clock> clock, bool ignoresTerm, VornKit::Launcher::Exited exited)
      : clock_(std::move(clock)), ignoresTerm_(ignoresTerm), exited_(std::move(exited)) {}

  bool isRunning() override {
    std::lock_guard lock(mutex_);
    return running_;
  }
  void terminate() override {
    {
      std::lock_guard lock(mutex_);
      terminatedAt_ = clock_->now();
    }
    if (!ignoresTerm_) end(std::nullopt);
  }
  void kill() override {
    {
      std::lock_guard lock(mutex_);
      killedAt_ = clock_->now();
    }
    end(std::nullopt);
  }
  void waitUntilExit() override {}
  std::optional<int> exitCode() override {
    std::lock_guard lock(mutex_);
    return exitCode_;
  }

  // The child ends by itself with the code, or by a signal without one.
  void end(std::optional<int> code = 0) {
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      running_ = false;
      exitCode_ = code;
    }
    exited_(shared_from_this());
  }

  // Tells of an end once more, as a late notice would.
  void reportEndAgain() { exited_(shared_from_this()); }

  std::optional<VornKit::Instant> terminatedAt() const {
    std::lock_guard lock(mutex_);
    return terminatedAt_;
  }
  std::optional<VornKit::Instant> killedAt() const {
    std::lock_guard lock(mutex_);
    return killedAt_;
  }

 private:
  std::shared_ptr<VornKit::Clock> clock_;
  const bool ignoresTerm_;
  VornKit::Launcher::Exited exited_;
  mutable std::mutex mutex_;
  bool running_ = true;
  std::optional<int> exitCode_;
  std::optional<VornKit::Instant> terminatedAt_;
  std::optional<VornKit::Instant> killedAt_;
};

class FakeLauncher final : public VornKit::Launcher {
 public:
  explicit FakeLauncher(std::shared_ptr<VornKit::Clock> clock) : clock_(std::move(clock)) {}

  std::expected<std::shared_ptr<VornKit::Child>, std::string> launch(const VornKit::Launch& launch,
                                                                     Exited exited) override {
    std::lock_guard lock(mutex_);
    launches_.push_back(launch);
    if (failing_) return std::unexpected(std::string("No such file or directory"));
    children_.push_back(std::make_shared<FakeChild>(clock_, ignoringTerm_, std::move(exited)));
    return children_.back();
  }

  void failLaunches(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  // Children launched from now on ignore the request to end.
  void ignoreTerm(bool ignoring) {
    std::lock_guard lock(mutex_);
    ignoringTerm_ = ignoring;
  }
  std::size_t launches() const {
    std::lock_guard lock(mutex_);
    return launches_.size();
  }
  VornKit::Launch lastLaunch() const {
    std::lock_guard lock(mutex_);
    return launches_.back();
  }
  std::shared_ptr<FakeChild> child(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return children_.at(index);
  }
  std::shared_ptr<FakeChild> lastChild() const {
    std::lock_guard lock(mutex_);
    return children_.back();
  }

 private:
  std::shared_ptr<VornKit::Clock> clock_;
  mutable std::mutex mutex_;
  std::vector<VornKit::Launch> launches_;
  std::vector<std::shared_ptr<FakeChild>> children_;
  bool failing_ = false;
  bool ignoringTerm_ = false;
};

}  // namespace VornKitTest
