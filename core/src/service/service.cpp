#include "service/service.h"

#include <utility>

#include "cloud/api.h"
#include "json/decode.h"
#include "service/request.h"

namespace service {

Service::Service(locks::Shared<inbox::Inbox> inbox, Flockets flockets, locks::Shared<vorn::Setup> setup,
                 locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk)
    : inbox_(std::move(inbox)),
      flockets_(std::move(flockets)),
      setup_(std::move(setup)),
      size_(std::move(size)),
      secret_(std::move(secret)),
      talk_(std::move(talk)),
      launches_(locks::shared<Launches>("launches lock")) {}

std::string Service::respond(std::string_view line) {
  auto request = json::read<Request>(line);
  if (!request) return envelope("", std::unexpected(Failure{"bad_request", request.error()}));
  if (!request->secret || !secret_->matches(*request->secret))
    return envelope(request->id,
                    std::unexpected(Failure{"not_allowed", "Only the Vorn app that started this service can do that."}));
  if (auto answer = cloud::api::intercept(request->method, request->params))
    return cloud::api::envelope(request->id, *answer);
  if (auto refusal = only_read(request->method, request->params)) return envelope(request->id, std::unexpected(*refusal));
  Outcome outcome = dispatch(request->method, request->params);
  if (outcome) outcome = cloud::api::merge(request->method, std::move(*outcome));
  return envelope(request->id, outcome);
}

Failure from_panex(const panex::Error& error) { return Failure{"panex_failed", error.text()}; }

// Agents outside the pane server come with the answer gates; until then
// nothing is refused here.
std::optional<Failure> Service::only_read(std::string_view, const nlohmann::json&) { return std::nullopt; }

}  // namespace service
