/*
 * Sorts the watched agents into those that need the person and those still working, and hands both
 * lists to the shared away log, which builds the summary from the given time until now.
 */
#include "service/away_requests.h"

#include <algorithm>

#include "away/away.h"
#include "away_watch/away_watch.h"
#include "inbox/inbox.h"
#include "service/service.h"

namespace service {
namespace {

using away_watch::look_away;
using away_watch::looks;
using away_watch::watched;

Outcome away_summary(Parts& service, const AwayParams& p) {
  look_away(service);
  const auto shown = watched(service);
  const auto& entries = shown->entries;
  std::vector<away::Waiting> waiting;
  std::vector<std::string> working;
  for (const away::Look& look : looks(entries, away_watch::talk_waiting(service), *service.kept().found())) {
    // An agent can need the person without a question to show; its text is then empty.
    if (look.now == away::Now::needs_you) waiting.push_back({look.agent, look.project, look.question.value_or("")});
    if (look.now == away::Now::working) working.push_back(look.agent);
  }
  const std::uint64_t until = wall_seconds(service);
  auto summary = away::shared().with([&](away::Log& log) { return log.summary(p.since, until, waiting, working); });
  // The summary may still name waiting agents that are not among the entries read above, so these
  // are dropped and the person is not sent to an agent that has gone.
  std::erase_if(summary.waiting, [&](const away::Waiting& w) {
    return std::none_of(entries.begin(), entries.end(), [&](const inbox::Entry& e) { return e.target == w.agent; });
  });
  return nlohmann::json(summary);
}

}  // namespace

std::span<const Method> away_methods() {
  static const Method rows[] = {
      {"away.summary", decoded<AwayParams, away_summary>},
  };
  return rows;
}

}  // namespace service
