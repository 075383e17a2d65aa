/*
 * Decides when today's spend is read again and which limit warning is still owed. Given warnings
 * are stored as strings of day, space and level. The caller asks `newly` first and hands its level
 * to `told`; that second step is what keeps a warning from being given twice in a day.
 */
#include "vornkit/attention/spend_watch.h"

#include <algorithm>
#include <vector>

namespace VornKit {

using Level = VornShared::SpendLimit::Level;

namespace {

std::vector<std::string> toldList(const VornShared::UserDefaults& defaults) {
  std::vector<std::string> out;
  auto stored = defaults.object(SpendWatch::toldKey);
  if (!stored || !stored->is_array()) return out;
  for (const auto& each : *stored)
    if (each.is_string()) out.push_back(each.get<std::string>());
  return out;
}

std::string entry(const std::string& day, Level level) { return day + " " + std::string(VornShared::rawValue(level)); }

}  // namespace

bool SpendWatch::due(Instant now) {
  if (readAt && now - *readAt < every) return false;
  readAt = now;
  return true;
}

std::optional<Level> SpendWatch::newly(const VornShared::SpendToday& today) const {
  if (!today.limit || today.limit->level == Level::under) return std::nullopt;
  auto level = today.limit->level;
  auto list = toldList(defaults);
  auto holds = [&](Level l) { return std::find(list.begin(), list.end(), entry(today.day, l)) != list.end(); };
  if (holds(level)) return std::nullopt;
  // A day that was over and drops back to near, say after the limit was raised, gets no second,
  // weaker warning.
  if (level == Level::near && holds(Level::over)) return std::nullopt;
  return level;
}

void SpendWatch::told(Level level, const std::string& day) {
  auto list = toldList(defaults);
  // Entries not starting with this day go, so the list doesn't grow from day to day.
  std::erase_if(list, [&](const std::string& each) { return !each.starts_with(day); });
  list.push_back(entry(day, level));
  // A preference that can't be written only means the warning may come again.
  (void)defaults.set(toldKey, list);
}

}  // namespace VornKit
