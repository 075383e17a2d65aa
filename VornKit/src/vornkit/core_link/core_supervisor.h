// Keeps the core service running as a child of the app: starts it with a
// fresh secret on its standard input, counts it alive while the app's polls
// succeed, ends it when it hangs, restarts it with back-off after an exit,
// and gives up after three exits in a minute. Its state lives on its own
// serial queue, but for the time of the last answer; onChange reports each
// new state there.
//
//   auto supervisor = std::make_shared<CoreSupervisor>(CoreLocator::executable(*Bundle::main()), client,
//                                                      CoreSupervisor::Timing::standard(), std::nullopt,
//                                                      CoreLocator::logFile(processEnvironment()));
//   supervisor->setOnChange([](const CoreSupervisor::State& now) { ... });
//   supervisor->start();
#pragma once

#include "vornkit/core_link/child_process.h"
#include "vornkit/helpers/clock.h"
#include "vornshared/client/core_client.h"
#include "vornshared/runtime/serial_queue.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace VornKit {

class CoreSupervisor : public std::enable_shared_from_this<CoreSupervisor> {
 public:
  struct State {
    struct idle {
      bool operator==(const idle&) const = default;
    };
    // Launched, not yet noted as answering.
    struct starting {
      bool operator==(const starting&) const = default;
    };
    // `owned`: the answering service is this supervisor's child.
    struct running {
      bool owned = false;
      bool operator==(const running&) const = default;
    };
    struct restarting {
      bool operator==(const restarting&) const = default;
    };
    struct stopped {
      bool operator==(const stopped&) const = default;
    };
    struct failed {
      std::string message;
      bool operator==(const failed&) const = default;
    };

    std::variant<idle, starting, running, restarting, stopped, failed> value;
    bool operator==(const State&) const = default;
  };

  // In seconds.
  struct Timing {
    std::function<double(int exits)> backoff;
    double hangLimit = 0;
    double exitGrace = 0;
    double exitWindow = 0;
    double tick = 0;
    // How long the check of a service that seems hung may wait for its answer.
    double hangCheck = 0;

    // Back-off min(2^(n-1), 30), hang after 10, 2 to exit, exits counted
    // over 60, a tick every 0.5, 2 for the hang check.
    static Timing standard();
  };

  static constexpr int exitsBeforeGivingUp = 3;

  // What the supervisor needs of the system.
  struct Surroundings {
    std::shared_ptr<Clock> clock = systemClock();
    std::shared_ptr<Launcher> launcher = spawnLauncher();
    // Fills the bytes from a cryptographically secure source; false when it can't.
    std::function<bool(std::span<unsigned char>)> randomBytes = secureRandomBytes;
  };
  static bool secureRandomBytes(std::span<unsigned char> bytes);

  // `environment`: none for the app's own. `logFile`: none discards the output.
  // Make it with std::make_shared; nothing starts until start().
  CoreSupervisor(std::optional<std::filesystem::path> executable, std::shared_ptr<VornShared::CoreClient> client,
                 Timing timing, std::optional<VornShared::Environment> environment,
                 std::optional<std::filesystem::path> logFile, Surroundings surroundings);
  // With the system's clock, launcher and random source.
  CoreSupervisor(std::optional<std::filesystem::path> executable, std::shared_ptr<VornShared::CoreClient> client,
                 Timing timing, std::optional<VornShared::Environment> environment,
                 std::optional<std::filesystem::path> logFile);
  // Leaves the child running; its standard input ends with the app.
  ~CoreSupervisor();

  // These queue their work and return at once.
  void start();
  // Callable from any thread: the time is kept at once, and only a state
  // that an answer moves on (starting, restarting) queues a job.
  void noteAnswer();
  // A fresh launch, only after a failure.
  void startAgain();
  // While off (the app stopped polling, so no answers are noted), a quiet
  // child is never taken for hung; turning it on counts from now.
  void watchHangs(bool on);
  // Called on the supervisor's queue after every change of state.
  void setOnChange(std::function<void(const State&)> onChange);

  // These wait for the queue (on the queue itself they run at once).
  void stop();
  State state();
  bool ownsCore();

  const std::optional<std::filesystem::path>& executable() const { return executable_; }
  const std::shared_ptr<VornShared::CoreClient>& client() const { return client_; }
  const Timing& timing() const { return timing_; }
  const std::optional<VornShared::Environment>& environment() const { return environment_; }
  const std::optional<std::filesystem::path>& logFile() const { return logFile_; }
  // The environment the service is started with (its search path among it).
  VornShared::Environment childEnvironment() const;

 private:
  void set(State state);
  void startUp();
  void launch();
  void exited(const std::shared_ptr<Child>& child);
  // The tick runs only when it has something to look at: a restart coming
  // due (and, while the due one fails, every tick), the hang limit passing
  // since the last answer, or, for a service it didn't start, every tick.
  std::optional<Instant> nextTick(Instant now) const;
  void arm();
  void ticked();
  void tick();
  void checkForHang(Instant now);
  void noted();
  void shutDown();
  void closeLifeline();
  std::function<void()> onQueue(void (CoreSupervisor::*work)());

  const std::optional<std::filesystem::path> executable_;
  const std::shared_ptr<VornShared::CoreClient> client_;
  const Timing timing_;
  const std::optional<VornShared::Environment> environment_;
  const std::optional<std::filesystem::path> logFile_;
  const Surroundings surroundings_;

  // Touched only on the queue.
  std::function<void(const State&)> onChange_;
  std::shared_ptr<Timer> timer_;
  Instant tickAt_{};  // when timer_ fires
  std::shared_ptr<Child> process_;
  int lifeline_ = -1;  // the write end of the child's standard input
  std::vector<Instant> exits_;
  std::optional<Instant> restartAt_;
  bool stopping_ = false;
  bool watchingHangs_ = true;
  State state_;

  // Written by noteAnswer too, from the caller's thread.
  std::atomic<Instant> lastAnswer_;
  std::atomic<bool> answerMovesState_ = false;  // starting or restarting

  // Last, so that it is gone before the fields its jobs use.
  std::unique_ptr<VornShared::SerialQueue> queue_;
};

// Ends `child`: the polite request, up to `grace` for it to go, then the kill.
void endChild(Child& child, Clock& clock, Duration grace);

}  // namespace VornKit
