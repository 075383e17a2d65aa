#include "service/service.h"

#include <utility>

#include "elsewhere/elsewhere.h"
#include "base/json/decode.h"
#include "base/json/write.h"
#include "panex_launcher/panex_launcher.h"
#include "service/internal/gates.h"
#include "service/internal/kept.h"
#include "service/request.h"
#include "settings/settings.h"

namespace service {

Service::Service(locks::Shared<inbox::Inbox> inbox, panex::Flockets flockets, locks::Shared<vorn::Setup> setup,
                 locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk,
                 clocks::Clock& clock, std::shared_ptr<cloud::Link> cloud)
    : inbox_(std::move(inbox)),
      flockets_(std::move(flockets)),
      setup_(std::move(setup)),
      size_(std::move(size)),
      sessions_(locks::shared<session::Sessions>(
          "sessions lock", clock,
          session::Outside{.transcript = elsewhere::transcript, .transcripts = elsewhere::transcripts})),
      launches_(locks::shared<vorn::Launches>("launches lock")),
      moves_(locks::shared<vorn::Moves>("moves lock")),
      secret_(std::move(secret)),
      talk_(std::move(talk)),
      overlaps_(locks::shared<overlap::Tracker>("overlaps lock")),
      kept_(std::make_shared<Kept>()),
      launcher_(std::make_shared<panex::PanexLauncher>(flockets_.yours, flockets_.vorn, panex::Wiring{}, clock)),
      ready_(std::make_shared<ready::ReadyAgent>(launcher_, launches_, inbox_, setup_, settings::path().parent_path(),
                                                 clock)),
      clock_(&clock),
      cloud_(std::move(cloud)) {}

std::string Service::respond(std::string_view line) {
  auto request = json::read<Request>(line);
  if (!request) return envelope("", std::unexpected(Failure::bad_request(request.error())));
  if (!request->secret || !secret_->matches(*request->secret))
    return envelope(request->id,
                    std::unexpected(Failure::not_allowed("Only the Vorn app that started this service can do that.")));
  if (cloud_)
    if (auto answer = cloud_->intercept(request->method, request->params)) {
      (*answer)["id"] = request->id;
      return json::wire(*answer);
    }
  if (auto refusal = only_read(*this, request->method, request->params))
    return envelope(request->id, std::unexpected(*refusal));
  Outcome outcome = dispatch(request->method, request->params);
  if (outcome && cloud_) outcome = cloud_->merge(request->method, std::move(*outcome));
  return envelope(request->id, outcome);
}

std::uint64_t wall_seconds(Service& service) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(service.clock().wall().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<inbox::Entry> entry_of(Service& service, const std::string& target) {
  return service.inbox().with([&](inbox::Inbox& in) -> std::optional<inbox::Entry> {
    const inbox::Entry* found = in.find(target);
    return found ? std::optional(*found) : std::nullopt;
  });
}

std::optional<session::Summary> summary(Service& service, const inbox::Entry& entry) {
  return service.sessions().with([&](session::Sessions& sessions) {
    return sessions.summary(service.flockets().of(entry.origin), entry.pane_id, entry.kind, entry.cwd);
  });
}

Failure from_panex(const panex::Error& error) { return Failure::panex_failed(error.text()); }

}  // namespace service
