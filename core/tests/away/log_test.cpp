// The away log: what each sweep notes, a task's finish, the summary of a
// window, and away.json.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/panex_fake.h"
#include "support/temp_tree.h"
#include "away/away.h"
#include "base/json/write.h"

namespace {

namespace fs = std::filesystem;
using away::Look;
using away::Now;
using away::What;
using snapshot_test::read;

// These tests drive an in-memory log through a row of sweeps, each with its own time and the state
// of the agents then, and compare the events it gained. A sweep notes the difference from the
// states remembered from the one before, so the order of the calls matters. Later tests push
// events straight into the log to check trimming and summaries, and the last ones give it a path
// to check what is written and read back. Times are offsets from this fixed second, so no test
// reads the clock.
const std::uint64_t kT = 1772359200;

Look look(const std::string& agent, Now now, std::optional<std::string> question = std::nullopt) {
  return {agent, "app", std::move(question), now};
}

// Turns events into short strings so that a whole log can be compared at once. A question without
// words leaves a trailing space, as in "a asked ", and a task id follows the line only when there
// is one.
std::vector<std::string> whats(const away::Log& log) {
  std::vector<std::string> out;
  for (const auto& e : log.events) {
    if (std::holds_alternative<What::Worked>(e.what.value)) out.push_back(e.agent + " worked");
    if (auto* a = std::get_if<What::Asked>(&e.what.value)) out.push_back(e.agent + " asked " + a->question);
    if (auto* f = std::get_if<What::Finished>(&e.what.value))
      out.push_back(e.agent + " finished " + f->line + (f->task_id ? " " + *f->task_id : ""));
  }
  return out;
}

// Only for an event known to be a finish: std::get throws on another kind, which fails the test.
const What::Finished& finished(const away::Event& e) { return std::get<What::Finished>(e.what.value); }

// The steps share one log, so each is judged against the states the step before left. Being seen
// as done or idle for the first time notes nothing, while needs_you and working are noted at first
// sight. Working to idle or done is a finish, needs_you to done is one too, but needs_you to idle
// is not.
TEST(AwayLog, EachSweepNotesWhatChanged) {
  away::Log log;
  struct Step {
    std::vector<Look> looks;
    std::vector<std::string> added;
  } steps[] = {
      {{look("a", Now::needs_you, "Run tests?"), look("b", Now::done), look("c", Now::idle)}, {"a asked Run tests?"}},
      {{look("a", Now::working), look("b", Now::working), look("c", Now::idle)}, {"a worked", "b worked"}},
      {{look("a", Now::needs_you), look("b", Now::idle), look("c", Now::idle)}, {"a asked ", "b finished Done."}},
      {{look("a", Now::idle), look("b", Now::idle), look("c", Now::idle)}, {}},  // waited, then idle: no finish
      {{look("a", Now::needs_you), look("b", Now::working)}, {"a asked ", "b worked"}},
      {{look("a", Now::done), look("b", Now::working)}, {"a finished Done."}},
      {{look("a", Now::done)}, {}},
      {{look("a", Now::done), look("b", Now::working)}, {"b worked"}},  // left, came back: new again
  };
  std::uint64_t now = kT;
  for (const auto& step : steps) {
    // The log only grows here, so the events past this count are the ones this sweep added.
    const std::size_t before = log.events.size();
    // The time is raised before the call, so the first sweep is at kT + 1. The empty arguments
    // mean no finished tasks and no way to ask for an agent's turn.
    log.observe(++now, step.looks, {}, {});
    std::vector<std::string> all = whats(log);
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), step.added)
        << "sweep at " << now;
  }
  EXPECT_EQ(log.events.front().at, kT + 1);
  EXPECT_EQ(log.events.front().project, "app");
  // The log keeps only the agents of the last sweep: "c" was missing from the later ones and is
  // forgotten. That is also why "b", absent for one sweep, counts as newly working when it
  // returns.
  EXPECT_EQ(log.agents, (std::map<std::string, Now>{{"a", Now::done}, {"b", Now::working}}));
}

TEST(AwayLog, AFinishedTurnTakesTheAgentsLastWordsAndFiles) {
  away::Log log;
  // With the 25 added below there are 28 paths, one of them a repeat.
  std::vector<std::string> files = {"/p/app/src/a.c", "/p/app/src/a.c", "/elsewhere/b.c"};
  for (int i = 0; i < 25; ++i) files.push_back("/p/app/f" + std::to_string(i));
  // Stands in for the service's lookup of an agent's last turn. No value for "b" makes its finish
  // fall back to "Done." with no files.
  away::TurnOf turn_of = [&](const std::string& agent) -> std::optional<away::Turn> {
    if (agent != "a") return std::nullopt;
    return away::Turn{"## **Fixed** the `build`. Then more.", files, "/p/app/"};
  };
  log.observe(kT, {look("a", Now::working), look("b", Now::working)}, {}, turn_of);
  log.observe(kT + 1, {look("a", Now::done), look("b", Now::done)}, {}, turn_of);
  ASSERT_EQ(log.events.size(), 4u);
  const auto& a = finished(log.events[2]);
  // The markdown marks are dropped and only the first sentence is kept.
  EXPECT_EQ(a.line, "Fixed the build.");
  // The count is of distinct paths, 28 less one repeat, while the list itself stops at 20. So the
  // count, not the list's length, tells how much changed.
  EXPECT_EQ(a.changed, 27u);
  ASSERT_EQ(a.files.size(), 20u);
  // Paths under the turn's root are shortened to it, and one outside stays whole.
  EXPECT_EQ(a.files[0], (task::Change{"src/a.c", "edited"}));
  EXPECT_EQ(a.files[1], (task::Change{"/elsewhere/b.c", "edited"}));
  const auto& b = finished(log.events[3]);  // no longer known to the service
  EXPECT_EQ(b.line, "Done.");
  EXPECT_EQ(b.changed, 0u);
}

// The root counts only as whole path parts, so "/p/app" is no root of "/p/apple/x". Trailing
// slashes on it don't matter, the root itself isn't shortened to nothing, and "/" shortens
// nothing. Dedup keeps the first of each path and their order.
TEST(AwayLog, RelativeAndDedup) {
  struct Case {
    const char* path;
    std::optional<std::string> root;
    const char* want;
  } cases[] = {
      {"/p/app/x", "/p/app", "x"},
      {"/p/app/x", "/p/app///", "x"},
      {"/p/app", "/p/app", "/p/app"},
      {"/p/apple/x", "/p/app", "/p/apple/x"},
      {"/x", "/", "/x"},
      {"/p/x", std::nullopt, "/p/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(away::relative(c.path, c.root), c.want) << c.path;
  EXPECT_EQ(away::dedup({"b", "a", "b", "c", "a"}), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(AwayLog, ATasksFinishTakesOverTheTurnJustBefore) {
  away::Log log;
  log.observe(kT, {look("a", Now::working), look("b", Now::working)}, {}, {});
  log.observe(kT + 10, {look("a", Now::done), look("b", Now::done)}, {}, {});
  // The task's finish is seen at kT + 130, and the agent's turn ended at kT + 10: 120 seconds, the
  // longest gap at which the task still replaces the turn's event instead of adding one.
  away::TaskDone task{"t1", "a", "/p/app/", "Added dark mode.", {{"src/theme.css", "added"}}, 1, false};
  log.observe(kT + 130, {look("a", Now::done), look("b", Now::done)}, {task}, {});
  EXPECT_EQ(whats(log),
            (std::vector<std::string>{"a worked", "b worked", "a finished Added dark mode. t1", "b finished Done."}));
  EXPECT_EQ(log.events[2].at, kT + 10);  // keeps its time
  EXPECT_EQ(finished(log.events[2]).folder, "/p/app/");
  // Remembering the id is what stops the same task from being noted again by later sweeps, which
  // go on passing it.
  EXPECT_EQ(log.told, (std::set<std::string>{"t1"}));

  // Told once only, and after 121 seconds a task's finish is an event of its own.
  away::TaskDone late{"t2", "b", "/p/web/", "Failed.", {}, 0, true};
  // For "b" the gap is now 131 - 10 = 121 seconds, so its turn's event stays and the task gets a
  // fifth one. "t1" is passed again and adds nothing.
  log.observe(kT + 131, {}, {task, late}, {});
  ASSERT_EQ(log.events.size(), 5u);
  // There is no look to take the project from in this sweep; it is the last part of the task's
  // folder.
  EXPECT_EQ(log.events[4].project, "web");
  EXPECT_TRUE(finished(log.events[4]).failed);

  // Keeps just the told ids that are also in the given set. "t9" was never told, so it isn't
  // added.
  log.keep_tasks({"t2", "t9"});
  EXPECT_EQ(log.told, (std::set<std::string>{"t2"}));
}

TEST(AwayLog, OldAndSurplusEventsGo) {
  away::Log log;
  // One second past the keeping time goes, exactly at it stays. An event later than the sweep's
  // time stays too, which matters when a clock has been set back.
  log.events.push_back({kT - away::kKeptFor - 1, "old", std::nullopt, What{What::Worked{}}});
  log.events.push_back({kT - away::kKeptFor, "kept", std::nullopt, What{What::Worked{}}});
  log.events.push_back({kT + 50, "future", std::nullopt, What{What::Worked{}}});
  log.observe(kT, {}, {}, {});
  EXPECT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].agent, "kept");

  // Two events are left from above, so adding one fewer than the limit makes one too many, and the
  // next sweep drops the front one, "kept".
  for (std::size_t i = 0; i + 1 < away::kEventsKept; ++i)  // 2,001 in all
    log.events.push_back({kT, "n", std::nullopt, What{What::Worked{}}});
  log.observe(kT, {}, {}, {});
  EXPECT_EQ(log.events.size(), away::kEventsKept);
  EXPECT_EQ(log.events[0].agent, "future");
}

// A window holding several finishes for each agent, some by a task and some by a plain turn, so
// that the choice of the one entry shown for each agent can be seen.
TEST(AwayLog, TheSummaryOfAWindow) {
  away::Log log;
  auto finish = [&](std::uint64_t at, const std::string& agent, std::string line, std::uint64_t changed,
                    std::optional<std::string> task = std::nullopt) {
    log.events.push_back({at, agent, "app", What{What::Finished{std::move(line), changed, {}, task, std::nullopt}}});
  };
  // Five seconds before the window, so "early" must not turn up among those that ran.
  log.events.push_back({kT - 5, "early", std::nullopt, What{What::Worked{}}});
  log.events.push_back({kT, "a", "app", What{What::Worked{}}});
  finish(kT + 1, "a", "one", 1);
  log.events.push_back({kT + 2, "c", std::nullopt, What{What::Asked{"Go?"}}});
  finish(kT + 3, "a", "two", 2);
  finish(kT + 4, "b", "task", 4, "t1");
  finish(kT + 5, "b", "turn", 7);
  finish(kT + 6, "a", "three", 3);
  finish(kT + 7, "b", "task again", 4, "t1");

  // The third argument is the questions waiting now, the fourth the agents working now.
  auto s = log.summary(kT, kT + 10, {{"c", std::nullopt, "Go?", false}, {"d", "web", "", false}}, {"b", "x"});
  EXPECT_TRUE(s.happened);
  ASSERT_EQ(s.finished.size(), 2u);
  EXPECT_EQ(s.finished[0].agent, "b");  // the task's entry, newest first; b's turn gave way
  EXPECT_EQ(s.finished[0].line, "task again");
  // Two of b's three finishes count, both of task "t1"; the plain turn between them doesn't.
  EXPECT_EQ(s.finished[0].turns, 2u);
  EXPECT_EQ(s.finished[1].agent, "a");
  EXPECT_EQ(s.finished[1].line, "three");
  EXPECT_EQ(s.finished[1].at, kT + 6);
  EXPECT_EQ(s.finished[1].turns, 3u);
  // Only the entries shown are added up: 4 for b's newest task finish and 3 for a's "three". The
  // earlier finishes, such as the turn with 7, are left out.
  EXPECT_EQ(s.files, 4u + 3u);
  // "c" only asked a question in the window, which isn't running.
  EXPECT_EQ(s.ran, (std::vector<std::string>{"a", "b"}));
  // "x" is working but has no event in the window, so it isn't listed.
  EXPECT_EQ(s.still_working, (std::vector<std::string>{"b"}));
  // "c" asked inside the window, so its question is new though it was passed in as false; "d" has
  // no such event.
  EXPECT_TRUE(s.waiting[0].is_new);
  EXPECT_FALSE(s.waiting[1].is_new);

  nlohmann::json reply = s;
  EXPECT_EQ(reply["waiting"][1],
            (nlohmann::json{{"agent", "d"}, {"project", "web"}, {"question", ""}, {"new", false}}));
  EXPECT_EQ(reply["finished"][0], (nlohmann::json{{"agent", "b"},
                                                  {"project", "app"},
                                                  {"at", kT + 7},
                                                  {"line", "task again"},
                                                  {"changed", 4},
                                                  {"task_id", "t1"},
                                                  {"turns", 2}}));

  // A window that ends before it begins is taken as empty instead of failing. What waits now
  // doesn't depend on the window, so it is still given.
  auto backwards = log.summary(kT + 10, kT, {{"c", std::nullopt, "Go?", false}}, {"b"});
  EXPECT_FALSE(backwards.happened);
  EXPECT_TRUE(backwards.finished.empty() && backwards.ran.empty() && backwards.still_working.empty());
  EXPECT_EQ(backwards.waiting.size(), 1u);
  EXPECT_EQ(backwards.files, 0u);
}

// "long" has no event between kT + 10 and kT + 30, as it simply went on working. It must still be
// listed, so events inside the window alone aren't enough to tell who ran.
TEST(AwayLog, AnAgentWorkingWhenTheWindowBeganRanInIt) {
  away::Log log;
  log.observe(kT,
              {look("long", Now::working), look("asks", Now::working), look("waits", Now::needs_you, "Go?"),
               look("gone", Now::working)},
              {}, {});
  log.observe(kT + 20,
              {look("long", Now::working), look("asks", Now::needs_you, "Ok?"), look("waits", Now::needs_you),
               look("new", Now::working)},
              {}, {});
  auto s = log.summary(kT + 10, kT + 30, {}, {"long", "new"});
  // "waits" only waited and "gone" is no longer watched: neither ran.
  EXPECT_EQ(s.ran, (std::vector<std::string>{"long", "asks", "new"}));
  EXPECT_EQ(s.still_working, (std::vector<std::string>{"long", "new"}));
}

TEST(AwayLog, TheFileFollowsTheLog) {
  panex_test::TempHome home;
  const fs::path path = home.dir() / "config" / "wendle" / "away.json";
  auto log = away::Log::open(path);
  log.observe(kT, {look("a", Now::needs_you, "Allow?")}, {}, {});
  away::TaskDone task{"t1", "b", "/p/web", "Done it.", {{"x.c", "edited"}}, 1, true};
  log.observe(kT + 1, {look("a", Now::working)}, {task}, {});
  // The whole text is compared, so the order of members counts, and members without a value are
  // left out. The agents hold only "a", because "b" came in through its task and not through a
  // look.
  EXPECT_EQ(read(path),
            R"({"events":[{"at":1772359200,"agent":"a","project":"app","what":"asked","question":"Allow?"},)"
            R"({"at":1772359201,"agent":"a","project":"app","what":"worked"},)"
            R"({"at":1772359201,"agent":"b","project":"web","what":"finished","line":"Done it.","changed":1,)"
            R"("files":[{"path":"x.c","how":"edited"}],"task_id":"t1","folder":"/p/web","failed":true}],)"
            R"("agents":{"a":"working"},"told":["t1"]})");
  // Only the owner may read or write it, since it holds agents' questions and last words.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  auto again = away::Log::open(path);
  EXPECT_EQ(again.events, log.events);
  EXPECT_EQ(again.agents, log.agents);
  EXPECT_EQ(again.told, log.told);

  // A sweep that changes nothing writes nothing.
  fs::remove(path);
  log.observe(kT + 2, {look("a", Now::working)}, {task}, {});
  EXPECT_FALSE(fs::exists(path));
}

TEST(AwayLog, AFileItCantReadIsSetAside) {
  panex_test::TempHome home;
  const fs::path path = home.dir() / "away.json";
  // One fault spoils the whole file: nothing of it is kept, even where other members could be
  // read.
  const char* bad[] = {
      "[1,2]",
      R"({"events":[{"at":1,"agent":"a","what":"asked"}]})",     // no question
      R"({"events":[{"at":1,"agent":"a","what":"finished"}]})",  // no line
      R"({"events":[{"at":-1,"agent":"a","what":"worked"}]})",
      R"({"events":[{"at":1,"agent":"a","what":"slept"}]})",
      R"({"agents":{"a":"asleep"}})",
      "{",
  };
  for (const char* text : bad) {
    std::ofstream(path) << text;
    auto log = away::Log::open(path);
    EXPECT_TRUE(log.events.empty() && log.agents.empty() && log.told.empty()) << text;
    // The log keeps its path, so later sweeps can write a new file where the bad one was moved
    // away.
    EXPECT_EQ(log.path, path);
    EXPECT_EQ(read(fs::path(path) += ".unreadable"), text);
    EXPECT_FALSE(fs::exists(path)) << text;
  }
  // Unknown members are passed over, and a finish needs only its line: a missing count reads as 0
  // and the list of files as empty.
  std::ofstream(path) << R"({"events":[{"at":1,"agent":"a","what":"finished","line":"x","extra":{}}],"more":1})";
  auto log = away::Log::open(path);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(finished(log.events[0]), (What::Finished{"x", 0, {}, std::nullopt, std::nullopt, false}));
}

}  // namespace
