// Today's token spend: the ledger that sums each agent log's calls of the
// local day, prices them with the built-in list (prices/) and keeps each
// log's day total in spend.json beside settings.json, so that the day's use
// survives a restart and still shows for agents that have ended. It also
// holds the daily token limit.
//
// One ledger per process, `shared()`, behind the "spend lock". The logs
// are read under that lock; OpenCode's export, a program that may hang,
// runs outside it (`report`).
//
//   auto today = spend::report(spend::shared(), agents, now, spend::local_day, stores, clock);
//   nlohmann::json reply = today;
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/clock/clock.h"
#include "spend/days.h"
#include "spend/source.h"
#include "spend/used.h"
#include "sync/sync.h"

namespace spend {

// One log's use today.
struct Kept {
  std::string target;  // the name the inbox lists the agent under
  std::string kind;    // its kind word
  Used used;
  bool operator==(const Kept&) const = default;
};

// What spend.json holds.
struct Saved {
  std::optional<std::uint64_t> limit;  // the daily token limit
  std::string day;                     // the local day kept belongs to
  std::map<std::string, Kept> kept;    // by log path
  bool operator==(const Saved&) const = default;
};

// One agent the report covers: its log, or why it has none.
struct Agent {
  std::string target;
  std::string kind;
  std::expected<std::filesystem::path, std::string> log;
};

enum class State { tokens, not_recorded };
enum class Level { under, near, over };

struct Counted {
  std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0, total = 0;
  static Counted of(const Tokens& tokens);
  bool operator==(const Counted&) const = default;
};

struct Row {
  std::string target;
  std::string kind;
  State state = State::tokens;
  std::optional<std::string> why;  // only when not recorded
  Counted tokens;
  std::optional<double> usd;        // none when some tokens have no price, or none were used
  std::vector<std::string> models;  // most tokens first
  std::vector<std::string> unpriced_models;
  bool ended = false;  // no longer listed, but used tokens earlier today

  static Row of(std::string target, std::string kind, const Used& used, bool ended);
  bool operator==(const Row&) const = default;
};

struct Total {
  Counted tokens;
  std::optional<double> usd;  // none when nothing was priced
  std::uint64_t unpriced = 0;
  std::uint64_t agents = 0;  // with use today, ended ones included
  bool operator==(const Total&) const = default;
};

struct Limit {
  std::uint64_t tokens = 0;
  double share = 0;  // today's tokens / the limit, to 3 decimals
  Level level = Level::under;
  bool operator==(const Limit&) const = default;
};

struct Today {
  std::string day;
  std::vector<Row> agents;
  Total total;
  std::optional<Limit> limit;
  std::string prices_as_of;
};

// The reply's JSON: keys in byte order, "usd" and "limit" null when none.
void to_json(nlohmann::json& out, const Counted& counted);
void to_json(nlohmann::json& out, const Row& row);
void to_json(nlohmann::json& out, const Today& today);

// Model names by their tokens, most first, ties by name.
std::vector<std::string> by_tokens(const std::map<std::string, std::uint64_t>& models);

struct Ledger {
  Saved saved;
  std::filesystem::path path;                       // spend.json
  std::map<std::filesystem::path, Source> sources;  // by log path; never saved

  // What the file holds. A file that can't be read or understood is moved
  // aside (named in a log line) and the ledger starts empty.
  static Ledger open(const std::filesystem::path& path);
  // Writes `saved` whole through a temporary file; the first system error.
  // The report's own saves drop it: the next change tries again.
  std::expected<void, std::error_code> save() const;

  // Refreshes the agents' logs and reports today's use; saves when the
  // day, the limit or what is kept changed.
  Today today(const std::vector<Agent>& agents, std::uint64_t now, const DayOf& day_of, const Stores& stores);

  // spend.json's text: two-space indent, keys in record order.
  std::string text() const;
};

// The process's ledger, spend.json beside settings.json; opened on first use.
locks::Named<Ledger>& shared();

// `Ledger::today` under the ledger's lock, with the OpenCode exports that
// are due run first without holding it.
Today report(locks::Named<Ledger>& ledger, const std::vector<Agent>& agents, std::uint64_t now, const DayOf& day_of,
             const Stores& stores, clocks::Clock& clock);

}  // namespace spend
