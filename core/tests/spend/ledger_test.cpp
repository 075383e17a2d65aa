// Today's report over the agents' logs, the daily limit and spend.json.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "support/panex_fake.h"
#include "base/json/write.h"
#include "spend/spend.h"

namespace {

namespace fs = std::filesystem;
using panex_test::TempHome;
using snapshot_test::read;

const std::uint64_t kMorning = 1772359200;  // 2026-03-01T10:00:00Z
const std::uint64_t kDay = 86'400;

// Days in UTC, whatever the machine's zone.
std::string utc_day(std::int64_t secs) {
  // Handed to the ledger as its rule for which day a moment belongs to, so that the midnight tests
  // give the same result on any machine.
  std::time_t t = secs;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[16];
  std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
  return out;
}

// The UTC form that the log lines below carry, ending in Z, to whole seconds.
std::string stamp(std::uint64_t secs) {
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

class SpendLedger : public ::testing::Test {
 protected:
  fs::path file() const { return home_.dir() / "config" / "spend.json"; }

  // A Claude Code transcript line of one call.
  void call(const std::string& log, std::uint64_t at, std::uint64_t input, std::uint64_t output,
            const std::string& model = "claude-opus-4-6") {
    const fs::path path = home_.dir() / log;
    fs::create_directories(path.parent_path());
    // Appends, so repeated calls build up one log. The stream is a temporary and is closed at the
    // end of the statement, so the line is on disk before the next report reads it.
    std::ofstream(path, std::ios::app) << R"({"type":"assistant","timestamp":")" << stamp(at)
                                       << R"(","message":{"model":")" << model << R"(","usage":{"input_tokens":)"
                                       << input << R"(,"output_tokens":)" << output << "}}}\n";
  }

  // A Codex rollout of one call.
  void codex_call(const std::string& log, std::uint64_t at, std::uint64_t input) {
    // The model stands in a line of its own ahead of the count, so both are written. No folder is
    // created here, which means the log must lie directly in the home folder.
    std::ofstream(home_.dir() / log, std::ios::app)
        << R"({"type":"turn_context","payload":{"model":"gpt-5"}})"
        << "\n"
        << R"({"timestamp":")" << stamp(at)
        << R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
        << input << "}}}}\n";
  }

  // The log is given as a path here. It can also be an error that says why there is none, as the
  // tests of unrecorded rows do.
  spend::Agent agent(const std::string& target, const std::string& log, const std::string& kind = "claude") {
    return {target, kind, home_.dir() / log};
  }

  spend::Today today(const std::vector<spend::Agent>& agents, std::uint64_t now) {
    return ledger_.today(agents, now, utc_day, {});
  }

  // home_ has to be declared before ledger_, because file() already reads it while ledger_ is
  // being initialised.
  TempHome home_;
  spend::Ledger ledger_ = spend::Ledger::open(file());
};

TEST_F(SpendLedger, TheFirstReportWritesTheFile) {
  // This call must be missing from both the report and the file, though it is in the same log.
  call("a.jsonl", kMorning - kDay, 1000, 1000);  // yesterday
  call("a.jsonl", kMorning, 100, 40);
  auto report = today({agent("claude-1", "a.jsonl")}, kMorning + 3600);
  // The dollars follow from 5 per million input tokens and 25 per million output tokens: 100 * 5 +
  // 40 * 25 = 1500 millionths, or 0.0015. The text is compared whole, so a renamed or added key
  // fails here.
  EXPECT_EQ(json::wire(report),
            R"({"agents":[{"ended":false,"kind":"claude","models":["claude-opus-4-6"],"state":"tokens",)"
            R"("target":"claude-1","tokens":{"cache_read":0,"cache_write":0,"input":100,"output":40,"total":140},)"
            R"("unpriced_models":[],"usd":0.0015}],"day":"2026-03-01","limit":null,"prices_as_of":"2026-11-16",)"
            R"("total":{"agents":1,"tokens":{"cache_read":0,"cache_write":0,"input":100,"output":40,"total":140},)"
            R"("unpriced":0,"usd":0.0015}})");
  const std::string log = (home_.dir() / "a.jsonl").string();
  // What is kept goes by the log's path, not by target, since one target can have several logs in
  // a day. The 140 beside the model is its input and output together.
  EXPECT_EQ(read(file()), R"({
  "limit": null,
  "day": "2026-03-01",
  "kept": {
    ")" + log + R"(": {
      "target": "claude-1",
      "kind": "claude",
      "used": {
        "tokens": {
          "input": 100,
          "output": 40,
          "cache_read": 0,
          "cache_write": 0
        },
        "usd": 0.0015,
        "unpriced": 0,
        "models": {
          "claude-opus-4-6": 140
        },
        "unpriced_models": []
      }
    }
  }
})");
  // Nobody but the owner may read or write it.
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Nothing changed: nothing written.
  fs::remove(file());
  // The file was deleted first, so a needless write would show by its coming back.
  today({agent("claude-1", "a.jsonl")}, kMorning + 7200);
  EXPECT_FALSE(fs::exists(file()));

  // After a restart the file gives the same day back.
  ledger_.save();
  // Compares the whole saved state, so a field that is written but not read back, or the other way
  // round, is caught.
  EXPECT_EQ(spend::Ledger::open(file()).saved, ledger_.saved);
}

TEST_F(SpendLedger, RowsPerTargetAndAgentsThatEnded) {
  call("a1.jsonl", kMorning, 100, 0);
  call("a2.jsonl", kMorning, 50, 0);  // a new session later in the day
  codex_call("b.jsonl", kMorning, 10);
  call("c.jsonl", kMorning, 1, 0);
  // Five entries make three rows: the two logs of "a" add up to 100 + 50 = 150, and "c" is listed
  // twice with the same log, which must count once.
  auto first = today({agent("b", "b.jsonl", "codex"), agent("a", "a1.jsonl"), agent("a", "a2.jsonl"),
                      agent("c", "c.jsonl"), agent("c", "c.jsonl")},
                     kMorning);
  ASSERT_EQ(first.agents.size(), 3u);
  EXPECT_EQ(first.agents[0].target, "a");
  EXPECT_EQ(first.agents[0].tokens.total, 150u);
  EXPECT_EQ(first.agents[1].target, "b");
  EXPECT_EQ(first.agents[2].target, "c");
  EXPECT_EQ(first.total.agents, 3u);

  // "b" has ended: it still shows, with its kind, and still counts.
  call("a2.jsonl", kMorning + 60, 1000, 0);
  // An agent has ended when it is no longer in the list handed in; nothing in its log says so.
  auto later = today({agent("a", "a1.jsonl"), agent("a", "a2.jsonl")}, kMorning + 120);
  ASSERT_EQ(later.agents.size(), 3u);
  EXPECT_EQ(later.agents[0].target, "a");
  EXPECT_EQ(later.agents[0].tokens.total, 1150u);
  EXPECT_FALSE(later.agents[0].ended);
  EXPECT_EQ(later.agents[1].target, "b");
  EXPECT_EQ(later.agents[1].kind, "codex");
  EXPECT_TRUE(later.agents[1].ended);
  EXPECT_EQ(later.agents[2].target, "c");
  EXPECT_TRUE(later.agents[2].ended);
  // 1150 for "a", 10 for "b" and 1 for "c". Had the repeated log of "c" been added twice, this
  // would be 1162.
  EXPECT_EQ(later.total.tokens.total, 1161u);
  EXPECT_EQ(later.total.agents, 3u);
  // The two logs of "a" remain. What "b" and "c" used now comes from the saved counts.
  EXPECT_EQ(ledger_.sources.size(), 2u);  // the ended logs aren't followed any more

  // After midnight: only today's calls, and nobody ended from yesterday.
  call("a1.jsonl", kMorning + kDay, 7, 0);
  // The log still holds the call of the day before, but only the 7 tokens stamped after midnight
  // belong to this report.
  auto tomorrow = today({agent("a", "a1.jsonl")}, kMorning + kDay);
  EXPECT_EQ(tomorrow.day, "2026-03-02");
  ASSERT_EQ(tomorrow.agents.size(), 1u);
  EXPECT_EQ(tomorrow.agents[0].tokens.total, 7u);
  EXPECT_EQ(ledger_.saved.kept.size(), 1u);
}

TEST_F(SpendLedger, WhyARowIsNotRecorded) {
  const fs::path replies = home_.dir() / "replies.jsonl";
  // An assistant line without any usage, unlike a log with no lines at all.
  std::ofstream(replies) << R"({"type":"assistant","timestamp":"2026-03-01T10:00:00Z","message":{"model":"m"}})"
                         << "\n";
  call("used.jsonl", kMorning, 5, 0);
  auto report = today({{"plain", "claude", home_.dir() / "empty.jsonl"},
                       {"silent", "claude", replies},
                       {"other", "aider", home_.dir() / "used.jsonl"},
                       {"lost", "codex", std::unexpected("its Codex session couldn't be found")}},
                      kMorning);
  ASSERT_EQ(report.agents.size(), 4u);
  // Counted rows first, then by target.
  EXPECT_EQ(report.agents[0].target, "plain");
  // The log of "plain" was never created. That counts as zero tokens so far, not as a log that
  // can't be counted.
  EXPECT_EQ(report.agents[0].state, spend::State::tokens);
  EXPECT_EQ(report.agents[0].why, std::nullopt);
  struct Want {
    const char* target;
    const char* why;
  } wants[] = {{"lost", "its Codex session couldn't be found"},
               {"other", "Vorn doesn't read this agent's log for token counts"},
               {"silent", "its log doesn't record token counts"}};
  for (std::size_t i = 0; i < 3; ++i) {
    // Row 0 is "plain", so the uncounted rows start at 1.
    EXPECT_EQ(report.agents[i + 1].target, wants[i].target);
    EXPECT_EQ(report.agents[i + 1].state, spend::State::not_recorded);
    EXPECT_EQ(report.agents[i + 1].why, wants[i].why);
    EXPECT_EQ(report.agents[i + 1].tokens.total, 0u);
  }
  // Without any usage the total is unknown, not zero dollars.
  EXPECT_EQ(report.total.usd, std::nullopt);  // nothing used
  nlohmann::json row = report.agents[1];
  EXPECT_EQ(row["why"], "its Codex session couldn't be found");
  EXPECT_TRUE(row["usd"].is_null());

  // Counted earlier, unreadable now: the count shows, not the why.
  call("x.jsonl", kMorning, 9, 0);
  today({agent("x", "x.jsonl")}, kMorning);
  // There is no path this time, so the earlier count has to be found by its target.
  auto again = today({{"x", "claude", std::unexpected("its conversation hasn't been written yet")}}, kMorning + 1);
  EXPECT_EQ(again.agents[0].state, spend::State::tokens);
  EXPECT_EQ(again.agents[0].tokens.total, 9u);
}

TEST_F(SpendLedger, UnpricedTokensMakeTheRowsDollarsUnknown) {
  call("a.jsonl", kMorning, 1000, 0);
  // A model without a known price, in the same log as one that has a price.
  call("a.jsonl", kMorning, 500, 0, "claude-next");
  call("b.jsonl", kMorning, 20, 0, "claude-next");
  auto report = today({agent("a", "a.jsonl"), agent("b", "b.jsonl")}, kMorning);
  // A sum of the priced calls alone would look like the full cost of the row, so none is given.
  EXPECT_EQ(report.agents[0].usd, std::nullopt);
  // The order isn't alphabetical, or "claude-next" would come first. Here the model with 1000
  // tokens stands before the one with 500.
  EXPECT_EQ(report.agents[0].models, (std::vector<std::string>{"claude-opus-4-6", "claude-next"}));
  EXPECT_EQ(report.agents[0].unpriced_models, (std::vector<std::string>{"claude-next"}));
  // 1000 input tokens at 5 dollars per million. The total, unlike the row, keeps the part it can
  // price and gives the rest as a token count: 500 + 20 = 520.
  EXPECT_EQ(report.total.usd, 0.005);  // the priced part
  EXPECT_EQ(report.total.unpriced, 520u);

  call("b.jsonl", kMorning + kDay, 20, 0, "claude-next");
  auto unpriced = today({agent("b", "b.jsonl")}, kMorning + kDay);
  EXPECT_EQ(unpriced.total.tokens.total, 20u);
  // With no priced part at all, the total is unknown as well.
  EXPECT_EQ(unpriced.total.usd, std::nullopt);
}

TEST_F(SpendLedger, TheLimitsShareAndLevel) {
  struct Case {
    std::uint64_t used;
    double share;
    spend::Level level;
  } cases[] = {{800'000, 0.8, spend::Level::near},
               {799'999, 0.8, spend::Level::under},
               {1'000'000, 1.0, spend::Level::over},
               {0, 0.0, spend::Level::under}};
  std::uint64_t day = kMorning;
  for (const auto& c : cases) {
    // A new day for every case, so that usage starts from nothing again although all cases share
    // one log.
    day += kDay;
    if (c.used > 0) call("a.jsonl", day, c.used, 0);
    ledger_.saved.limit = 1'000'000;
    auto report = today({agent("a", "a.jsonl")}, day);
    ASSERT_TRUE(report.limit) << c.used;
    // Near begins at exactly 800,000 and over at the limit itself. At 799,999 the share is rounded
    // up to 0.8, yet the level is still under: it is judged on the tokens and not on the rounded
    // share.
    EXPECT_EQ(*report.limit, (spend::Limit{1'000'000, c.share, c.level})) << c.used;
  }
  // The last case used nothing, so the limit is reported at share 0 even without any agents.
  nlohmann::json reply = today({}, day);
  EXPECT_EQ(reply["limit"], (nlohmann::json{{"level", "under"}, {"share", 0.0}, {"tokens", 1'000'000}}));
}

TEST_F(SpendLedger, AFileItCantReadIsMovedAsideAndStartsEmpty) {
  // The test writes the file itself, before the ledger has had a reason to create the folder.
  fs::create_directories(file().parent_path());
  struct Case {
    const char* text;
  } cases[] = {
      {R"({"limit": 5, "day": "2026-03-01", "kept": {"/l": {"target": "a", "used": {}}}})"},  // no "kind"
      {R"({"limit": 5, "kept": {"/l": {"target": "a", "target": "b"}}})"},
      {"{not json"},
  };
  // The texts fail in different ways: a missing key inside an entry, a key given twice, and text
  // that isn't JSON. In the first two the limit of 5 could be read, but nothing is taken over from
  // a file that fails in part.
  for (const auto& c : cases) {
    std::ofstream(file()) << c.text;
    auto ledger = spend::Ledger::open(file());
    EXPECT_EQ(ledger.saved, spend::Saved{}) << c.text;
    EXPECT_FALSE(fs::exists(file())) << c.text;
    // The old text is renamed, not thrown away, so a limit or count in it can still be looked up
    // by hand.
    EXPECT_EQ(read(fs::path(file()) += ".unreadable"), c.text);
    // The day goes from empty to 2026-03-01, which is a change, so a fresh file is written.
    ledger.today({}, kMorning, utc_day, {});
    EXPECT_EQ(read(file()), "{\n  \"limit\": null,\n  \"day\": \"2026-03-01\",\n  \"kept\": {}\n}") << c.text;
  }
  // Missing keys are simply empty; unknown ones are passed over.
  std::ofstream(file()) << R"({"limit": 7, "extra": [1]})";
  auto ledger = spend::Ledger::open(file());
  EXPECT_EQ(ledger.saved.limit, 7u);
  EXPECT_EQ(ledger.saved.day, "");
}

TEST_F(SpendLedger, OpenCodesExportRunsWithoutTheLock) {
  // The ledger sits behind a named lock, as other threads may want it while a slow export runs.
  locks::Named<spend::Ledger> shared("spend lock", spend::Ledger::open(file()));
  int exports = 0;
  bool lock_was_free = false;
  spend::Stores stores;
  stores.opencode_id = [](const fs::path&) { return std::optional<std::string>("ses_1"); };
  stores.opencode_stamp = [] { return std::optional<std::string>("db"); };
  stores.opencode_export = [&](const std::string&) {
    ++exports;
    // Another thread has to try the lock, since the one running the export is the one that might
    // be holding it. Five seconds is the longest it may take for the lock to count as free.
    auto free = std::async(std::launch::async, [&] { shared.with([](spend::Ledger&) {}); });
    lock_was_free = free.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    return std::optional(nlohmann::json::parse(R"({"messages": [{"info": {"role": "assistant", "modelID": "gpt-5",
        "tokens": {"input": 2000}, "time": {"created": 1772359200000}}}]})"));
  };
  clocks::Manual clock;
  const spend::Agent oc{"oc", "opencode", fs::path("opencode-session/ses_1")};
  // The log path only serves to identify the session; the counts come from the callbacks above.
  // The message's time is in milliseconds, and 1772359200000 is kMorning.
  auto report = spend::report(shared, {oc}, kMorning, utc_day, stores, clock);
  EXPECT_EQ(exports, 1);
  EXPECT_TRUE(lock_was_free);
  EXPECT_EQ(report.agents[0].tokens.total, 2000u);
  // 2000 input tokens at 1.25 dollars per million.
  EXPECT_EQ(report.agents[0].usd, 0.0025);
  report = spend::report(shared, {oc}, kMorning + 1, utc_day, stores, clock);
  // The stamp callback gives the same text both times, so the export is not run again and the
  // earlier count is used.
  EXPECT_EQ(exports, 1);  // the database didn't change
  EXPECT_EQ(report.agents[0].tokens.total, 2000u);
}

}  // namespace

namespace {

// A Mistral Vibe agent's usage comes from its session store, read by the
// session readers the service hands the ledger.
TEST_F(SpendLedger, AVibeAgentIsCountedFromItsStore) {
  const fs::path store = home_.dir() / "store";
  // Creates the folders on the way, so the files of the store can be written in any order.
  auto put = [&](const fs::path& name, const std::string& text) {
    fs::create_directories((store / name).parent_path());
    std::ofstream(store / name, std::ios::binary) << text;
  };
  // Names the generation in use, and so the folder in which the manifest and the projection state
  // are looked for.
  put("CURRENT",
      R"({"store_format": "mistral.vibe.unified-session-store/v1", "store_format_minor": 10, "generation": "1"})");
  // The journal's path is relative to the store's root, not to the folder of the generation.
  put("generations/1/manifest.json",
      R"({"projection_state": {"chunks": []}, "recovery_journal_segment": {"path": "journal/1.jsonl"}})");
  // An empty journal adds nothing to the snapshot, so the counts come from the projection state
  // alone.
  put("journal/1.jsonl", "");
  put("meta.json", R"({"config": {"active_model": "devstral-2"}})");
  // updatedAt is in milliseconds, hence the factor of 1000, and it is the only time here that can
  // place the usage on a day.
  put("generations/1/projection-state.json",
      R"({"snapshot": {"session": {"tokenUsage": {"inputTokens": 1000, "cachedInputTokens": 0, "outputTokens": 50},
          "updatedAt": )" +
          std::to_string(kMorning * 1000) + "}}}");
  locks::Named<spend::Ledger> shared("spend lock", spend::Ledger::open(file()));
  clocks::Manual clock;
  // Uses the real session readers, where the test before hands in its own callbacks.
  auto report = spend::report(shared, {{"v", "vibe", store}}, kMorning, utc_day, spend::session_stores(), clock);
  ASSERT_EQ(report.agents.size(), 1u);
  EXPECT_EQ(report.agents[0].state, spend::State::tokens);
  // 1000 input and 50 output tokens; the cached count is 0 and adds nothing.
  EXPECT_EQ(report.agents[0].tokens.total, 1050u);
}

}  // namespace
