// The one object of `serve` that request handlers and loops work on. A
// copy is cheap and shares every part: each connection thread and loop
// keeps its own. It grows with the handlers; for now it holds the inbox,
// the pane-server handles, the setup status, the own instance's pane size,
// the app secret, the talk book, the launches and the ready agent.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "inbox.h"
#include "panex/error.h"
#include "panex/records.h"
#include "process.h"
#include "service/envelope.h"
#include "service/flockets.h"
#include "service/launch.h"
#include "service/ready.h"
#include "service/secret.h"
#include "sync.h"
#include "talk/talk.h"
#include "vorn.h"

namespace service {

class Service {
 public:
  Service(locks::Shared<inbox::Inbox> inbox, Flockets flockets, locks::Shared<vorn::Setup> setup,
          locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk);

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
  const Flockets& flockets() const { return flockets_; }
  locks::Named<vorn::Setup>& setup() const { return *setup_; }
  locks::Named<Launches>& launches() const { return *launches_; }
  ready::ReadyAgent& ready() { return ready_; }

  // The gate for agents that run outside the pane server: a refusal, or none.
  std::optional<Failure> only_read(std::string_view method, const nlohmann::json& params);

  // Background loops; each starts its own thread and returns at once.
  void give_tools_to_running_agents(locks::Shared<talk::Tokens> tokens);
  void keep_an_agent_ready();
  void explain_questions();
  void answer_allowed_questions();
  void watch_away();
  void keep_marks();
  void conduct();

 private:
  locks::Shared<inbox::Inbox> inbox_;
  Flockets flockets_;
  locks::Shared<vorn::Setup> setup_;
  locks::Shared<panex::Size> size_;
  std::shared_ptr<Secret> secret_;
  locks::Shared<talk::Talk> talk_;
  locks::Shared<Launches> launches_;
  ready::ReadyAgent ready_;
};

// A pane-server error as a request's failure: "panex_failed" with its text.
Failure from_panex(const panex::Error& error);

}  // namespace service
