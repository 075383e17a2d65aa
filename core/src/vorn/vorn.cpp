/*
 * Keeps a pane server running from a loop on one thread and publishes its progress in a locked
 * Setup record. Each round starts or adopts the instance, then probes it until it stops answering,
 * and a failed start is followed by a wait before the next try. Other threads reach the loop only
 * through the record: they read its status and set its request flags, which the loop looks at
 * between steps.
 */
#include "vorn/vorn.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "panex/server.h"
#include "panex/verbs.h"
#include "watcher/watcher.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

constexpr auto kProbeEvery = 2s;
constexpr auto kRetryAfter = 10s;
// The wait after a failure is cut into looks this short, so a retry request is noticed within
// about 200 ms rather than after the full 10 s.
constexpr auto kRetryLook = 200ms;
constexpr const char* kPanexHome = "https://panex.dev";

bool stop_requested(locks::Named<Setup>& setup) {
  return setup.with([](Setup& s) { return s.stop; });
}

bool take_retry(locks::Named<Setup>& setup) {
  // Reading and clearing under one lock means a request is taken once and none is lost between the
  // two.
  return setup.with([](Setup& s) { return std::exchange(s.retry, false); });
}

std::optional<std::string> version_note() {
  auto version = panex::installed_version();
  // An unknown version gives no note, just like the two exact versions listed here.
  if (!version || *version == "0.9.3" || *version == "0.9.5") return std::nullopt;
  return fmt::format("panex {} hasn't been tested with Vorn. If something looks wrong, this may be why.", *version);
}

}  // namespace

nlohmann::json wire(const Setup& s) {
  return {{"message", s.message},
          {"note", s.note ? nlohmann::json(*s.note) : nlohmann::json()},
          {"reason", s.reason ? nlohmann::json(json::word(*s.reason)) : nlohmann::json()},
          {"state", json::word(s.state)}};
}

void set(locks::Named<Setup>& setup, SetupState state, std::string message, std::optional<Reason> reason) {
  // One lock covers all three fields, so a reader can't see a new state beside the old message.
  auto s = setup.lock();
  s->state = state;
  s->message = std::move(message);
  s->reason = reason;
}

nlohmann::json status(locks::Named<Setup>& setup) {
  // The record is copied out first, so the JSON is built without holding the lock.
  return wire(setup.with([](Setup& s) { return s; }));
}

nlohmann::json retry(locks::Named<Setup>& setup) {
  setup.with([](Setup& s) { s.retry = true; });
  return nlohmann::json::object();
}

void Keeper::run() {
  bool up = false;
  bool watching = false;
  for (;;) {
    if (stop_requested(*setup)) return;
    if (up) {
      panex::server::Probe probe(own);
      while (probe.answers()) {
        clock.sleep(kProbeEvery);
        if (stop_requested(*setup)) return;
      }
      set(*setup, SetupState::working, "Vorn's terminals stopped. Starting them again\u2026", std::nullopt);
    }
    auto note = version_note();
    setup->with([&](Setup& s) { s.note = std::move(note); });
    // Read anew for every start, so a restart uses the size as it is now.
    auto cells = size->with([](panex::Size& s) { return s; });

    auto started = panex::server::ensure_up(own, cells.width, cells.height, clock);
    if (started) {
      fmt::print(stderr, "{}\n",
                 *started ? "vorn: started Vorn's panex" : "vorn: adopted Vorn's panex, already running");
      set(*setup, SetupState::ready, "Ready.", std::nullopt);
      // The watcher thread outlives a restart of the instance, so a second success must not start
      // another.
      if (!watching) {
        watching = true;
        if (!watch()) return;
      }
      up = true;
      continue;
    }

    const auto& error = started.error();
    fmt::print(stderr, "vorn: couldn't start Vorn's panex, will retry: {}\n", error.text());
    if (error.not_found())
      set(*setup, SetupState::failed,
          fmt::format("Can't find panex. Install it from {}, then check again.", kPanexHome), Reason::panex_missing);
    else
      set(*setup, SetupState::failed,
          fmt::format("Vorn couldn't start its terminals. {} Vorn keeps trying.", error.text()), Reason::failed);
    auto until = clock.now() + kRetryAfter;
    while (clock.now() < until && !take_retry(*setup)) clock.sleep(kRetryLook);
    // After a failed restart this is still true from the earlier success; clearing it makes the
    // next round try a start instead of probing.
    up = false;
  }
}

void supervise(panex::Flocket own, locks::Shared<Setup> setup, locks::Shared<panex::Size> size,
               locks::Shared<inbox::Inbox> inbox) {
  auto watch = [own, inbox] {
    try {
      // The detached thread can outlive this call, so it holds its own copies of the flocket and
      // the shared inbox. True means only that the thread was started.
      std::thread([own, inbox] { watcher::Watcher(own, inbox).run(); }).detach();
      return true;
    } catch (const std::system_error& e) {
      fmt::print(stderr, "failed to spawn thread: {}\n", e.what());
      return false;
    }
  };
  Keeper{std::move(own), std::move(setup), std::move(size), watch}.run();
}

}  // namespace vorn
