#include "service/service.h"

#include <utility>

#include "cloud/api.h"
#include "json/decode.h"
#include "service/request.h"
#include "service/state.h"

namespace service {

Service::Service(locks::Shared<inbox::Inbox> inbox, Flockets flockets, locks::Shared<vorn::Setup> setup,
                 locks::Shared<panex::Size> size, std::shared_ptr<Secret> secret, locks::Shared<talk::Talk> talk,
                 clocks::Clock& clock)
    : inbox_(std::move(inbox)),
      flockets_(std::move(flockets)),
      setup_(std::move(setup)),
      size_(std::move(size)),
      sessions_(locks::shared<session::Sessions>("sessions lock", clock)),
      launches_(locks::shared<Launches>("launches lock")),
      moves_(locks::shared<Moves>("moves lock")),
      secret_(std::move(secret)),
      talk_(std::move(talk)),
      overlaps_(locks::shared<overlap::Tracker>("overlaps lock")),
      clock_(&clock) {}

std::string Service::respond(std::string_view line) {
  auto request = json::read<Request>(line);
  if (!request) return envelope("", std::unexpected(Failure{"bad_request", request.error()}));
  if (!request->secret || !secret_->matches(*request->secret))
    return envelope(request->id, std::unexpected(Failure{"not_allowed",
                                                         "Only the Vorn app that started this service can do that."}));
  if (auto answer = cloud::api::intercept(request->method, request->params))
    return cloud::api::envelope(request->id, *answer);
  if (auto refusal = only_read(request->method, request->params))
    return envelope(request->id, std::unexpected(*refusal));
  Outcome outcome = dispatch(request->method, request->params);
  if (outcome) outcome = cloud::api::merge(request->method, std::move(*outcome));
  return envelope(request->id, outcome);
}

std::uint64_t Service::wall_seconds() const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_->wall().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<inbox::Entry> Service::entry_of(const std::string& target) {
  return inbox_->with([&](inbox::Inbox& in) -> std::optional<inbox::Entry> {
    const inbox::Entry* found = in.find(target);
    return found ? std::optional(*found) : std::nullopt;
  });
}

std::vector<router::AgentView> Service::agent_views() {
  auto listed = inbox_->with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<router::AgentView> views;
  for (const auto& entry : listed) {
    if (entry.origin == panex::Origin::Elsewhere) continue;
    auto about = summary(entry);
    views.push_back({.name = entry.target,
                     .title = about ? about->title : std::nullopt,
                     .kind = entry.kind,
                     .cwd = entry.cwd.value_or(""),
                     .state = std::string(state_word(entry))});
  }
  return views;
}

std::optional<session::Summary> Service::summary(const inbox::Entry& entry) {
  return sessions_->with([&](session::Sessions& sessions) {
    return sessions.summary(flockets_.of(entry.origin), entry.pane_id, entry.kind, entry.cwd);
  });
}

Failure from_panex(const panex::Error& error) { return Failure{"panex_failed", error.text()}; }

}  // namespace service
