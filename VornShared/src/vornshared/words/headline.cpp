/*
 * Picks one sentence by how many agents wait: a quiet line for none, the agent's name for one, a
 * count with the age of the oldest wait for more. line() then joins the back note to it. The
 * current time is passed in, so the clock is never read here.
 */
#include "vornshared/words/headline.h"

#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornShared::Headline {
namespace {

std::optional<std::string> quiet(std::int64_t working, std::int64_t agents) {
  if (agents <= 0) return std::nullopt;
  if (working == 0) return L("All quiet.");
  if (working == 1) return L("All quiet. 1 agent working.");
  return L("All quiet. %lld agents working.", {working});
}

std::string waitingFor(std::int64_t count, Date oldest, Date now) {
  double seconds = std::chrono::duration<double>(now - oldest).count();
  // A start later than `now` counts as 0 minutes, and fractions are dropped: 119 seconds is 1
  // minute.
  auto minutes = static_cast<std::int64_t>(std::max(seconds, 0.0) / 60);
  if (minutes == 0) return L("%lld things need you", {count});
  if (minutes == 1) return L("%lld things need you, the oldest from 1 minute ago", {count});
  if (minutes < 60) return L("%lld things need you, the oldest from %lld minutes ago", {count, minutes});
  if (minutes < 120) return L("%lld things need you, the oldest from an hour ago", {count});
  // The branch above takes 60 to 119 minutes, so the number here runs from 2 to 23 and the plural
  // fits: 150 / 60 gives 2.
  if (minutes < 1440) return L("%lld things need you, the oldest from %lld hours ago", {count, minutes / 60});
  // Goes by elapsed time, from 24 up to 48 hours, not by the calendar day.
  if (minutes < 2880) return L("%lld things need you, the oldest from yesterday", {count});
  return L("%lld things need you, the oldest from %lld days ago", {count, minutes / 1440});
}

std::optional<std::string> mainLine(const std::vector<Waiting>& waiting, std::int64_t working, std::int64_t agents,
                                    Date now) {
  if (waiting.empty()) return quiet(working, agents);
  if (waiting.size() == 1) return L("%@ needs you", {waiting.front().name});
  auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                 [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
  return waitingFor(static_cast<std::int64_t>(waiting.size()), oldest->since, now);
}

}  // namespace

std::optional<std::string> line(const std::vector<Waiting>& waiting, std::int64_t working, std::int64_t agents,
                                const std::optional<std::string>& back, Date now) {
  auto main = mainLine(waiting, working, agents, now);
  if (!back) return main;
  if (!main) return back;
  return *back + " " + *main;
}

}  // namespace VornShared::Headline
