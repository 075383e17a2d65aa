// The one object of `serve` that request handlers and loops work on: the
// shared parts (the inbox, the pane-server handles, the named locks, the
// stores and the clock). A copy is cheap and shares every part: each
// connection thread and loop keeps its own. Each mutable part sits behind
// its own named lock, and no lock is held while the pane server is driven
// or a thread sleeps.
//
// The request handlers are free functions on `Service&`, one file pair per
// request family (`<family>_requests.h`, `inbox_answer.h`...), and the
// method table lists the families in one place (dispatch.cpp).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "cloud/cloud.h"
#include "inbox/inbox.h"
#include "overlap/overlap.h"
#include "panex/error.h"
#include "panex/flockets.h"
#include "panex/launcher.h"
#include "panex/records.h"
#include "process/process.h"
#include "question/question.h"
#include "service/envelope.h"
#include "service/ready/ready.h"
#include "service/secret.h"
#include "session/session.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "vorn/launch.h"
#include "vorn/vorn.h"

namespace service {

class Kept;

class Service {
 public:
  // `clock` paces every screen watch and the answers' follow-up; `cloud`,
  // when given, sees every request first.
  Service(locks::Shared<inbox::Inbox> inbox, panex::Flockets flockets, locks::Shared<vorn::Setup> setup,
          locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk,
          clocks::Clock& clock = clocks::real(), std::shared_ptr<cloud::Link> cloud = nullptr);

  // Binds the app socket and serves it on this thread; returns only with
  // the failure of setting up.
  std::string listen();

  // Answers one connection's lines in order until it ends.
  void serve(process::Fd connection);

  // The reply line for one request line, without its line feed.
  std::string respond(std::string_view line);

  // The handler of `method`; an unknown method is the failure
  // "unknown_method".
  Outcome dispatch(std::string_view method, const nlohmann::json& params);

  // The shared parts, as the request handlers reach them.
  locks::Named<inbox::Inbox>& inbox() const { return *inbox_; }
  const panex::Flockets& flockets() const { return flockets_; }
  locks::Named<vorn::Setup>& setup() const { return *setup_; }
  locks::Named<panex::Size>& size() const { return *size_; }
  locks::Named<session::Sessions>& sessions() const { return *sessions_; }
  locks::Named<vorn::Launches>& launches() const { return *launches_; }
  locks::Named<vorn::Moves>& moves() const { return *moves_; }
  locks::Named<talk::Talk>& talk() const { return *talk_; }
  locks::Named<overlap::Tracker>& overlaps() const { return *overlaps_; }
  // The agents' descriptions the listing reads (service/internal/kept.h).
  Kept& kept() const { return *kept_; }
  ready::ReadyAgent& ready() const { return *ready_; }
  // Starts, resumes and prompts agents in the service's own instance.
  panex::Launcher& launcher() const { return *launcher_; }
  std::shared_ptr<panex::Launcher> shared_launcher() const { return launcher_; }
  // In place of the pane-server launcher made at construction; set before
  // the service is copied (tests, and `serve` with the talk wiring).
  void use_launcher(std::shared_ptr<panex::Launcher> launcher) {
    launcher_ = launcher;
    ready_->use_launcher(std::move(launcher));
  }
  clocks::Clock& clock() const { return *clock_; }

 private:
  locks::Shared<inbox::Inbox> inbox_;
  panex::Flockets flockets_;
  locks::Shared<vorn::Setup> setup_;
  locks::Shared<panex::Size> size_;
  locks::Shared<session::Sessions> sessions_;
  locks::Shared<vorn::Launches> launches_;
  locks::Shared<vorn::Moves> moves_;
  std::shared_ptr<Secret> secret_;
  locks::Shared<talk::Talk> talk_;
  locks::Shared<overlap::Tracker> overlaps_;
  std::shared_ptr<Kept> kept_;
  std::shared_ptr<panex::Launcher> launcher_;
  std::shared_ptr<ready::ReadyAgent> ready_;
  clocks::Clock* clock_;
  std::shared_ptr<cloud::Link> cloud_;
};

// A question copied out of the inbox with the place of its agent.
struct Asking {
  question::Question question;
  panex::Origin origin = panex::Origin::Yours;
  std::string pane_id;
};

// A copy of the target's entry.
std::optional<inbox::Entry> entry_of(Service& service, const std::string& target);
// Now in whole seconds since the Unix epoch; 0 before it.
std::uint64_t wall_seconds(Service& service);
// What the agent's transcript says of it.
std::optional<session::Summary> summary(Service& service, const inbox::Entry& entry);

// A pane-server error as a request's failure: "panex_failed" with its text.
Failure from_panex(const panex::Error& error);

}  // namespace service
