// The app's door over the shared parts: the secret every request must
// carry, the cloud part that sees each request first, and the method
// table. A copy is cheap and shares every part: each connection thread
// keeps its own.
//
// The request handlers are free functions on the shared parts
// (`parts::Parts&`), one file pair per request family
// (`<family>_requests.h`, `inbox_answer.h`...); the method table is built
// from the families' rows (dispatch.h).
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "cloud/cloud.h"
#include "inbox/inbox.h"
#include "panex/flockets.h"
#include "panex/records.h"
#include "parts/parts.h"
#include "process/process.h"
#include "service/envelope.h"
#include "service/secret.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "vorn/vorn.h"

namespace service {

using parts::Asking;
using parts::Parts;

class Service : public Parts {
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

  // Starts the cloud marks keeper with hands over a copy of this service.
  void keep_marks();

 private:
  std::shared_ptr<Secret> secret_;
  std::shared_ptr<cloud::Link> cloud_;
};

}  // namespace service
