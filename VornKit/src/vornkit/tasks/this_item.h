// What the person means by "this", the place they are looking at, and
// whether a finished task's result is opened or only revealed. On this
// system no other app's window or file-manager selection can be read, so
// the reads answer none unless VORN_FAKE_THIS or VORN_FAKE_FRONT stand in
// for them (or an item was dropped on the app). A read runs off the main
// queue and is awaited with a time limit, so the main queue never waits on it.
//
//   auto front = FrontPlace::ask(around, VornShared::processEnvironment());
//   front->within(FrontPlace::patience, [](std::optional<FrontPlace> place) { ... });
#pragma once

#include "vornkit/helpers/clock.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/client/core_client.h"
#include "vornshared/runtime/background.h"
#include "vornshared/runtime/main_queue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

// A one-shot read awaited by any number of waiters, each resumed exactly
// once: with the answer, or with none when its limit passes or it is
// cancelled. The read goes on after a waiter gave up.
template <class T>
class FrontAsk : public std::enable_shared_from_this<FrontAsk<T>> {
 public:
  using Waiter = std::function<void(std::optional<T>)>;
  using WaiterId = std::uint64_t;

  // Starts `reader` on the background at once.
  static std::shared_ptr<FrontAsk> reading(const Around& around, std::function<std::optional<T>()> reader) {
    auto ask = made(around);
    around.background.run(std::move(reader), around.main,
                          [ask](std::optional<T> value) { ask->finish(std::move(value)); });
    return ask;
  }
  // Answers `value` after `delay` without tying up a worker; never, without a delay.
  static std::shared_ptr<FrontAsk> answering(const Around& around, std::optional<T> value,
                                             std::optional<Duration> delay) {
    auto ask = made(around);
    if (delay)
      around.clock->after(*delay,
                          [ask, value = std::move(value)] { ask->main_.post([ask, value] { ask->finish(value); }); });
    return ask;
  }
  static std::shared_ptr<FrontAsk> answered(const Around& around, std::optional<T> value) {
    auto ask = made(around);
    ask->finish(std::move(value));
    return ask;
  }

  bool isFinished() const { return finished_; }
  const std::optional<T>& answer() const { return answer_; }

  // The answer, or none once `limit` has passed.
  WaiterId within(Duration limit, Waiter waiter) {
    auto id = finally(std::move(waiter));
    if (finished_) return id;
    clock_->after(limit, [weak = this->weak_from_this(), id] {
      if (auto ask = weak.lock())
        ask->main_.post([weak, id] {
          if (auto ask = weak.lock()) ask->resume(id, std::nullopt);
        });
    });
    return id;
  }
  WaiterId finally(Waiter waiter) {
    auto id = ++lastId_;
    if (finished_) {
      waiter(answer_);
      return id;
    }
    waiting_.emplace(id, std::move(waiter));
    return id;
  }
  // The waiter gave up: it is resumed with none, unless it already was.
  void cancel(WaiterId id) { resume(id, std::nullopt); }

 private:
  explicit FrontAsk(const Around& around) : main_(around.main), clock_(around.clock) {}
  static std::shared_ptr<FrontAsk> made(const Around& around) {
    return std::shared_ptr<FrontAsk>(new FrontAsk(around));
  }

  void finish(std::optional<T> value) {
    finished_ = true;
    answer_ = std::move(value);
    auto waiting = std::exchange(waiting_, {});
    for (auto& [id, waiter] : waiting) waiter(answer_);
  }
  void resume(WaiterId id, std::optional<T> value) {
    auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    auto waiter = std::move(found->second);
    waiting_.erase(found);
    waiter(std::move(value));
  }

  VornShared::MainQueue& main_;
  std::shared_ptr<Clock> clock_;
  bool finished_ = false;
  std::optional<T> answer_;
  std::map<WaiterId, Waiter> waiting_;
  WaiterId lastId_ = 0;
};

// The item the person most likely means by "this".
struct This {
  std::string path;
  bool isFolder = false;

  // The item itself when it is a folder, else the folder it is in.
  std::string folder() const;
  std::string name() const;

  // The words refer to something as "this" ("this", "ça", "ce fichier"...).
  static bool said(std::string_view text);
  static std::shared_ptr<FrontAsk<This>> ask(const Around& around, const VornShared::Environment& environment);
  bool operator==(const This&) const = default;
};

// The place the person is looking at, or an item dropped on the app.
struct FrontPlace {
  std::string path;
  bool isFile = false;

  // How long a caller is meant to wait for the front place.
  static constexpr Duration patience = std::chrono::milliseconds(300);

  static std::shared_ptr<FrontAsk<FrontPlace>> ask(const Around& around, const VornShared::Environment& environment);
  // The first of the dropped URLs that is a file URL naming an existing item.
  static std::optional<FrontPlace> dropped(const std::vector<std::string>& urls);
  bool operator==(const FrontPlace&) const = default;
};

// Whether a path a finished task points at is opened with its default app
// or only shown in the file manager: anything that would run, install or
// mount something is only shown; what can't be looked at is opened.
struct TaskOpen {
  enum class How { open, reveal };
  How how = How::reveal;
  std::string path;  // with symbolic links resolved

  static TaskOpen decide(const std::string& path);
  bool operator==(const TaskOpen&) const = default;
};

}  // namespace VornKit
