// The Mistral Vibe scan over scripted panes: which panes it looks at, the
// state it reads from each screen, and the reports and releases it sends.
#include <gtest/gtest.h>

#include <map>

#include "base/json/decode.h"
#include "question/parse.h"
#include "support/question_support.h"
#include "vibe_names/vibe_names.h"
#include "vibe/vibe.h"

namespace {

using namespace std::chrono_literals;
using panex::AgentState;

// The three screens differ in what the scan looks for: an input line between two rules, the "to
// interrupt" hint, or neither of them, as while Vibe is still drawing.
const char* kIdle = "Mistral Vibe\n\n  \x1b[2m──────────\x1b[0m\n  > \n  ──────────\n";
const char* kWorking = "Mistral Vibe\n\n⠋ Thinking… (esc to interrupt)\n";
const char* kDrawing = "Mistral Vibe\n\nloading\n";

// Stands in for the terminal server. A test changes panes, runs and screens between sweeps, and
// the calls the scan makes are logged in order in `sent`. Nothing is fed back: a report doesn't
// set a pane's agent, so a test does that by hand where the server would show it.
struct FakePanes : vibe::Panes {
  std::vector<panex::ListedPane> panes;
  std::map<std::string, bool> runs;  // pane: a vibe-rs process runs there
  std::map<std::string, std::string> screens;
  std::vector<std::string> sent;  // "report %1 idle 5", "release %1 6", "look %1"
  std::vector<uint64_t> seqs;

  std::expected<std::vector<panex::ListedPane>, panex::Error> list_panes() override { return panes; }
  std::expected<std::vector<panex::ForegroundProcess>, panex::Error> processes(const std::string& pane) override {
    // Logged before the answer is chosen, so a look that finds no Vibe still counts.
    sent.push_back("look " + pane);
    if (!runs[pane]) return std::vector<panex::ForegroundProcess>{{.pid = 1, .name = "zsh"}};
    // The process is named python3 and just its argv mentions vibe-rs, so the scan must read the
    // arguments to find it.
    return std::vector<panex::ForegroundProcess>{{.pid = 2, .name = "python3", .argv = {"/usr/bin/vibe-rs"}}};
  }
  std::expected<std::string, panex::Error> screen(const std::string& pane) override { return screens[pane]; }
  std::expected<void, panex::Error> report(const std::string& pane, AgentState state, uint64_t seq) override {
    sent.push_back("report " + pane + " " + std::string(json::word(state)));
    seqs.push_back(seq);
    return {};
  }
  std::expected<void, panex::Error> release(const std::string& pane, uint64_t seq) override {
    sent.push_back("release " + pane);
    seqs.push_back(seq);
    return {};
  }
  // What the next sweep sends, looks included.
  std::vector<std::string> sweep(vibe::Scan& scan) {
    // Clears the log of calls but not `seqs`, so a test can compare the numbers across all its
    // sweeps.
    sent.clear();
    EXPECT_TRUE(scan.sweep(*this));
    return sent;
  }
};

using Sent = std::vector<std::string>;

TEST(VibeScreen, StatesOfAScreen) {
  const std::string asking = question_test::screen("vibe/permission_bash.ansi");
  // A title starting with ">> " means working and one starting with "? " rules out starting, even
  // over a screen that is still drawing. start_state takes the screen alone, so titles don't
  // change it. In the last case the input line lacks the rule above it and the heading, which
  // isn't enough to be ready.
  struct Case {
    std::optional<std::string> title;
    std::string screen;
    bool working, starting;
    vibe::StartState start;
  } cases[] = {
      {std::nullopt, kIdle, false, false, vibe::StartState::ready},
      {std::nullopt, kWorking, true, false, vibe::StartState::starting},
      {">> Thinking", kDrawing, true, false, vibe::StartState::starting},
      {"? Permission", kDrawing, false, false, vibe::StartState::starting},
      {std::nullopt, asking, false, false, vibe::StartState::asking},
      {std::nullopt, kDrawing, false, true, vibe::StartState::starting},
      {std::nullopt, "> \n──────\n", false, true, vibe::StartState::starting},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vibe::is_working(c.title, c.screen), c.working) << c.screen;
    EXPECT_EQ(vibe::is_starting(c.title, c.screen), c.starting) << c.screen;
    EXPECT_EQ(vibe::start_state(c.screen), c.start) << c.screen;
  }
}

TEST(VibeScan, ReportsTheScreensStateAndReleasesWhenVibeLeaves) {
  clocks::Manual clock;
  vibe::Scan scan(clock);
  FakePanes f;
  f.panes = {{.pane_id = "%1", .terminal_title = "Vibe"}};
  f.runs["%1"] = true;
  f.screens["%1"] = kWorking;
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1", "report %1 working"}));
  // Plays the server's part after the report. While the listing shows the agent and the state is
  // the same, the scan looks but sends nothing; once the agent is gone from the listing, it
  // reports the same state again.
  f.panes[0].agent = "vibe";
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1"})) << "unchanged while the server shows vibe";
  f.panes[0].agent.reset();
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1", "report %1 working"})) << "the server forgot it";
  f.panes[0].agent = "vibe";
  f.panes[0].terminal_title = "? Permission";
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1", "report %1 blocked"})) << "a \"? \" title beats \"to interrupt\"";
  f.screens["%1"] = kDrawing;
  f.panes[0].terminal_title.reset();
  // A screen without a readable state sends neither a report nor a release, so the blocked state
  // reported before stands.
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1"})) << "nothing while Vibe draws";
  f.screens["%1"] = kIdle;
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1", "report %1 idle"}));
  f.runs["%1"] = false;
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1", "release %1"}));
  f.panes[0].agent.reset();
  EXPECT_EQ(f.sweep(scan), (Sent{"look %1"})) << "no longer known";
  EXPECT_EQ(f.sweep(scan), (Sent{})) << "so looked at once in 3 s";
  // The clock isn't advanced in this test, so the numbers have to rise without help from time, for
  // reports and releases alike.
  for (std::size_t i = 1; i < f.seqs.size(); ++i) EXPECT_GT(f.seqs[i], f.seqs[i - 1]);
}

TEST(VibeScan, PanesItLeavesAloneOrLooksAtRarely) {
  clocks::Manual clock;
  vibe::Scan scan(clock);
  FakePanes f;
  // %1 belongs to another agent and is left alone in spite of its title and process. %2 shows no
  // sign of Vibe, so it gets a look once in 3 s. %3 is Vibe's, but hidden below.
  f.panes = {{.pane_id = "%1", .agent = "claude", .terminal_title = "Vibe"},
             {.pane_id = "%2"},
             {.pane_id = "%3", .agent = "vibe"}};
  f.runs = {{"%1", true}, {"%2", false}, {"%3", true}};
  f.screens["%3"] = kIdle;
  // The mark is set by pane id and not on a scan, so it isn't tied to this one's lifetime and has
  // to be lifted again below.
  vibe::hide_pane("%3", true);
  EXPECT_EQ(f.sweep(scan), (Sent{"look %2"}));
  clock.advance(2900ms);
  EXPECT_EQ(f.sweep(scan), (Sent{}));
  // 2900 ms and 100 ms make exactly 3 s, the moment the next look at %2 falls due.
  clock.advance(100ms);
  EXPECT_EQ(f.sweep(scan), (Sent{"look %2"}));
  vibe::hide_pane("%3", false);
  // %2 is missing here because it was looked at in the sweep before and no time has passed since.
  EXPECT_EQ(f.sweep(scan), (Sent{"look %3", "report %3 idle"}));
  f.panes.pop_back();
  EXPECT_EQ(f.sweep(scan), (Sent{})) << "a pane that left gets no release";
}

TEST(VibeScan, DueEverySweepOnlyWhileAPaneMayShowVibe) {
  // `due` is what the scan answers straight after one sweep. Another agent's pane or a plain shell
  // can wait for the 3 s; a title naming Vibe, the agent in the listing or a process found by the
  // sweep keeps it due at once.
  struct Case {
    panex::ListedPane pane;
    bool runs;
    bool due;
  } cases[] = {
      {{.pane_id = "%1", .agent = "claude", .terminal_title = "Vibe"}, true, false},
      {{.pane_id = "%1"}, false, false},
      {{.pane_id = "%1", .terminal_title = "Mistral Vibe"}, false, true},
      {{.pane_id = "%1", .agent = "vibe"}, true, true},
      {{.pane_id = "%1"}, true, true},  // found by its process, known from now on
  };
  for (const auto& c : cases) {
    clocks::Manual clock;
    vibe::Scan scan(clock);
    FakePanes f;
    f.panes = {c.pane};
    f.runs["%1"] = c.runs;
    f.screens["%1"] = kIdle;
    EXPECT_TRUE(scan.due()) << "before any sweep";
    f.sweep(scan);
    EXPECT_EQ(scan.due(), c.due) << c.pane.agent.value_or("-") << " " << c.pane.terminal_title.value_or("-");
    clock.advance(2900ms);
    EXPECT_EQ(scan.due(), c.due);
    clock.advance(100ms);
    EXPECT_TRUE(scan.due()) << "a pane made or retitled meanwhile is looked at within 3 s";
  }
}

// Vorn's own instance waits on its events alone only while the scan's
// last listing held no pane at all; a failed listing tells nothing.
TEST(VibeScan, KnowsWhenItsLastListingHeldNoPane) {
  clocks::Manual clock;
  vibe::Scan scan(clock);
  FakePanes f;
  EXPECT_FALSE(scan.listed_none()) << "before any sweep";
  f.sweep(scan);
  EXPECT_TRUE(scan.listed_none());
  f.panes = {{.pane_id = "%1", .agent = "claude"}};
  // A pane the scan leaves alone still counts in the listing, so this isn't the same question as
  // whether a sweep is due.
  f.sweep(scan);
  EXPECT_FALSE(scan.listed_none()) << "another agent's pane is still a pane";
  f.panes.clear();
  f.sweep(scan);
  EXPECT_TRUE(scan.listed_none());
}

TEST(VibeScan, ReportsInOneMillisecondCarryConsecutiveNumbers) {
  clocks::Manual clock;
  vibe::Scan scan(clock);
  FakePanes f;
  f.panes = {{.pane_id = "%1", .terminal_title = "Vibe"}, {.pane_id = "%2", .terminal_title = "Vibe"}};
  f.runs = {{"%1", true}, {"%2", true}};
  f.screens = {{"%1", kIdle}, {"%2", kWorking}};
  f.sweep(scan);
  ASSERT_EQ(f.seqs.size(), 2u);
  // Both reports fall at the same reading of the clock, so the second takes the first's number
  // plus one. seq() then gives the last number used.
  EXPECT_EQ(f.seqs[1], f.seqs[0] + 1);
  EXPECT_EQ(scan.seq(), f.seqs[1]);
}

TEST(VibeNames, AMovedAgentsName) {
  // 32 characters is the longest name kept. One of 33, one starting with a digit and an empty one
  // are replaced by "vibe-" and the first eight characters of the id in lower case: 0199C3A2-7f
  // gives vibe-0199c3a2.
  const std::string longest(32, 'a');
  EXPECT_EQ(vibe::move_name(longest, "0199C3A2-7f"), longest);
  for (std::string bad : {longest + "a", std::string("2fix"), std::string()})
    EXPECT_EQ(vibe::move_name(bad, "0199C3A2-7f"), "vibe-0199c3a2") << bad;
}

}  // namespace
