/*
 * Drives the service through a small state machine whose jobs run one after another on a serial
 * queue, so apart from two atomics its fields need no lock. Starting either accepts a service that
 * already answers or launches a child; an answer then moves the state to running, and an exit
 * leads to a delayed launch or to giving up. Silence past the hang limit ends the child, and its
 * exit takes that same path. One timer is armed for the next moment worth a look. Queued jobs hold
 * weak references, so those that outlive the supervisor do nothing.
 */
#include "vornkit/core_link/core_supervisor.h"

#include "vornkit/core_link/core_locator.h"
#include "vornshared/words/localized.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

namespace VornKit {
namespace {

using VornShared::L;
using State = CoreSupervisor::State;

constexpr Duration kEndingCheck = std::chrono::milliseconds(20);

// Two digits per byte make 64 characters; 0x3f gives "3f". None of them is a newline, so the one
// launch() appends marks the end of the secret.
std::optional<std::string> hexSecret(const CoreSupervisor::Surroundings& surroundings) {
  std::array<unsigned char, 32> bytes{};
  if (!surroundings.randomBytes(bytes)) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

void closeQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  // Resetting to -1 makes a second call harmless; otherwise it could close an unrelated file that
  // was given the same number since.
  fd = -1;
}

}  // namespace

CoreSupervisor::Timing CoreSupervisor::Timing::standard() {
  // The formula gives 1, 2, 4, 8 and 16 seconds, then 30 from the sixth exit on. As exited() gives
  // up at the third exit within the window, only the waits of 1 and 2 seconds come up.
  return Timing{.backoff = [](int exits) { return std::min(std::pow(2.0, exits - 1), 30.0); },
                .hangLimit = 10,
                .exitGrace = 2,
                .exitWindow = 60,
                .tick = 0.5,
                .hangCheck = 2};
}

bool CoreSupervisor::secureRandomBytes(std::span<unsigned char> bytes) {
  return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

// lastAnswer_ reads the clock out of surroundings_, so surroundings_ must be declared before it in
// the class: the order of declaration decides the order of initialisation, not this list.
CoreSupervisor::CoreSupervisor(std::optional<std::filesystem::path> executable,
                               std::shared_ptr<VornShared::CoreClient> client, Timing timing,
                               std::optional<VornShared::Environment> environment,
                               std::optional<std::filesystem::path> logFile, Surroundings surroundings)
    : executable_(std::move(executable)),
      client_(std::move(client)),
      timing_(std::move(timing)),
      environment_(std::move(environment)),
      logFile_(std::move(logFile)),
      surroundings_(std::move(surroundings)),
      lastAnswer_(surroundings_.clock->now()),
      queue_(std::make_unique<VornShared::SerialQueue>("dev.panex.supervisor")) {}

CoreSupervisor::CoreSupervisor(std::optional<std::filesystem::path> executable,
                               std::shared_ptr<VornShared::CoreClient> client, Timing timing,
                               std::optional<VornShared::Environment> environment,
                               std::optional<std::filesystem::path> logFile)
    : CoreSupervisor(std::move(executable), std::move(client), std::move(timing), std::move(environment),
                     std::move(logFile), Surroundings{}) {}

CoreSupervisor::~CoreSupervisor() {
  if (timer_) timer_->cancel();
  closeQuietly(lifeline_);
}

// A weak pointer keeps a waiting job from prolonging the supervisor's life. It is empty unless a
// shared_ptr owns the object, and then the jobs would do nothing.
std::function<void()> CoreSupervisor::onQueue(void (CoreSupervisor::*work)()) {
  return [weak = weak_from_this(), work] {
    if (auto self = weak.lock()) ((*self).*work)();
  };
}

void CoreSupervisor::start() { queue_->post(onQueue(&CoreSupervisor::startUp)); }
void CoreSupervisor::noteAnswer() {
  // The ticks read the time of the last answer where it is: only a state
  // that an answer moves on is worth a job on the queue.
  lastAnswer_ = surroundings_.clock->now();
  // The flag is read off the queue and can lag behind a change of state for a moment; a later
  // answer then queues the job.
  if (answerMovesState_) queue_->post(onQueue(&CoreSupervisor::noted));
}

void CoreSupervisor::startAgain() {
  queue_->post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !std::holds_alternative<State::failed>(self->state_.value)) return;
    // Forgets the earlier exits, so the new launch has the full allowance again; otherwise the
    // next exit could count as one too many at once.
    self->exits_.clear();
    self->launch();
  });
}

void CoreSupervisor::watchHangs(bool on) {
  queue_->post([weak = weak_from_this(), on] {
    auto self = weak.lock();
    if (!self) return;
    // Only the step from off to on resets the time. Without the reset, the silence while off would
    // look like a hang; a reset on repeated calls would keep pushing the limit away.
    if (on && !self->watchingHangs_) self->lastAnswer_ = self->surroundings_.clock->now();
    self->watchingHangs_ = on;
    self->arm();
  });
}

void CoreSupervisor::setOnChange(std::function<void(const State&)> onChange) {
  queue_->post([weak = weak_from_this(), onChange = std::move(onChange)]() mutable {
    if (auto self = weak.lock()) self->onChange_ = std::move(onChange);
  });
}

void CoreSupervisor::stop() {
  // sync waits for the job, so capturing this is enough. The caller may be held for the exit grace
  // while the child ends.
  queue_->sync([this] { shutDown(); });
}
CoreSupervisor::State CoreSupervisor::state() {
  return queue_->sync([this] { return state_; });
}
bool CoreSupervisor::ownsCore() {
  return queue_->sync([this] { return process_ != nullptr; });
}

void CoreSupervisor::set(State state) {
  // An equal state isn't reported again. Two failures with different messages are unequal, so both
  // are.
  if (state == state_) return;
  state_ = std::move(state);
  answerMovesState_ =
      std::holds_alternative<State::starting>(state_.value) || std::holds_alternative<State::restarting>(state_.value);
  if (onChange_) onChange_(state_);
}

void CoreSupervisor::startUp() {
  // Lets the supervisor be started again after stop(), which leaves this flag set.
  stopping_ = false;
  if (client_->answersUs()) {
    set({State::running{.owned = false}});
  } else if (client_->answers()) {
    set(
        {State::failed{L("Another copy of Vorn's service is running that this app didn't start. Quit it, or "
                         "restart your Mac, then open Vorn again.")}});
  } else {
    launch();
  }
  // arm() keeps a timer that fires early enough, so an old one is dropped here to have the time
  // worked out afresh.
  if (timer_) timer_->cancel();
  timer_.reset();
  arm();
}

VornShared::Environment CoreSupervisor::childEnvironment() const {
  auto environment = environment_.value_or(VornShared::processEnvironment());
  environment["VORN_EXIT_WITH_APP"] = "1";
  // The child's profile is always the app's own, so both meet on one socket.
  if (auto profile = CoreLocator::profile())
    environment["VORN_PROFILE"] = *profile;
  else
    environment.erase("VORN_PROFILE");
  // The data folder's bin/ goes first, so the staged copy is found ahead of others of its name.
  // The right side still reads the old PATH, which the assignment then replaces.
  environment["PATH"] =
      (CoreLocator::vornFolder(environment) / "bin").string() + ":" + CoreLocator::searchPath(environment);
  return environment;
}

// Runs on the queue for a first start, a restart that is due, a retry after failure, or to replace
// a foreign service that fell silent. The early returns leave restartAt_ alone, so a due restart
// that fails is tried again a tick later.
void CoreSupervisor::launch() {
  auto couldNotStart = [this](const std::string& why) {
    set({State::failed{L("Vorn's service couldn't be started: %@", {why})}});
  };
  if (!executable_ || ::access(executable_->c_str(), X_OK) != 0) {
    set({State::failed{L("Vorn's service is missing from the app. Reinstall Vorn.")}});
    return;
  }
  // Without a secret nobody could talk to the service: don't start it.
  auto secret = hexSecret(surroundings_);
  if (!secret) return couldNotStart(L("No random bytes could be had for its secret."));

  auto environment = childEnvironment();
  auto program = CoreLocator::staged(*executable_, environment);
  int input[2];
  // With close-on-exec the child doesn't inherit the write end. If it did, it would hold its own
  // standard input open and never see it end.
  if (::pipe2(input, O_CLOEXEC) != 0) return couldNotStart(std::strerror(errno));
  int log = CoreLocator::openLog(logFile_);
  // The callback comes on a launcher thread and only posts to the queue. This launch is itself a
  // job there, so even for a child that dies at once exited() runs after process_ is set below.
  auto child =
      surroundings_.launcher->launch(Launch{program.string(), {"serve"}, std::move(environment), input[0], log},
                                     [weak = weak_from_this()](const std::shared_ptr<Child>& ended) {
                                       if (auto self = weak.lock())
                                         self->queue_->post([weak, ended] {
                                           if (auto self = weak.lock()) self->exited(ended);
                                         });
                                     });
  // The child has its own duplicates by now. Keeping the read end here would also hide the child's
  // death from writes to the pipe.
  closeQuietly(log);
  closeQuietly(input[0]);
  if (!child) {
    closeQuietly(input[1]);
    return couldNotStart(child.error());
  }

  // These 65 bytes fit into the pipe's buffer, so the write doesn't wait for the child to read. If
  // the child is already gone the result is false, and exited() deals with that.
  writeToPipe(input[1], *secret + "\n");
  client_->useSecret(*secret);
  // From here on, the exit of any earlier child no longer matches and is ignored by exited().
  process_ = std::move(*child);
  // An earlier child sees its standard input end.
  closeLifeline();
  lifeline_ = input[1];
  restartAt_.reset();
  // The hang limit counts from the launch, which gives the new child its full length to answer for
  // the first time.
  lastAnswer_ = surroundings_.clock->now();
  set({State::starting{}});
  arm();
}

void CoreSupervisor::exited(const std::shared_ptr<Child>& child) {
  // Exits of a replaced child, or of one that shutDown() ended, aren't counted as crashes.
  if (child != process_ || stopping_) return;
  process_.reset();
  auto now = surroundings_.clock->now();
  auto window = seconds(timing_.exitWindow);
  // Only exits inside the window count. With 60 seconds, exits at 0, 20 and 70 leave two at the
  // last one and a restart after 2 seconds; exits at 0, 20 and 50 make three and end in failure.
  std::erase_if(exits_, [&](Instant at) { return now - at >= window; });
  exits_.push_back(now);
  int count = static_cast<int>(exits_.size());
  if (count < exitsBeforeGivingUp) {
    restartAt_ = now + seconds(timing_.backoff(count));
    set({State::restarting{}});
    arm();
  } else {
    set({State::failed{L("Vorn's service isn't running. It stopped three times in a minute.")}});
  }
}

std::optional<Instant> CoreSupervisor::nextTick(Instant now) const {
  if (stopping_) return std::nullopt;
  const Duration tick = seconds(timing_.tick);
  std::optional<Instant> due;
  const auto noLaterThan = [&](Instant at) { due = due ? std::min(*due, at) : at; };
  // A restart time already past means its launch failed, so the next try is one tick from now
  // instead of at once.
  if (restartAt_) noLaterThan(*restartAt_ > now ? *restartAt_ : now + tick);
  // A foreign service needs a look every tick, as its end isn't reported. For our own child the
  // hang time is enough: with the last answer at 100, a limit of 10 and a tick of 0.5, that is
  // 110.5.
  if (auto* running = std::get_if<State::running>(&state_.value); running && !running->owned) {
    noLaterThan(now + tick);
  } else if ((running || std::holds_alternative<State::starting>(state_.value)) && process_ && watchingHangs_) {
    // The first tick past the limit, as a tick every period would have found it.
    noLaterThan(std::max(lastAnswer_.load() + seconds(timing_.hangLimit) + tick, now + tick));
  }
  return due;
}

void CoreSupervisor::arm() {
  const Instant now = surroundings_.clock->now();
  const auto due = nextTick(now);
  // An earlier timer is kept, since its tick finds nothing to do and arms the next one. Answers
  // that push the hang time out therefore needn't move the timer.
  if (!due || (timer_ && tickAt_ <= *due)) return;
  if (timer_) timer_->cancel();
  tickAt_ = *due;
  timer_ = surroundings_.clock->after(*due - now, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->queue_->post(self->onQueue(&CoreSupervisor::ticked));
  });
}

void CoreSupervisor::ticked() {
  // The spent timer must go before tick(), which may reach arm() through launch(). arm() would
  // take it for one still to come, and no further tick would follow.
  if (timer_) timer_->cancel();
  timer_.reset();
  tick();
  arm();
}

void CoreSupervisor::tick() {
  if (stopping_) return;
  auto now = surroundings_.clock->now();
  if (restartAt_ && now >= *restartAt_) return launch();
  if (auto* running = std::get_if<State::running>(&state_.value); running && !running->owned) {
    // A poll answered within the last two ticks tells as much as a probe.
    if (now - lastAnswer_.load() < seconds(2 * timing_.tick)) return;
    // Silence is the only sign that a service we didn't start has gone. It is replaced by a child
    // of our own, without back-off.
    if (!client_->answers()) launch();
    return;
  }
  if (std::holds_alternative<State::running>(state_.value) || std::holds_alternative<State::starting>(state_.value))
    checkForHang(now);
}

void CoreSupervisor::checkForHang(Instant now) {
  if (!process_ || !watchingHangs_ || now - lastAnswer_.load() <= seconds(timing_.hangLimit)) return;
  // The app's polls may only be waiting behind a slow call on the shared
  // client: ask the child once over a connection of our own first.
  if (client_->waiting(timing_.hangCheck)->answersUs()) return noted();
  // Restarting the count keeps the next tick from finding the same silence and ending the child a
  // second time. process_ stays set, so the exit arrives in exited() and counts towards giving up.
  lastAnswer_ = now;
  // Ending the child can take the whole grace, which would hold up the queue. The thread works on
  // copies of what it needs, so it may outlive the supervisor.
  std::thread([child = process_, clock = surroundings_.clock, grace = seconds(timing_.exitGrace)] {
    endChild(*child, *clock, grace);
  }).detach();
}

void CoreSupervisor::noted() {
  lastAnswer_ = surroundings_.clock->now();
  // In restarting there is no child, so an answer there gives owned = false. In failed or stopped,
  // a late job only refreshes the time.
  if (std::holds_alternative<State::starting>(state_.value) || std::holds_alternative<State::restarting>(state_.value))
    set({State::running{.owned = process_ != nullptr}});
  arm();
}

void CoreSupervisor::shutDown() {
  // Set first, so that the exit caused below isn't counted and no tick is armed again.
  stopping_ = true;
  if (timer_) timer_->cancel();
  timer_.reset();
  restartAt_.reset();
  // Only our own child is ended; a foreign service is left running. Its standard input is closed
  // afterwards, so the child meets SIGTERM before the end of its input.
  if (process_) endChild(*process_, *surroundings_.clock, seconds(timing_.exitGrace));
  process_.reset();
  closeLifeline();
  set({State::stopped{}});
}

void CoreSupervisor::closeLifeline() { closeQuietly(lifeline_); }

// Blocks until the child has ended. It polls, so a child that goes early is noticed within about
// 20 milliseconds instead of after the full grace.
void endChild(Child& child, Clock& clock, Duration grace) {
  if (!child.isRunning()) return;
  child.terminate();
  auto deadline = clock.now() + grace;
  while (child.isRunning() && clock.now() < deadline) clock.sleep(kEndingCheck);
  if (!child.isRunning()) return;
  child.kill();
  // SIGKILL can't be caught or ignored, so this wait has no time limit of its own.
  child.waitUntilExit();
}

}  // namespace VornKit
