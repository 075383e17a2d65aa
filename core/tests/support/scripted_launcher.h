// A launcher for the launching, ready-agent and task-start tests: it
// records every call, fails the operations it is told to, and can hold
// `wait_ready` until the test lets the agent become ready. Safe to call
// from the launch and start threads.
//
//   auto launcher = std::make_shared<launch_test::ScriptedLauncher>();
//   launcher->fail("open", "no server");
//   launcher->hold_ready();  ...  launcher->let_ready();
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "panex/launcher.h"

namespace launch_test {

// Whether `done` came to hold within `within`, looking every 5 ms.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds within = std::chrono::seconds(20)) {
  // The clock is looked at before each try, so a `within` of zero skips the loop and leaves one
  // look, the one after it.
  for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look past the deadline: a condition that came true during the final sleep still
  // counts.
  return done();
}

// `mutex_` guards the recorded calls, the scripted failures, the hold and the open count. `cwd`
// and `asks_first` are read without it, so set them before another thread uses the launcher.
class ScriptedLauncher : public panex::Launcher {
 public:
  panex::Result<panex::Pane> current_pane() override {
    note("current_pane");
    // The call is noted before its failure is looked up, here and in the other operations that can
    // fail, so a failed call shows in `calls()` too.
    if (auto f = failure("current_pane")) return std::unexpected(*f);
    return panex::Pane{.pane_id = "%0", .cwd = cwd};
  }
  // The text `fail("missing", text)` set.
  std::optional<std::string> missing(const std::string&) override {
    // Asked without a `note`, so this never appears among the calls, and the answer is the same
    // whatever the argument.
    std::lock_guard hold(mutex_);
    auto found = failing_.find("missing");
    return found == failing_.end() ? std::nullopt : std::optional(found->second);
  }
  panex::Result<panex::Opened> open(const std::string& folder, const std::string& label) override {
    // Tests match this text whole, so its wording and spacing are part of what they rely on.
    note(fmt::format("open {} {}", folder, label));
    if (auto f = failure("open")) return std::unexpected(*f);
    // Taken only after `failure` has returned, since that locks the same non-recursive mutex. A
    // failed open uses up no number: after one failure and a `heal`, the first success still gives
    // "w1" and "%1".
    std::lock_guard hold(mutex_);
    ++opened_;
    return panex::Opened{fmt::format("w{}", opened_), fmt::format("%{}", opened_)};
  }
  panex::Result<bool> start_model(const std::string& name, const std::string& kind, const std::string& pane,
                                  const std::optional<std::string>& model) override {
    // No model is recorded as "-", as in "start ada claude %1 -".
    note(fmt::format("start {} {} {} {}", name, kind, pane, model.value_or("-")));
    if (auto f = failure("start")) return std::unexpected(*f);
    return asks_first;
  }
  panex::Result<bool> resume_as(const std::string& name, const std::string& pane, const std::string& session,
                                const std::string& kind) override {
    note(fmt::format("resume {} {} {} {}", name, pane, session, kind));
    if (auto f = failure("resume")) return std::unexpected(*f);
    return false;
  }
  panex::Done wait_ready(const std::string& name, std::chrono::nanoseconds timeout) override {
    // Noted before the hold, so a test can wait for this line and know the launch has got here.
    // Whole seconds only: 1500 ms is recorded as 1.
    note(fmt::format("wait {} {}", name, std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    {
      std::unique_lock hold(mutex_);
      // `timeout` plays no part here: while held, only `let_ready` ends the wait. The mutex is
      // released meanwhile, so other calls still go through.
      changed_.wait(hold, [&] { return !holding_; });
    }
    // Looked up after the hold, so a `fail("wait", ...)` made while the launch is held takes
    // effect once it is let go.
    if (auto f = failure("wait")) return std::unexpected(*f);
    return {};
  }
  panex::Done close(const panex::Opened& opened) override {
    // Only the workspace is recorded, and a failure scripted for "close" is not consulted.
    note("close " + opened.workspace_id);
    return {};
  }
  panex::Done prompt(const std::string& name, const std::string& text) override {
    note(fmt::format("prompt {} {}", name, text));
    if (auto f = failure("prompt")) return std::unexpected(*f);
    return {};
  }

  // The operation ("open", "start", "wait", "prompt"...) fails with `text`.
  void fail(const std::string& op, const std::string& text) {
    std::lock_guard hold(mutex_);
    // Replaces any earlier text for `op` and stays until `heal`. The key is the word the method
    // looks up, which can be shorter than its name: "start" for `start_model`, "resume" for
    // `resume_as`.
    failing_[op] = text;
  }
  void heal(const std::string& op) {
    std::lock_guard hold(mutex_);
    failing_.erase(op);
  }
  void hold_ready() {
    std::lock_guard hold(mutex_);
    holding_ = true;
  }
  void let_ready() {
    {
      std::lock_guard hold(mutex_);
      // Changed under the mutex, so a waiter can't check the old value and then sleep through the
      // notification.
      holding_ = false;
    }
    // All are woken because `until` waits on the same condition variable; waking just one could
    // pick a thread that isn't held here.
    changed_.notify_all();
  }

  std::vector<std::string> calls() {
    std::lock_guard hold(mutex_);
    return calls_;
  }
  bool called(const std::string& call) {
    std::lock_guard hold(mutex_);
    return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
  }
  // Waits (up to 20 s) until `done` holds over the calls so far.
  bool until(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock hold(mutex_);
    // `done` runs with `mutex_` held: it must look only at the vector it is given, as calling
    // `calls()` or `called()` from it would deadlock.
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return done(calls_); });
  }
  bool until_called(const std::string& call) {
    return until([&](const auto& calls) { return std::find(calls.begin(), calls.end(), call) != calls.end(); });
  }

  std::optional<std::string> cwd = "/home/me/app";
  bool asks_first = false;

 private:
  void note(std::string call) {
    {
      std::lock_guard hold(mutex_);
      calls_.push_back(std::move(call));
    }
    // Wakes `until`, which then checks the longer list.
    changed_.notify_all();
  }
  std::optional<panex::Error> failure(const std::string& op) {
    std::lock_guard hold(mutex_);
    auto found = failing_.find(op);
    if (found == failing_.end()) return std::nullopt;
    return panex::Error::failed(found->second);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> failing_;
  bool holding_ = false;
  int opened_ = 0;
};

}  // namespace launch_test
