// The shared parts of `serve` that request handlers and loops both take:
// the inbox, the pane-server handles, the setup state, the pane size, the
// transcript cache, the launch and move records, the talk book, the
// overlaps, the launcher, the ready agent and the clock. A copy is cheap
// and shares every part: each connection thread and loop keeps its own.
// Each mutable part sits behind its own named lock, and no lock is held
// while the pane server is driven or a thread sleeps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "inbox/inbox.h"
#include "overlap/overlap.h"
#include "panex/flockets.h"
#include "panex/launcher.h"
#include "panex/records.h"
#include "parts/kept.h"
#include "question/question.h"
#include "ready/ready.h"
#include "session/session.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "vorn/launch.h"
#include "vorn/vorn.h"

namespace parts {

class Parts {
 public:
  // `clock` paces every screen watch and the answers' follow-up.
  Parts(locks::Shared<inbox::Inbox> inbox, panex::Flockets flockets, locks::Shared<vorn::Setup> setup,
        locks::Shared<panex::Size> size, locks::Shared<talk::Talk> talk, clocks::Clock& clock = clocks::real());

  locks::Named<inbox::Inbox>& inbox() const { return *inbox_; }
  const panex::Flockets& flockets() const { return flockets_; }
  locks::Named<vorn::Setup>& setup() const { return *setup_; }
  locks::Named<panex::Size>& size() const { return *size_; }
  locks::Named<session::Sessions>& sessions() const { return *sessions_; }
  locks::Named<vorn::Launches>& launches() const { return *launches_; }
  locks::Named<vorn::Moves>& moves() const { return *moves_; }
  locks::Named<talk::Talk>& talk() const { return *talk_; }
  locks::Named<overlap::Tracker>& overlaps() const { return *overlaps_; }
  // The agents' descriptions the listing reads (parts/kept.h).
  Kept& kept() const { return *kept_; }
  ready::ReadyAgent& ready() const { return *ready_; }
  // Starts, resumes and prompts agents in the service's own instance.
  panex::Launcher& launcher() const { return *launcher_; }
  std::shared_ptr<panex::Launcher> shared_launcher() const { return launcher_; }
  // In place of the pane-server launcher made at construction; set before
  // the parts are copied (tests, and `serve` with the talk wiring).
  void use_launcher(std::shared_ptr<panex::Launcher> launcher) {
    launcher_ = launcher;
    ready_->use_launcher(std::move(launcher));
  }
  clocks::Clock& clock() const { return *clock_; }
  // The environment the handlers and the sessions cache read (home folder,
  // task root, agents' folders): the process's own unless a test gives one
  // before the parts are copied; it must outlive every copy.
  const env::Env& env() const { return *env_; }
  void use_env(const env::Env& env) {
    env_ = &env;
    sessions_->with([&](session::Sessions& s) { s.use_env(env); });
  }

 private:
  locks::Shared<inbox::Inbox> inbox_;
  panex::Flockets flockets_;
  locks::Shared<vorn::Setup> setup_;
  locks::Shared<panex::Size> size_;
  locks::Shared<session::Sessions> sessions_;
  locks::Shared<vorn::Launches> launches_;
  locks::Shared<vorn::Moves> moves_;
  locks::Shared<talk::Talk> talk_;
  locks::Shared<overlap::Tracker> overlaps_;
  std::shared_ptr<Kept> kept_;
  std::shared_ptr<panex::Launcher> launcher_;
  std::shared_ptr<ready::ReadyAgent> ready_;
  clocks::Clock* clock_;
  const env::Env* env_ = &env::process();
};

// A question copied out of the inbox with the place of its agent.
struct Asking {
  question::Question question;
  panex::Origin origin = panex::Origin::Yours;
  std::string pane_id;
};

// A copy of the target's entry.
std::optional<inbox::Entry> entry_of(Parts& service, const std::string& target);
// Now in whole seconds since the Unix epoch; 0 before it.
std::uint64_t wall_seconds(Parts& service);
// What the agent's transcript says of it.
std::optional<session::Summary> summary(Parts& service, const inbox::Entry& entry);

}  // namespace parts
