// "spend.today" and "spend.limit": today's token spend of the agents the
// inbox lists, and the daily limit. The ledger does the work; OpenCode's
// export, when due, runs outside its lock.
#include "inbox/inbox.h"
#include "service/service.h"
#include "spend/spend.h"

namespace service {
namespace {

Failure bad_params(std::string message) { return Failure{"bad_params", std::move(message)}; }

}  // namespace

// The session readers don't give an agent's log path yet, so every agent
// gets their reason.
Outcome Service::spend_today() {
  std::vector<spend::Agent> agents;
  for (const inbox::Entry& entry : inbox_->with([](inbox::Inbox& in) { return in.listed(); }))
    agents.push_back({entry.target, entry.kind, std::unexpected("its conversation couldn't be read")});
  return nlohmann::json(spend::report(spend::shared(), agents, wall_seconds(), spend::local_day, {}, *clock_));
}

Outcome Service::spend_limit(const nlohmann::json& params) {
  auto tokens = params.is_object() ? params.find("tokens") : params.end();
  if (!params.is_object() || tokens == params.end())
    return std::unexpected(bad_params("tokens is required: a number, or null for no limit"));
  std::optional<std::uint64_t> limit;
  if (!tokens->is_null()) {
    // Only a whole number as written: 100.0 and 1e3 are refused too.
    if (!tokens->is_number_unsigned() || tokens->get<std::uint64_t>() == 0)
      return std::unexpected(bad_params("tokens must be a whole number above zero, or null for no limit"));
    limit = tokens->get<std::uint64_t>();
  }
  spend::shared().with([&](spend::Ledger& ledger) {
    ledger.saved.limit = limit;
    ledger.save();
  });
  return spend_today();
}

}  // namespace service
