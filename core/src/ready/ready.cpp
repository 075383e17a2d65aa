/*
 * Keeps one agent started ahead of need and hidden from the inbox, so that a request for the same
 * folder, kind and model can go to it. A tick drops an agent that no longer fits and starts the
 * next on its own thread; a claim takes a ready agent or leaves its request for the start thread
 * to deliver. The threads share one state under the ready lock, which is taken before the inbox or
 * launches lock when both are needed. A start number tells a slow thread whether its agent is
 * still the current one. A record on disk lets the next run adopt a ready agent.
 */
#include "ready/ready.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "agent_kind/agent_kind.h"
#include "base/clock/timings.h"
#include "base/json/decode.h"
#include "base/json/read.h"
#include "launching_names/launching_names.h"
#include "settings/kept.h"
#include "settings/settings.h"
#include "start_waits/start_waits.h"
#include "task/folders.h"
#include "threads/threads.h"

namespace ready {

using launching::names::free_name;
using launching::names::name_base;

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 2s;
// How long a ready agent may be absent from the inbox before tick takes it for gone.
constexpr auto kSettle = 8s;
constexpr auto kBackOff = 20s;

// An unset model matches only another unset one.
bool matches(const Wish& wish, const std::string& folder, const std::string& kind,
             const std::optional<std::string>& model) {
  return wish.folder == folder && wish.kind == kind && wish.model == model;
}

bool matches(const Wish& wish, const Warm& warm) { return matches(wish, warm.folder, warm.kind, warm.model); }

}  // namespace

// The model is the one field not marked required, as text leaves it out when it is unset.
inline auto json_record(const Kept*) {
  return json::record("Kept", json::required("name", &Kept::name), json::required("folder", &Kept::folder),
                      json::required("kind", &Kept::kind), json::field("model", &Kept::model),
                      json::required("workspace_id", &Kept::workspace_id), json::required("pane_id", &Kept::pane_id));
}

std::string Kept::text() const {
  nlohmann::ordered_json out;
  out["name"] = name;
  out["folder"] = folder;
  out["kind"] = kind;
  if (model) out["model"] = *model;
  out["workspace_id"] = workspace_id;
  out["pane_id"] = pane_id;
  // Bytes that aren't valid UTF-8, which a folder name can hold, are replaced; with the default
  // handler dump would throw on them.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Kept> Kept::parse(std::string_view text) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto kept = json::decode<Kept>(*value);
  return kept ? std::optional(std::move(*kept)) : std::nullopt;
}

// Copies of ReadyAgent share this object, so a spawned thread that holds a copy keeps it alive.
// The clock is a plain pointer and must outlive those threads.
struct ReadyAgent::Shared {
  std::shared_ptr<panex::Launcher> launcher;
  locks::Shared<vorn::Launches> launches;
  locks::Shared<inbox::Inbox> inbox;
  locks::Shared<vorn::Setup> setup;
  std::filesystem::path folder;
  clocks::Clock* clock = nullptr;
  locks::Named<Keep> keep{"ready lock"};

  void unhide(const std::string& name) {
    inbox->with([&](inbox::Inbox& in) { in.unhide(name); });
  }
  // A later start may have taken the name again meanwhile: it stays hidden.
  void unhide_unless_warm(const std::string& name) {
    keep.with([&](Keep& k) {
      if (!k.warm || k.warm->name != name) unhide(name);
    });
  }
  void remove_record() const {
    std::error_code ec;
    std::filesystem::remove(folder / "ready-agent.json", ec);
  }
  // Written whole beside it, then renamed over it: a reader (the next
  // run's `adopt`, a test) sees the old record or the new, never half.
  // Called under the ready lock, so one name for the new file serves.
  void keep_on_disk(const Kept& kept) const {
    const std::string text = kept.text();
    const auto path = folder / "ready-agent.json";
    const auto fresh = folder / "ready-agent.json.new";
    // Truncating clears whatever an interrupted earlier write left behind.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    // A short write counts as a failure: the new file is removed and the old record stays as it
    // was.
    if (!whole || !closed || ::rename(fresh.c_str(), path.c_str()) != 0) ::unlink(fresh.c_str());
  }
  void set_launch(vorn::Launch launch) {
    launches->with([&](vorn::Launches& l) { vorn::set_launch(l, std::move(launch)); });
  }
  void update_launch(const std::string& name, vorn::LaunchState state, std::string message) {
    launches->with([&](vorn::Launches& l) { vorn::update_launch(l, name, state, std::move(message)); });
  }
};

ReadyAgent::ReadyAgent(std::shared_ptr<panex::Launcher> launcher, locks::Shared<vorn::Launches> launches,
                       locks::Shared<inbox::Inbox> inbox, locks::Shared<vorn::Setup> setup,
                       std::filesystem::path folder, clocks::Clock& clock)
    : shared_(std::make_shared<Shared>()) {
  shared_->launcher = std::move(launcher);
  shared_->launches = std::move(launches);
  shared_->inbox = std::move(inbox);
  shared_->setup = std::move(setup);
  shared_->folder = std::move(folder);
  shared_->clock = &clock;
}

void ReadyAgent::use_launcher(std::shared_ptr<panex::Launcher> launcher) { shared_->launcher = std::move(launcher); }

std::filesystem::path ReadyAgent::record_path() const { return shared_->folder / "ready-agent.json"; }

// A copy made under the lock, so it doesn't change while other threads go on.
Keep ReadyAgent::state() {
  return shared_->keep.with([](Keep& k) { return k; });
}

// Takes over the agent recorded by an earlier run; a missing, oversized or unreadable record
// changes nothing. The agent isn't probed here. It is entered as ready from now, and tick drops it
// if the inbox doesn't have it once more than 8 seconds have passed.
void ReadyAgent::adopt() {
  std::error_code ec;
  const auto size = std::filesystem::file_size(record_path(), ec);
  if (ec || size > 64 * 1024) return;
  std::string text(size, '\0');
  int fd = ::open(record_path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const auto got = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (got < 0) return;
  // The file may have become shorter since its size was read, so the text is cut to what arrived.
  text.resize(static_cast<std::size_t>(got));
  auto kept = Kept::parse(text);
  if (!kept) return;
  shared_->inbox->with([&](inbox::Inbox& in) { in.hide(kept->name); });
  shared_->keep.with([&](Keep& k) {
    ++k.starts;
    // The wish is set to match the agent; otherwise keep_forever would fill in its own default and
    // tick could drop the agent as a mismatch.
    k.wish = Wish{kept->folder, kept->kind, kept->model};
    k.warm = Warm{.name = kept->name,
                  .folder = kept->folder,
                  .kind = kept->kind,
                  .model = kept->model,
                  .opened = panex::Opened{kept->workspace_id, kept->pane_id},
                  .ready_since = shared_->clock->now(),
                  .start_number = k.starts,
                  .state = WarmState::ready};
  });
}

void ReadyAgent::keep_forever() {
  const task::Prefs prefs = task::Prefs::load_from(shared_->folder / "tasks.json");
  std::error_code ec;
  const std::string kind = prefs.most_used().value_or(std::string(agent_kind::word(agent_kind::Kind::claude)));
  if (prefs.last_folder && std::filesystem::is_directory(*prefs.last_folder, ec))
    shared_->keep.with([&](Keep& k) {
      // A wish set by adopt or want comes before this default from the stored task preferences.
      if (!k.wish) k.wish = Wish{*prefs.last_folder, kind, std::nullopt};
    });
  // The thread's own copy of the settings: a look at a file left alone costs one stat.
  settings::Kept kept;
  for (;;) {
    tick(kept.now().keep_agent_ready);
    shared_->clock->sleep(kTick);
  }
}

void ReadyAgent::tick() { tick(settings::Settings::load().keep_agent_ready); }

void ReadyAgent::tick(bool keep_ready) {
  Shared& s = *shared_;
  const auto setup = s.setup->with([](vorn::Setup& x) { return x; });
  if (setup.state != vorn::SetupState::ready || setup.stop || !keep_ready) return retire();
  auto keep = s.keep.lock();
  if (keep->warm) {
    const Warm& warm = *keep->warm;
    const bool mismatch = keep->wish && !matches(*keep->wish, warm);
    // An agent with a request waiting stays even when the wish has moved on, since the start
    // thread still has to deliver that request.
    const bool free_to_go = mismatch && !warm.request;
    bool go = free_to_go;
    // Before the settle time is over, absence from the inbox proves nothing. Afterwards it means
    // the agent is gone and its place can be filled again.
    if (warm.state == WarmState::ready && warm.ready_since && s.clock->now() - *warm.ready_since > kSettle)
      go = !s.inbox->with([&](inbox::Inbox& in) { return in.has(warm.name); }) || free_to_go;
    if (!go) return;
    Warm gone = std::move(*keep->warm);
    // Moving the value out leaves the optional filled, so it takes a reset to free the place.
    keep->warm.reset();
    { auto release = std::move(keep); }
    let_go(gone);
    // The lock was open while the old agent was let go, so another thread may have filled the
    // place in the meantime; a second start must not follow.
    keep = s.keep.lock();
    if (keep->warm) return;
  }
  // After three failures in a row no start is made until want brings a different wish.
  if (!keep->wish || keep->failures > 2 || (keep->not_before && s.clock->now() < *keep->not_before)) return;
  std::set<std::string> launching;
  const bool starting = s.launches->with([&](vorn::Launches& launches) {
    for (const auto& l : launches) launching.insert(l.name);
    return std::ranges::any_of(launches, [](const vorn::Launch& l) { return l.state == vorn::LaunchState::starting; });
  });
  // Another launch that is still starting holds this one back; a later tick looks again.
  if (starting) return;
  const std::uint64_t number = ++keep->starts;
  const Wish wish = *keep->wish;
  const std::string name = s.inbox->with([&](inbox::Inbox& in) {
    // A handed name is reserved until the inbox finds it; from then on the inbox lookup below
    // keeps it from being reused.
    std::erase_if(keep->handed, [&](const std::string& n) { return in.find(n) != nullptr; });
    std::string free = free_name(name_base(wish.folder), [&](const std::string& n) {
      return in.find(n) != nullptr || launching.contains(n) || keep->handed.contains(n);
    });
    // Hidden in the same locked step that picks the name, before a terminal with that name is
    // opened.
    in.hide(free);
    return free;
  });
  // Stored before the lock is released, so a tick on another thread finds the place taken and
  // starts nothing.
  keep->warm =
      Warm{.name = name, .folder = wish.folder, .kind = wish.kind, .model = wish.model, .start_number = number};
  { auto release = std::move(keep); }
  threads::spawn([self = *this, number, name, wish]() mutable { self.start(number, name, wish); });
}

// Runs on its own thread and doesn't hold the ready lock while the launcher works. The agent may
// be let go or replaced during those calls, so current is checked again each time the shared state
// is to be changed.
void ReadyAgent::start(std::uint64_t number, std::string name, Wish wish) {
  Shared& s = *shared_;
  clocks::Timings timings(fmt::format("ready agent {}", name), *s.clock);
  const auto current = [&](const Keep& k) { return k.warm && k.warm->start_number == number; };
  // Nothing is opened for a program that isn't there: the back-off alone.
  if (auto missing = s.launcher->missing(wish.kind)) return failed(number, name, std::nullopt, *missing);
  auto opened = s.launcher->open(wish.folder, name);
  if (!opened)
    return failed(number, name, std::nullopt,
                  fmt::format("Couldn't open a terminal for it ({}).", opened.error().text()));
  timings.mark("terminal opened");
  // Once the terminal is stored, whoever removes the agent can close it. If the agent was removed
  // earlier, its entry had no terminal yet, so this thread has to close it.
  const bool still = s.keep.with([&](Keep& k) {
    if (!current(k)) return false;
    k.warm->opened = *opened;
    return true;
  });
  if (!still) {
    (void)s.launcher->close(*opened);
    return;
  }
  auto asking = s.launcher->start_model(name, wish.kind, opened->root_pane, wish.model);
  if (!asking) return failed(number, name, *opened, fmt::format("Couldn't start it ({}).", asking.error().text()));
  timings.mark("agent started");
  if (*asking) {
    // A claim made before this point showed its launch as starting, so that is corrected here. A
    // later claim sees the asking state and shows it by itself.
    const bool waited = s.keep.with([&](Keep& k) {
      if (!current(k)) return false;
      k.warm->state = WarmState::asking;
      return k.warm->request.has_value();
    });
    if (waited) s.update_launch(name, vorn::LaunchState::asking, std::string(start_waits::asking_first));
  }
  const auto within = *asking ? start_waits::answered_within : start_waits::ready_within;
  if (auto ready = s.launcher->wait_ready(name, within); !ready)
    return failed(number, name, *opened, fmt::format("It didn't become ready ({}).", ready.error().text()));
  timings.mark("agent ready");
  enum class Next { stale, request, keep } next = Next::keep;
  std::string request;
  // Settled in one locked step: a claim comes either before it, and its request is picked up here,
  // or after it, and finds a ready agent.
  s.keep.with([&](Keep& k) {
    if (!current(k)) {
      next = Next::stale;
    } else if (k.warm->request) {
      next = Next::request;
      request = std::move(*k.warm->request);
      // The agent leaves keep now, so its name is reserved here until the inbox finds it.
      k.handed.insert(k.warm->name);
      k.warm.reset();
    } else {
      k.warm->state = WarmState::ready;
      k.warm->ready_since = s.clock->now();
      k.failures = 0;
      // Under the lock, so that a claim can't remove the record before it
      // is written and leave it naming an agent already handed a request.
      s.keep_on_disk(Kept{name, wish.folder, wish.kind, wish.model, opened->workspace_id, opened->root_pane});
    }
  });
  switch (next) {
    case Next::stale:
      (void)s.launcher->close(*opened);
      s.unhide_unless_warm(name);
      return;
    case Next::request:
      if (auto typed = s.launcher->prompt(name, request); !typed) {
        s.update_launch(
            name, vorn::LaunchState::failed,
            fmt::format("Your request wasn't sent ({}). Send it again from the inbox.", typed.error().text()));
      } else {
        timings.mark("request sent");
        s.launches->with([&](vorn::Launches& l) { vorn::end_launch(l, name); });
      }
      // The place is empty again, so this can start a successor without waiting for the next
      // round.
      return tick();
    case Next::keep:
      return;
  }
}

void ReadyAgent::failed(std::uint64_t number, const std::string& name, const std::optional<panex::Opened>& opened,
                        const std::string& message) {
  Shared& s = *shared_;
  if (opened) (void)s.launcher->close(*opened);
  const bool waited = s.keep.with([&](Keep& k) {
    // A stale start must not remove its successor or count against it.
    if (!k.warm || k.warm->start_number != number) return false;
    const bool request = k.warm->request.has_value();
    k.warm.reset();
    ++k.failures;
    // The pause grows with failures in a row: 20 seconds after the first, 40 after the second.
    // After the third, tick holds back whatever the time.
    k.not_before = s.clock->now() + kBackOff * k.failures;
    return request;
  });
  s.unhide_unless_warm(name);
  // Without a waiting request there is no launch to report on, so the failure goes unreported.
  if (waited) s.update_launch(name, vorn::LaunchState::failed, opened ? message + " Closed its terminal." : message);
}

// The caller must have taken the agent out of keep already, or its name would stay hidden. The
// record goes first, so that a later run doesn't adopt an agent being closed; the name is shown
// again after the close, which the caller doesn't wait for.
void ReadyAgent::let_go(const Warm& warm) {
  shared_->remove_record();
  threads::spawn([shared = shared_, warm] {
    if (warm.opened) (void)shared->launcher->close(*warm.opened);
    shared->unhide_unless_warm(warm.name);
  });
}

void ReadyAgent::retire() {
  auto gone = shared_->keep.with([](Keep& k) -> std::optional<Warm> {
    // An agent with a request is left to its start thread, even when agents are no longer to be
    // kept ready.
    if (!k.warm || k.warm->request) return std::nullopt;
    std::optional<Warm> out = std::move(k.warm);
    k.warm.reset();
    return out;
  });
  if (gone) let_go(*gone);
}

void ReadyAgent::want(const std::string& folder, const std::string& kind, const std::optional<std::string>& model) {
  shared_->keep.with([&](Keep& k) {
    // Repeating the same wish keeps the back-off in force; a different one starts with a clean
    // count.
    if (!k.wish || !matches(*k.wish, folder, kind, model)) {
      k.failures = 0;
      k.not_before.reset();
    }
    k.wish = Wish{folder, kind, model};
  });
  // Called after the lock above is released, since tick takes it itself.
  tick();
}

// Until the inbox finds this name, tick won't give it to a new agent.
void ReadyAgent::keep_free(const std::string& name) {
  shared_->keep.with([&](Keep& k) { k.handed.insert(name); });
}

// An empty result means that no agent fits or that its single place for a request is taken;
// nothing has changed then. A name means the request was typed in or left for the start thread,
// and a failure that typing it didn't work.
Claimed ReadyAgent::claim(const std::string& folder, const std::string& kind, const std::optional<std::string>& model,
                          const std::string& request) {
  Shared& s = *shared_;
  std::optional<Warm> taken;
  {
    auto keep = s.keep.lock();
    if (!keep->warm || !matches(Wish{keep->warm->folder, keep->warm->kind, keep->warm->model}, folder, kind, model) ||
        keep->warm->request)
      return {};
    s.unhide(keep->warm->name);
    // Copied before the request is stored or the place emptied, so the code after the lock still
    // knows the state the claim found.
    taken = *keep->warm;
    if (keep->warm->state == WarmState::ready) {
      keep->handed.insert(keep->warm->name);
      keep->warm.reset();
    } else {
      // Shown before the start thread can see the request, so its end
      // always finds the record to remove.
      keep->warm->request = request;
      const bool asking = taken->state == WarmState::asking;
      s.set_launch({.name = taken->name,
                    .directory = taken->folder,
                    .state = asking ? vorn::LaunchState::asking : vorn::LaunchState::starting,
                    .message = asking ? std::optional<std::string>(start_waits::asking_first) : std::nullopt});
    }
    s.remove_record();
  }
  // Typed in outside the lock. For an agent that isn't ready yet, the start thread does this once
  // it is.
  if (taken->state == WarmState::ready) {
    clocks::Timings timings(taken->name, *s.clock);
    if (auto typed = s.launcher->prompt(taken->name, request); !typed)
      return {.failure =
                  fmt::format("Your request wasn't sent ({}). Send it again from the inbox.", typed.error().text())};
    timings.mark("request sent to the ready agent");
  }
  // Can start a successor for an agent just handed over. While a request still waits, the occupied
  // place makes this return early.
  tick();
  return {.name = taken->name};
}

// Gives 0 when a claim could be typed in at once, 1 when it would wait for the start to finish,
// and 2 when no agent fits or the one there is already claimed.
int ReadyAgent::readiness(const std::string& folder, const std::string& kind, const std::optional<std::string>& model) {
  return shared_->keep.with([&](Keep& k) {
    if (!k.warm || !matches(Wish{k.warm->folder, k.warm->kind, k.warm->model}, folder, kind, model) || k.warm->request)
      return 2;
    return k.warm->state == WarmState::ready ? 0 : 1;
  });
}

std::optional<std::string> ReadyAgent::name() {
  return shared_->keep.with([](Keep& k) { return k.warm ? std::optional(k.warm->name) : std::nullopt; });
}

std::set<std::string> ReadyAgent::names() {
  return shared_->keep.with([](Keep& k) {
    // Includes names already handed out but not yet dropped by tick, besides the agent being kept.
    std::set<std::string> out = k.handed;
    if (k.warm) out.insert(k.warm->name);
    return out;
  });
}

void keep_an_agent_ready(ReadyAgent keeper) {
  // Adopting is finished before the thread starts; otherwise the first tick could start a second
  // agent beside the recorded one.
  keeper.adopt();
  threads::spawn([keeper]() mutable { keeper.keep_forever(); });
}

}  // namespace ready
