#include "service/spend_requests.h"

#include <filesystem>

#include "inbox/inbox.h"
#include "service/service.h"
#include "spend/spend.h"

namespace service {
namespace {

// Where the agent's usage is recorded, as the session readers locate it:
// a file per conversation, Mistral Vibe's store folder, or the OpenCode
// session that the export names.
std::expected<std::filesystem::path, std::string> log_of(Parts& service, const inbox::Entry& entry) {
  return session::path_shared(service.sessions(), service.flockets().of(entry.origin), entry.pane_id, entry.kind,
                              entry.cwd);
}

Outcome spend_today(Parts& service) {
  std::vector<spend::Agent> agents;
  for (const inbox::Entry& entry : service.inbox().with([](inbox::Inbox& in) { return in.listed(); }))
    agents.push_back({entry.target, entry.kind, log_of(service, entry)});
  static const spend::Stores stores = spend::session_stores();
  return nlohmann::json(
      spend::report(spend::shared(), agents, wall_seconds(service), spend::local_day, stores, service.clock()));
}

// The limit's params are read by hand: null is a value here (no limit),
// and only a whole number as written counts (100.0 and 1e3 are refused).
Outcome spend_limit(const Call& call) {
  const nlohmann::json& params = call.params;
  auto tokens = params.is_object() ? params.find("tokens") : params.end();
  if (!params.is_object() || tokens == params.end())
    return std::unexpected(Failure::bad_params("tokens is required: a number, or null for no limit"));
  std::optional<std::uint64_t> limit;
  if (!tokens->is_null()) {
    if (!tokens->is_number_unsigned() || tokens->get<std::uint64_t>() == 0)
      return std::unexpected(Failure::bad_params("tokens must be a whole number above zero, or null for no limit"));
    limit = tokens->get<std::uint64_t>();
  }
  // A limit that isn't on disk is not set: the one before stays.
  auto saved = spend::shared().with([&](spend::Ledger& ledger) {
    const auto before = ledger.saved.limit;
    ledger.saved.limit = limit;
    auto done = ledger.save();
    if (!done) ledger.saved.limit = before;
    return done;
  });
  if (!saved)
    return std::unexpected(Failure::settings_not_saved("Vorn couldn't save that choice: " + saved.error().message()));
  return spend_today(call.service);
}

}  // namespace

std::span<const Method> spend_methods() {
  static const Method rows[] = {
      {"spend.today", plain<spend_today>},
      {"spend.limit", spend_limit},
  };
  return rows;
}

}  // namespace service
