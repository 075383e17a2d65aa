#include "service/quit_requests.h"

#include "inbox/inbox.h"
#include "service/service.h"

namespace service {
namespace {

// Counts only the agents in the service's own terminals: those are the
// ones that quitting could stop.
Outcome quit_check(Parts& service) {
  size_t running = service.inbox().with([](inbox::Inbox& in) { return in.count(panex::Origin::Vorn); });
  return nlohmann::json{{"running_agents", running}, {"on_quit", json::word(settings::Settings::load().on_quit)}};
}

Outcome quit_remember(Parts&, const QuitParams& p) {
  auto saved = settings::update([&](settings::Settings& s) { s.on_quit = p.on_quit; });
  if (!saved)
    return std::unexpected(Failure::settings_not_saved("Vorn couldn't save that choice: " + saved.error().message()));
  return nlohmann::json{{"on_quit", json::word(saved->on_quit)}};
}

}  // namespace

std::span<const Method> quit_methods() {
  static const Method rows[] = {
      {"quit.check", plain<quit_check>},
      {"quit.remember", decoded<QuitParams, quit_remember>},
  };
  return rows;
}

}  // namespace service
