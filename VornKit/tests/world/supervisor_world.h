// What the supervisor's tests share: a temporary folder with a socket path
// nobody listens on, a clock moved by hand, pretend children or real
// scripts standing in for the service, and the states reported.
#pragma once

#include "eventually.h"
#include "fake_clock.h"
#include "fake_launcher.h"
#include "temp_folder.h"
#include "vornkit/core_link/core_supervisor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <mutex>

namespace VornKitTest {

using VornSharedTest::TempFolder;
using State = VornKit::CoreSupervisor::State;

class SupervisorWorld {
 public:
  SupervisorWorld() {
    client = std::make_shared<VornShared::CoreClient>(socketPath(), 1.0);
    environment = VornShared::Environment{
        {"HOME", folder.path() + "/home"}, {"XDG_CONFIG_HOME", folder.path() + "/config"}, {"PATH", "/usr/bin:/bin"}};
  }
  ~SupervisorWorld() {
    if (supervisor) supervisor->stop();
  }

  std::string socketPath() const { return folder.path() + "/core.sock"; }

  // An executable shell script in the folder.
  std::string script(const std::string& name, const std::string& body) const {
    auto path = folder.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  void make(std::optional<std::filesystem::path> executable, std::shared_ptr<VornKit::Launcher> with = nullptr,
            std::function<bool(std::span<unsigned char>)> randomBytes = VornKit::CoreSupervisor::secureRandomBytes) {
    VornKit::CoreSupervisor::Surroundings around{clock, with ? with : launcher, std::move(randomBytes)};
    supervisor = std::make_shared<VornKit::CoreSupervisor>(std::move(executable), client,
                                                           VornKit::CoreSupervisor::Timing::standard(), environment,
                                                           folder.path() + "/logs/core.log", around);
    supervisor->setOnChange([this](const State& state) {
      std::lock_guard lock(mutex_);
      seen_.push_back(state);
    });
  }

  // Starts the supervisor and waits until its start-up ran.
  void start() {
    supervisor->start();
    supervisor->state();
  }

  // Moves time on tick by tick, each tick handled before the next.
  void run(double seconds) {
    for (double gone = 0; gone < seconds - 1e-9; gone += 0.5) {
      clock->advance(0.5);
      supervisor->state();
    }
  }

  std::vector<State> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool becomes(const State& wanted) {
    return eventually([&] { return supervisor->state() == wanted; });
  }

  TempFolder folder;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>(clock);
  std::shared_ptr<VornShared::CoreClient> client;
  VornShared::Environment environment;
  std::shared_ptr<VornKit::CoreSupervisor> supervisor;

 private:
  mutable std::mutex mutex_;
  std::vector<State> seen_;
};

inline State starting() { return {State::starting{}}; }
inline State restarting() { return {State::restarting{}}; }
inline State running(bool owned) { return {State::running{owned}}; }
inline State failed(std::string message) { return {State::failed{std::move(message)}}; }
inline State stopped() { return {State::stopped{}}; }

}  // namespace VornKitTest
