// The pane watcher against the scripted fake pane server: which source it
// reads, how each agent's screen is read, what a sweep puts into the inbox
// and takes out, its log lines, and the alerts after a sweep.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "alert_post/alert_post.h"
#include "support/panex_fake.h"
#include "question/parse.h"
#include "support/question_support.h"
#include "watcher/watcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using panex::AgentState;
using panex::Origin;
using panex_test::FakePanex;
using Calls = std::vector<std::vector<std::string>>;

// A watcher on the fake, with a manual clock and its log lines kept.
struct Watching {
  // The manual clock serves both the inbox and the watcher, so advancing it moves waiting times
  // and scan intervals together.
  explicit Watching(panex::Flocket flocket = {})
      : inbox(locks::shared<inbox::Inbox>("inbox lock", clock, inbox::Rules::standard())),
        watcher(std::move(flocket), inbox, {.clock = &clock, .log = [this](std::string_view line) {
                                              // The log callback holds the mutex, while the tests
                                              // read the lines without it: they call the watcher
                                              // on their own thread and look once the call has
                                              // returned.
                                              std::lock_guard hold(mutex);
                                              lines.emplace_back(line);
                                            }}) {}

  // One line per entry, such as "yours ann asks". The order is that of the inbox's keys, origin
  // first and then pane id, and not that of panex's listing. An agent without a name shows its
  // pane id, as in "yours %3 -".
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& [key, entry] : inbox->lock()->entries())
      out.push_back(fmt::format("{} {} {}", json::word(key.origin), entry.target, entry.question ? "asks" : "-"));
    return out;
  }

  // The order of these members matters: the inbox is built with the clock, and the watcher with
  // the inbox and a callback that writes to the lines under the mutex. Members are built from top
  // to bottom, so the watcher stays last.
  clocks::Manual clock;
  locks::Shared<inbox::Inbox> inbox;
  std::mutex mutex;
  std::vector<std::string> lines;
  watcher::Watcher watcher;
};

// The doubled braces are fmt's way to write a literal one; the agents go in as ready-made JSON
// objects.
std::string listing(const std::vector<std::string>& agents) {
  return fmt::format(R"({{"result":{{"agents":[{}]}}}})", fmt::join(agents, ","));
}

// An empty name leaves the "name" field out altogether instead of sending an empty one, so the
// agent is addressed by its pane id.
std::string agent(const std::string& pane, const std::string& kind, const std::string& name,
                  const std::string& status = "blocked") {
  std::string named = name.empty() ? "" : fmt::format(R"("name":"{}",)", name);
  return fmt::format(R"({{{}"pane_id":"{}","agent":"{}","agent_status":"{}","cwd":"/src/app"}})", named, pane, kind,
                     status);
}

const char* kDown = R"({"error":{"code":"server_not_running","message":"panex isn't running"}})";

TEST(WatcherSource, TheSocketOnlyWhenItsFileIsThereAtTheStart) {
  panex_test::TempHome home;
  panex::Flocket yours;
  EXPECT_FALSE(watcher::Source::detect(yours).is_socket());
  // An empty plain file will do: the choice rests on the file being there, and nothing connects to
  // it.
  panex_test::write_file(*yours.socket_path(), "");
  EXPECT_TRUE(watcher::Source::detect(yours).is_socket());
  // The socket file still exists at this point, so it's the outside flag alone that keeps this one
  // on the command line.
  EXPECT_FALSE(watcher::Source::detect(panex::Flocket{.outside = true}).is_socket());
}

TEST(WatcherSource, VibeScanVerbsOnTheCommandLine) {
  FakePanex fake;
  auto source = watcher::Source::detect({});
  ASSERT_FALSE(source.is_socket());
  watcher::VibeFlocket panes(source);
  (void)panes.list_panes();
  (void)panes.processes("%1");
  (void)panes.screen("%1");
  // Five states go in but four words come out: Done is reported as "idle", which is why that word
  // appears twice below.
  for (auto state : {AgentState::Idle, AgentState::Working, AgentState::Blocked, AgentState::Done, AgentState::Unknown})
    (void)panes.report("%1", state, 7);
  (void)panes.release("%1", 8);
  // The sequence number is passed through as given: 7 for each report, 8 for the release.
  auto report = [](const char* word) {
    return std::vector<std::string>{"pane",    "report-agent", "%1",    "--source", "custom:vorn", "--agent", "vibe",
                                    "--state", word,           "--seq", "7"};
  };
  EXPECT_EQ(fake.calls(),
            (Calls{{"pane", "list"},
                   {"pane", "process-info", "--pane", "%1"},
                   {"pane", "read", "%1", "--source", "visible", "--format", "ansi"},
                   report("idle"),
                   report("working"),
                   report("blocked"),
                   report("idle"),
                   report("unknown"),
                   {"pane", "release-agent", "%1", "--source", "custom:vorn", "--agent", "vibe", "--seq", "8"}}));
}

TEST(WatcherSweep, EachKindIsReadTheWayItsParserNeeds) {
  FakePanex fake;
  fake.on("agent list")
      .says(listing({agent("%1", "claude", "ann"), agent("%2", "opencode", "oc"), agent("%3", "codex", ""),
                     agent("%4", "claude", "bob")}));
  // The rules match on part of the command, so each agent gets its own screen. Claude and codex
  // are read as plain text, opencode by pane id with its colour codes kept.
  fake.on("agent read ann").says(question_test::screen("claude/numbered_bash.txt"));
  fake.on("pane read %2").says(question_test::screen("opencode/permission_command.ansi"));
  fake.on("agent read %3").fails(1, kDown);
  // %4 reads as nothing at all.
  Watching w;

  auto swept = w.watcher.sweep();
  ASSERT_TRUE(swept) << swept.error().text();
  // A screen that can't be read doesn't fail the sweep or drop the agent: %3 and %4 are both
  // returned and listed, just without a question.
  EXPECT_EQ(*swept, (std::vector<std::string>{"%1", "%2", "%3", "%4"}));
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"yours ann asks", "yours oc asks", "yours %3 -", "yours bob -"}));
  EXPECT_EQ(w.inbox->lock()->find("ann")->question->subject, "Bash command");

  Calls reads;
  // Keeps both "agent read" and "pane read", and leaves out the listings, whose order isn't of
  // interest here.
  for (const auto& call : fake.calls())
    if (call.size() > 1 && call[1] == "read") reads.push_back(call);
  EXPECT_EQ(reads, (Calls{{"agent", "read", "ann", "--source", "visible", "--format", "text"},
                          {"pane", "read", "%2", "--source", "visible", "--format", "ansi"},
                          {"agent", "read", "%3", "--source", "visible", "--format", "text"},
                          {"agent", "read", "bob", "--source", "visible", "--format", "text"}}));
  // A single screen that fails to read isn't logged.
  EXPECT_TRUE(w.lines.empty());
}

// The quiet sweep reads only the screens where a change can come without
// an event.
TEST(WatcherSweep, TheQuietSweepReadsOnlyWhereAChangeCanHide) {
  FakePanex fake;
  const std::vector<std::string> both = {agent("%1", "claude", "ann", "idle"), agent("%2", "claude", "bob"),
                                         agent("%3", "grok", "gus", "idle"), agent("%5", "claude", "dee", "idle")};
  // The two listings differ in cy, who goes from idle to working, and in eve, who is new. The
  // others keep their state, so any read of them in the second sweep has another cause.
  auto first = both, then = both;
  first.push_back(agent("%4", "codex", "cy", "idle"));
  then.push_back(agent("%4", "codex", "cy", "working"));
  then.push_back(agent("%6", "claude", "eve", "idle"));
  fake.on("agent list").once().says(listing(first));
  fake.on("agent list").says(listing(then));
  fake.on("agent read bob").says(question_test::screen("claude/numbered_bash.txt"));
  // Fails only the first time. The screen then counts as not yet read, which makes the quiet sweep
  // try it again although dee is idle.
  fake.on("agent read dee").once().fails(1, kDown);
  Watching w;
  // Takes the targets of the reads from a given place in the call log on, so each sweep can be
  // checked apart from those before it.
  auto reads_from = [&](std::size_t from) {
    std::vector<std::string> out;
    const auto calls = fake.calls();
    for (std::size_t i = from; i < calls.size(); ++i)
      if (calls[i].size() > 2 && calls[i][1] == "read") out.push_back(calls[i][2]);
    return out;
  };

  ASSERT_TRUE(w.watcher.sweep());
  // Reads follow panex's listing, so dee in %5 comes before cy in %4; entries() below has them the
  // other way round.
  EXPECT_EQ(reads_from(0), (std::vector<std::string>{"ann", "bob", "gus", "dee", "cy"}));
  const auto swept = fake.calls().size();
  ASSERT_TRUE(w.watcher.sweep(watcher::Watcher::Screens::moved));
  // ann idle as last read is left; bob is asking, gus's kind has no state
  // from the server, dee's screen couldn't be read, cy moved, eve is new.
  EXPECT_EQ(reads_from(swept), (std::vector<std::string>{"bob", "gus", "dee", "cy", "eve"}));
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"yours ann -", "yours bob asks", "yours gus -", "yours cy -",
                                                   "yours dee -", "yours eve -"}));
  const auto quiet = fake.calls().size();
  ASSERT_TRUE(w.watcher.sweep());
  // A sweep without an argument reads each listed screen, ann's included, however little has
  // changed.
  EXPECT_EQ(reads_from(quiet), (std::vector<std::string>{"ann", "bob", "gus", "dee", "cy", "eve"}));
}

// The Vibe scan's pane listing in a quiet sweep: every one while a pane
// may show Vibe, else once in 3 s, the rest of a pane without Vibe.
TEST(WatcherSweep, TheQuietSweepListsPanesForVibeOnlyWhereItCanShow) {
  FakePanex fake;
  fake.on("agent list").says(listing({agent("%1", "claude", "ann", "idle")}));
  // The first listing shows only a pane that another agent holds. The next rule adds %2, which has
  // no agent but a title that names Vibe.
  fake.on("pane list").once().says(R"({"result":{"panes":[{"pane_id":"%1","agent":"claude"}]}})");
  fake.on("pane list")
      .says(R"({"result":{"panes":[{"pane_id":"%1","agent":"claude"},)"
            R"({"pane_id":"%2","terminal_title":"Mistral Vibe"}]}})");
  Watching w;
  // Matches the whole command, so "pane process-info" calls aren't counted.
  auto listings = [&] { return std::ranges::count(fake.calls(), std::vector<std::string>{"pane", "list"}); };
  using watcher::Watcher;
  ASSERT_TRUE(w.watcher.sweep());
  EXPECT_EQ(listings(), 1);
  ASSERT_TRUE(w.watcher.sweep(Watcher::Screens::moved));
  // The clock stood still for the sweep before this one. This brings the time since the last
  // listing to 2.9 s, and the 100 ms further down makes it exactly 3 s, which is enough.
  w.clock.advance(2900ms);
  ASSERT_TRUE(w.watcher.sweep(Watcher::Screens::moved));
  EXPECT_EQ(listings(), 1) << "only another agent's pane";
  w.clock.advance(100ms);
  ASSERT_TRUE(w.watcher.sweep(Watcher::Screens::moved));
  EXPECT_EQ(listings(), 2);
  // %2 was made since, and its title names Vibe: listed every sweep now.
  ASSERT_TRUE(w.watcher.sweep(Watcher::Screens::moved));
  ASSERT_TRUE(w.watcher.sweep(Watcher::Screens::moved));
  // Two more sweeps with the clock at rest give two more listings, 2 + 2 = 4, so the 3 s limit no
  // longer holds them back.
  EXPECT_EQ(listings(), 4);
  // The title makes the pane worth a look at its processes; how often that happens is left open.
  EXPECT_TRUE(std::ranges::count(fake.calls(), std::vector<std::string>{"pane", "process-info", "--pane", "%2"}) > 0);
}

TEST(WatcherSweep, AgentsThatLeftLeaveTheirOriginOnly) {
  FakePanex fake;
  fake.on("agent list").once().says(listing({agent("%1", "claude", "ann"), agent("%2", "claude", "bob")}));
  fake.on("agent list").once().says(listing({agent("%2", "claude", "bob")}));
  fake.on("agent list").fails(1, kDown);
  Watching w;
  // Has the same pane id as ann on purpose. Entries are told apart by origin as well as by pane,
  // so ann's leaving must not take this one along.
  w.inbox->lock()->upsert(Origin::Vorn, panex::Agent{.name = "own", .pane_id = "%1", .agent = "claude"}, {});

  ASSERT_TRUE(w.watcher.sweep());
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"yours ann -", "yours bob -", "vorn own -"}));
  ASSERT_TRUE(w.watcher.sweep());
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"yours bob -", "vorn own -"}));
  auto failed = w.watcher.sweep();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "panex refused (server_not_running): panex isn't running");
  // A failed listing empties the watcher's own origin rather than leaving old entries to look
  // current. The other origin isn't its to clear.
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"vorn own -"}));
}

TEST(WatcherSweep, TheOwnInstanceWritesItsOrigin) {
  FakePanex fake;
  fake.on("agent list").says(listing({agent("%1", "claude", "ann")}));
  // The session name decides both things checked here: the entries are filed under "vorn", and the
  // commands carry "--session vorn".
  Watching w(panex::Flocket{.session_name = "vorn", .config_path = fake.dir() / "panex.toml"});
  ASSERT_TRUE(w.watcher.sweep());
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"vorn ann -"}));
  // The Mistral Vibe scan lists the panes first.
  EXPECT_EQ(fake.calls().front(), (std::vector<std::string>{"--session", "vorn", "pane", "list"}));
  EXPECT_EQ(fake.calls().at(1), (std::vector<std::string>{"--session", "vorn", "agent", "list"}));
}

TEST(WatcherSweep, ASetUpTerminalOfTheOwnInstanceIsNoAgent) {
  FakePanex fake;
  fake.on("agent list").says(listing({agent("%1", "claude", "ann"), agent("%5", "codex", "")}));
  Watching own(panex::Flocket{.session_name = "vorn", .config_path = fake.dir() / "panex.toml"});
  Watching yours;
  // The hidden panes are kept outside both watchers, so the mark is taken off again below;
  // otherwise it would carry over into later sweeps. It counts only for the own instance, though
  // both have a %5.
  vibe::hide_pane("%5", true);
  ASSERT_TRUE(own.watcher.sweep());
  ASSERT_TRUE(yours.watcher.sweep());
  vibe::hide_pane("%5", false);
  EXPECT_EQ(own.entries(), (std::vector<std::string>{"vorn ann -"})) << "a sign-in runs the program in %5";
  EXPECT_EQ(yours.entries(), (std::vector<std::string>{"yours ann -", "yours %5 -"})) << "another instance's %5";
  // The mark is looked at in each sweep, so the agent shows up with the next one and needs no new
  // watcher.
  ASSERT_TRUE(own.watcher.sweep());
  EXPECT_EQ(own.entries(), (std::vector<std::string>{"vorn ann -", "vorn %5 -"}));
}

TEST(WatcherLog, OneLineWhenReadingStopsAndOneWhenItComesBack) {
  FakePanex fake;
  const fs::path down = fake.dir() / "down";
  panex_test::write_file(down, "");
  // While the file exists the listing fails; removing it brings the second rule into play.
  fake.on("agent list").while_file(down).fails(1, kDown);
  fake.on("agent list").says(listing({agent("%1", "claude", "ann")}));
  Watching w;

  w.watcher.round();
  w.watcher.round();
  fs::remove(down);
  w.watcher.round();  // the sweep works; no server to subscribe to
  w.watcher.round();
  // Four rounds give two lines: the second failure and the second success add nothing, because
  // only a change is logged.
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "watcher: can't read your panex, will keep trying: panex refused (server_not_running): "
                         "panex isn't running",
                         "watcher: reading your panex again"}));
  // Each round sleeps 1 s, after a failure and also after a sweep that worked but found no event
  // stream.
  EXPECT_EQ(w.clock.sleeps(), (std::vector<clocks::Duration>(4, 1s)));
  EXPECT_EQ(w.entries(), (std::vector<std::string>{"yours ann -"}));
}

TEST(WatcherLog, TheLinesNameTheInstance) {
  struct Case {
    panex::Flocket flocket;
    const char* line;
  } cases[] = {
      {{}, "watcher: can't read your panex, will keep trying: "},
      {{.session_name = "vorn"}, "watcher: can't read Vorn's panex, will keep trying: "},
      {{.outside = true}, "watcher: can't read another panex, will keep trying: "},
  };
  FakePanex fake;
  fake.on("agent list").fails(1, kDown);
  for (const auto& c : cases) {
    // A new watcher for each case, as an outage is logged only once for each watcher.
    Watching w(c.flocket);
    w.watcher.round();
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_TRUE(w.lines[0].starts_with(c.line)) << w.lines[0];
  }
}

// The alerts a sweep posts, kept rather than shown. Shared with the
// posting thread, which may outlive the test.
struct Posted {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> titles;

  static std::shared_ptr<Posted> keep() {
    auto posted = std::make_shared<Posted>();
    // The callback holds its own shared pointer, so a late alert still finds a live object after
    // the test has let go of its own.
    alert::use_poster([posted](const alert::Notification& note) {
      std::lock_guard hold(posted->mutex);
      posted->titles.push_back(note.title);
      posted->changed.notify_all();
    });
    return posted;
  }
  // Waits until `count` alerts are posted: the posting thread is through
  // with them before the test puts the environment back.
  bool reach(std::size_t count) {
    std::unique_lock hold(mutex);
    // The condition is checked before waiting, so alerts that are already in return at once. After
    // 30 s without enough of them it gives false, and the test fails instead of hanging.
    return changed.wait_for(hold, 30s, [&] { return titles.size() >= count; });
  }
};

TEST(WatcherAlerts, ASettingsChangeCountsFromTheNextSweep) {
  FakePanex fake;
  fake.on("agent list").says(listing({agent("%1", "claude", "ann", "blocked")}));
  // Set before the first sweep, so that no alert of this test reaches the real poster.
  auto posted = Posted::keep();
  Watching w;
  auto alerted = [&] { return w.inbox->lock()->find("ann")->alerted; };

  ASSERT_TRUE(w.watcher.sweep());
  EXPECT_FALSE(alerted());  // waited less than the default 30 s
  settings::Settings now;
  // With a threshold of 0 the agent is due at once, so the manual clock needn't move for an alert
  // to go out.
  now.threshold_secs = 0;
  ASSERT_TRUE(now.save());
  // Announces without a sweep. It goes by the settings taken in at the last sweep, so the saved
  // threshold has no effect yet.
  w.watcher.announce();
  EXPECT_FALSE(alerted());  // the watcher's copy is still the old one
  ASSERT_TRUE(w.watcher.sweep());
  EXPECT_TRUE(alerted());
  EXPECT_TRUE(posted->reach(1));
  // The poster is shared by the whole process, so the real one is put back for whatever runs next.
  alert::use_poster(alert::post);
}

}  // namespace
