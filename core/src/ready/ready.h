// The ready-agent keeper: one agent started and idle in the service's own
// pane server, in the folder, of the kind and with the model the next task
// likely wants, hidden from the inbox while it waits. A task that asks for
// exactly that gets it at once (`claim`); a new wish replaces it; it is
// recorded in `ready-agent.json` beside settings.json so the next run of
// the service adopts it instead of starting another.
//
// Copies are cheap and share one state behind the "ready lock". Every
// decision is taken under it; while holding it the keeper takes "inbox
// lock" or "launches lock" alone and briefly, never the reverse. No
// pane-server call, thread start or file operation runs under it: starts
// and let-gos run on threads of their own, numbered so a stale start
// closes what it opened and changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "panex/launcher.h"
#include "sync/sync.h"
#include "vorn/launch.h"
#include "vorn/vorn.h"

namespace ready {

// Which agent to keep ready.
struct Wish {
  std::string folder;
  std::string kind;
  std::optional<std::string> model;
  bool operator==(const Wish&) const = default;
};

enum class WarmState { starting, asking, ready };

// The one agent kept ready, or being started.
struct Warm {
  std::string name;
  std::string folder;
  std::string kind;
  std::optional<std::string> model;
  std::optional<panex::Opened> opened;
  std::optional<std::string> request;  // handed over before it was ready
  std::optional<clocks::Steady> ready_since;
  std::uint64_t start_number = 0;
  WarmState state = WarmState::starting;
};

struct Keep {
  std::optional<Warm> warm;
  std::optional<Wish> wish;
  std::optional<clocks::Steady> not_before;
  std::uint64_t starts = 0;
  std::uint32_t failures = 0;
  // Names handed to tasks or given by launches that the inbox hasn't
  // listed yet: the next agent kept ready must not take one again.
  std::set<std::string> handed;
};

// ready-agent.json: one compact object, `model` only when set.
struct Kept {
  std::string name;
  std::string folder;
  std::string kind;
  std::optional<std::string> model;
  std::string workspace_id;
  std::string pane_id;
  bool operator==(const Kept&) const = default;

  std::string text() const;
  // None for anything but exactly one such object (no key twice).
  static std::optional<Kept> parse(std::string_view text);
};

// What `claim` gives: the agent's name, or the failure message.
struct Claimed {
  std::optional<std::string> name;
  std::optional<std::string> failure;
};

class ReadyAgent {
 public:
  // The record lies in `folder` (the settings folder); the settings and
  // the task preferences are read there too.
  ReadyAgent(std::shared_ptr<panex::Launcher> launcher, locks::Shared<vorn::Launches> launches,
             locks::Shared<inbox::Inbox> inbox, locks::Shared<vorn::Setup> setup, std::filesystem::path folder,
             clocks::Clock& clock = clocks::real());

  // Before any copy starts a thread.
  void use_launcher(std::shared_ptr<panex::Launcher> launcher);

  // Takes back the agent an earlier run recorded; once, before the loop.
  void adopt();
  // The keeper thread's body: a wish from the task preferences, then a
  // tick every 2 seconds.
  [[noreturn]] void keep_forever();
  void tick();
  void want(const std::string& folder, const std::string& kind, const std::optional<std::string>& model);
  // Nothing when no warm agent matches or one already has a request.
  Claimed claim(const std::string& folder, const std::string& kind, const std::optional<std::string>& model,
                const std::string& request);
  // A launch's agent is up under `name`: kept from the next agent kept
  // ready until the inbox lists it, as the launch record no longer does.
  void keep_free(const std::string& name);
  // 0 ready, 1 starting or asking, 2 none to be had.
  int readiness(const std::string& folder, const std::string& kind, const std::optional<std::string>& model);
  std::optional<std::string> name();
  // The names the keeper holds: the warm agent's and those handed over
  // that the inbox hasn't listed yet. A launch takes none of them.
  std::set<std::string> names();
  // Lets the warm agent go unless a request waits for it.
  void retire();

  Keep state();  // a copy, for tests
  std::filesystem::path record_path() const;

 private:
  struct Shared;
  // `tick` with the setting `keep_agent_ready` as read by the caller.
  void tick(bool keep_ready);
  void start(std::uint64_t number, std::string name, Wish wish);
  void failed(std::uint64_t number, const std::string& name, const std::optional<panex::Opened>& opened,
              const std::string& message);
  void let_go(const Warm& warm);
  std::shared_ptr<Shared> shared_;
};

}  // namespace ready

namespace ready {

// At `serve` start: adopts an earlier run's agent, then starts the
// keeper's thread.
void keep_an_agent_ready(ReadyAgent keeper);

}  // namespace ready
