/*
 * Takes one request line through a fixed series of gates to one reply line. The line is decoded
 * and its secret compared before anything acts on the method; then the cloud part may answer in
 * place of the handlers, and `only_read` may refuse. What is left goes to the method table, and
 * the cloud part may add to a successful outcome.
 */
#include "service/service.h"

#include <utility>

#include "base/json/decode.h"
#include "base/json/write.h"
#include "cloud/api/api.h"
#include "service/dispatch.h"
#include "service/internal/gates.h"
#include "service/mark_hands.h"
#include "service/request.h"
#include "sockets/sockets.h"

namespace service {

Service::Service(locks::Shared<inbox::Inbox> inbox, panex::Flockets flockets, locks::Shared<vorn::Setup> setup,
                 locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk,
                 clocks::Clock& clock, std::shared_ptr<cloud::Link> cloud)
    : Parts(std::move(inbox), std::move(flockets), std::move(setup), std::move(size), std::move(talk), clock),
      secret_(std::move(secret)),
      cloud_(std::move(cloud)) {}

std::string Service::respond(std::string_view line) {
  auto request = json::read<Request>(line);
  // The id is empty because nothing could be decoded from the line.
  if (!request) return envelope("", std::unexpected(Failure::bad_request(request.error())));
  if (!request->secret || !secret_->matches(*request->secret))
    return envelope(request->id,
                    std::unexpected(Failure::not_allowed("Only the Vorn app that started this service can do that.")));
  sockets::vouch();
  // The cloud part isn't given the id, so its answer gets it here.
  if (cloud_)
    if (auto answer = cloud_->intercept(request->method, request->params)) {
      (*answer)["id"] = request->id;
      return json::wire(*answer);
    }
  if (auto refusal = only_read(*this, request->method, request->params))
    return envelope(request->id, std::unexpected(*refusal));
  // A reply already in wire form can't be merged, so methods that the cloud merges skip this path.
  // Without a wire reply, the ordinary dispatch below runs.
  if (!cloud_ || !cloud_->merges(request->method))
    if (auto wire = app_methods().dispatch_wire(*this, request->method, request->params))
      return wire_envelope(request->id, *wire);
  Outcome outcome = dispatch(request->method, request->params);
  // A failure skips the merge and reaches the app unchanged.
  if (outcome && cloud_) outcome = cloud_->merge(request->method, std::move(*outcome));
  return envelope(request->id, std::move(outcome));
}

void Service::keep_marks() { cloud::api::keep_marks(std::make_shared<MarkHands>(*this)); }

}  // namespace service
