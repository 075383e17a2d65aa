/*
 * Turns the agents' logs into one day's report of tokens, cost and share of the limit.
 * Ledger::today brings a source per log up to date, keeps each log's use for the day in `saved`,
 * merges those uses by target and builds rows, total and limit from the result. The kept use
 * outlives the source, so an agent that is gone still shows for the rest of the day. report is the
 * way in for a shared ledger: it runs the OpenCode exports without the lock, then takes the lock
 * to hand them over and call today.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "prices/prices.h"
#include "spend/spend.h"
#include "base/utf8/utf8.h"

namespace spend {
namespace {

namespace fs = std::filesystem;

// Rounds halves away from zero: 1.23456 at 4 decimals becomes 12345.6, then 12346, then 1.2346.
double rounded(double x, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(x * scale) / scale;
}

// With no reason given, the row keeps Row's default state. today uses that for an agent whose log
// could be read but has no use for the day.
Row empty_row(const Agent& agent, std::optional<std::string> why) {
  Row row;
  row.target = agent.target;
  row.kind = agent.kind;
  if (why) row.state = State::not_recorded, row.why = std::move(why);
  return row;
}

struct Merged {
  std::string kind;  // of the first kept entry met
  Used used;
};

// The cost is left out when all tokens are unpriced, which includes no tokens at all. With 500
// tokens of which 200 are unpriced, it is the cost of the other 300, and `unpriced` tells how many
// are left out.
Total total_of(const std::map<std::string, Merged>& merged) {
  Used all;
  for (const auto& [target, m] : merged) all.merge(m.used);
  Total total;
  total.tokens = Counted::of(all.tokens);
  if (total.tokens.total != all.unpriced) total.usd = rounded(all.usd, 4);
  total.unpriced = all.unpriced;
  total.agents = merged.size();
  return total;
}

// The level comes from the exact ratio and only the share is rounded. 7996 of 10000 gives a share
// of 0.8 but is still `under`, as 0.7996 is below 0.8; 8000 is `near` and 10000 is `over`. The
// limit must not be 0.
std::optional<Limit> limit_of(std::optional<std::uint64_t> limit, std::uint64_t used) {
  if (!limit) return std::nullopt;
  const double ratio = static_cast<double>(used) / static_cast<double>(*limit);
  return Limit{*limit, rounded(ratio, 3), ratio >= 1.0 ? Level::over : ratio >= 0.8 ? Level::near : Level::under};
}

// Counted rows first, then the most tokens, then the target.
void sort_rows(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.state != b.state) return a.state == State::tokens;
    if (a.tokens.total != b.tokens.total) return a.tokens.total > b.tokens.total;
    return a.target < b.target;
  });
}

std::string_view word(State state) { return state == State::tokens ? "tokens" : "not_recorded"; }

std::string_view word(Level level) {
  switch (level) {
    case Level::under:
      return "under";
    case Level::near:
      return "near";
    case Level::over:
      return "over";
  }
  return "under";
}

nlohmann::json usd_json(const std::optional<double>& usd) { return usd ? nlohmann::json(*usd) : nlohmann::json(); }

}  // namespace

void to_json(nlohmann::json& out, const Counted& c) {
  out = {{"input", c.input},
         {"output", c.output},
         {"cache_read", c.cache_read},
         {"cache_write", c.cache_write},
         {"total", c.total}};
}

Counted Counted::of(const Tokens& t) { return {t.input, t.output, t.cache_read, t.cache_write, t.total()}; }

// The map hands the names over in order and the sort is stable, so models with equal counts stay
// in name order: {a: 5, b: 9, c: 5} gives b, a, c.
std::vector<std::string> by_tokens(const std::map<std::string, std::uint64_t>& models) {
  std::vector<std::pair<std::string, std::uint64_t>> sorted(models.begin(), models.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names;
  for (auto& [name, n] : sorted) names.push_back(std::move(name));
  return names;
}

// Stricter than total_of: one unpriced token leaves the row without a cost, while the total still
// shows what could be priced.
Row Row::of(std::string target, std::string kind, const Used& used, bool ended) {
  Row row;
  row.target = std::move(target);
  row.kind = std::move(kind);
  row.tokens = Counted::of(used.tokens);
  if (used.unpriced == 0 && row.tokens.total > 0) row.usd = rounded(used.usd, 4);
  row.models = by_tokens(used.models);
  row.unpriced_models.assign(used.unpriced_models.begin(), used.unpriced_models.end());
  row.ended = ended;
  return row;
}

// An unknown cost is written as null, but "why" is a key only when there is a reason.
void to_json(nlohmann::json& out, const Row& row) {
  out = {{"target", row.target},
         {"kind", row.kind},
         {"state", word(row.state)},
         {"tokens", row.tokens},
         {"usd", usd_json(row.usd)},
         {"models", row.models},
         {"unpriced_models", row.unpriced_models},
         {"ended", row.ended}};
  if (row.why) out["why"] = *row.why;
}

void to_json(nlohmann::json& out, const Today& today) {
  nlohmann::json limit;
  if (today.limit)
    limit = {{"tokens", today.limit->tokens}, {"share", today.limit->share}, {"level", word(today.limit->level)}};
  out = {{"day", today.day},
         {"agents", today.agents},
         {"total",
          {{"tokens", today.total.tokens},
           {"usd", usd_json(today.total.usd)},
           {"unpriced", today.total.unpriced},
           {"agents", today.total.agents}}},
         {"limit", limit},
         {"prices_as_of", today.prices_as_of}};
}

// Must run with the ledger to itself, as it changes both `sources` and `saved`; report calls it
// under the lock. The clamp on `now` keeps the cast to a signed number from turning negative.
Today Ledger::today(const std::vector<Agent>& agents, std::uint64_t now, const DayOf& day_of, const Stores& stores) {
  const std::string day = day_of(static_cast<std::int64_t>(std::min<std::uint64_t>(now, INT64_MAX)));
  // Copied before the day can roll over, so that a new day alone counts as a change and is saved.
  const Saved before = saved;
  if (saved.day != day) {
    saved.day = day;
    saved.kept.clear();
  }

  std::map<std::string, std::string> why;
  std::set<fs::path> in_use;
  for (const Agent& agent : agents) {
    auto kind = agent_kind::parse(agent.kind);
    if (!kind) {
      why[agent.target] = "Vorn doesn't read this agent's log for token counts";
      continue;
    }
    if (!agent.log) {
      why[agent.target] = agent.log.error();
      continue;
    }
    const fs::path& log = *agent.log;
    in_use.insert(log);
    // try_emplace leaves a source that is already there untouched, so what it has read so far is
    // kept between reports.
    Source& source = sources.try_emplace(log, *kind).first->second;
    source.refresh(log, stores);
    // A log without any replies yet counts as plain zero use. Only replies without counts give the
    // reason below.
    if (source.recorded || !source.replied) {
      Used used = source.used_on(day, day_of);
      // The key is the log, not the agent, so reading the log again replaces its entry instead of
      // adding to it.
      if (used.tokens.total() > 0) saved.kept[utf8::lossy(log.native())] = {agent.target, agent.kind, std::move(used)};
    } else {
      why[agent.target] = "its log doesn't record token counts";
    }
  }
  // Drops the reading state of logs that no listed agent has now. Their entries in saved.kept stay
  // and still count today.
  std::erase_if(sources, [&](const auto& entry) { return !in_use.contains(entry.first); });

  // One target can have several logs in a day, and their uses add up to a single row.
  std::map<std::string, Merged> merged;
  for (const auto& [path, kept] : saved.kept) {
    auto [at, fresh] = merged.try_emplace(kept.target, Merged{kept.kind, {}});
    at->second.used.merge(kept.used);
  }

  Today out;
  out.day = day;
  std::set<std::string> shown;
  for (const Agent& agent : agents) {
    // A target listed twice gets one row, from its first agent.
    if (!shown.insert(agent.target).second) continue;
    // Kept use comes before a reason, so an agent whose log can't be read now still shows what was
    // counted earlier in the day.
    if (auto use = merged.find(agent.target); use != merged.end())
      out.agents.push_back(Row::of(agent.target, agent.kind, use->second.used, false));
    else if (auto reason = why.find(agent.target); reason != why.end())
      out.agents.push_back(empty_row(agent, reason->second));
    else
      out.agents.push_back(empty_row(agent, std::nullopt));
  }
  // Targets with use today that are no longer among the agents are shown as ended.
  for (const auto& [target, m] : merged)
    if (!shown.contains(target)) out.agents.push_back(Row::of(target, m.kind, m.used, true));
  sort_rows(out.agents);

  out.total = total_of(merged);
  out.limit = limit_of(saved.limit, out.total.tokens.total);
  out.prices_as_of = std::string(prices::AS_OF);
  // Written only when the day or some log's use has changed. The report is built from memory, so a
  // failed write doesn't stop it.
  if (saved != before) (void)save();
  return out;
}

// Works in three steps: list the exports that are due under the lock, run them without it, then
// lock again to store them and build the report. Other users of the ledger don't wait while
// exports run.
Today report(locks::Named<Ledger>& ledger, const std::vector<Agent>& agents, std::uint64_t now, const DayOf& day_of,
             const Stores& stores, clocks::Clock& clock) {
  struct Due {
    fs::path log;
    Export what;
  };
  std::vector<Due> due;
  {
    auto held = ledger.lock();
    for (const Agent& agent : agents) {
      if (agent_kind::parse(agent.kind) != Kind::opencode || !agent.log) continue;
      Source& source = held->sources.try_emplace(*agent.log, Kind::opencode).first->second;
      // The log may already have a source of another kind, which try_emplace returns as it is.
      if (source.kind != Kind::opencode) continue;
      if (auto what = source.export_due(*agent.log, stores, clock.now())) due.push_back({*agent.log, std::move(*what)});
    }
  }
  std::vector<std::pair<Due, nlohmann::json>> exported;
  // Without an export function, or when it gives nothing, the log is passed over and the report
  // goes on with what its source has.
  for (auto& d : due)
    if (auto got = stores.opencode_export ? stores.opencode_export(d.what.id) : std::nullopt)
      exported.emplace_back(std::move(d), std::move(*got));

  auto held = ledger.lock();
  for (const auto& [d, got] : exported) {
    // Looked up anew, since another report may have erased the source while the lock was free.
    Source& source = held->sources.try_emplace(d.log, Kind::opencode).first->second;
    if (source.kind == Kind::opencode) source.exported(d.what, got);
  }
  return held->today(agents, now, day_of, stores);
}

}  // namespace spend
