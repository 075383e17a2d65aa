// vorn-app's full screen, driven in tmux as a person would: keys sent,
// the screen read back as text. The real service, the project's pane server
// and fixture agents run in a world of their own; every wait polls the
// screen or the agent's record of its input until it holds, within a limit.
#include "program.h"
#include "relay_standin.h"
#include "road_world.h"
#include "tmux_app.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <thread>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

const std::string kPanex = kBuild + "/platform/panex/panex";

class VornAppScreen : public ::testing::Test {
 protected:
  void SetUp() override { world_.startPaneServer(); }

  void prompt(const std::string& name) { world_.run(kPanex, {"agent", "prompt", name, "clean up"}); }

  // A relay stand-in on loopback, the app's relay from now on.
  std::unique_ptr<services::relay::Standin> startRelay() {
    auto made = services::relay::Standin::start({.tls = false});
    if (!made) return nullptr;
    (*made)->serve_in_background();
    world_.environment["VORN_RELAY_URL"] = (*made)->url();
    return std::move(*made);
  }

  // The pairing code `:phone` shows, asked again while the link says it
  // isn't ready yet; empty when none came.
  static std::string invite(Tmux& app) {
    for (int tries = 0; tries < 100; ++tries) {
      app.type(":phone");
      app.keys({"Enter"});
      if (!app.shows("Pairing code: |iPhone link: ")) return {};
      auto screen = app.last();
      auto at = screen.find("Pairing code: ");
      if (at == std::string::npos) continue;
      // The code may take more than one row: every row down to the keys.
      std::string code = screen.substr(at, screen.find(" ↑↓/jk select", at) - at);
      std::erase_if(code, [](char c) { return c == ' ' || c == '\n'; });
      std::smatch found;
      if (std::regex_search(code, found, std::regex(R"(vorn-pair:\S+)"))) return found[0];
    }
    return {};
  }

  World world_;
};

TEST_F(VornAppScreen, AQuestionShowsWithItsRiskAndTheSelectedRowIsAnsweredOnce) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--undo", "1"});
  ASSERT_TRUE(app.shows("Nothing waiting|island:")) << app.last();
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  // The row can be drawn a poll before its rating has come.
  ASSERT_TRUE(app.shows(R"((Low risk|Check first|Risky): \S[\s\S]*\(rated by the)")) << app.last();
  const std::string screen = app.last();
  EXPECT_TRUE(std::regex_search(screen, std::regex(R"(\$ rm -rf build)"))) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex(R"(1 Yes\s+2 .*\s+3 No)"))) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex(R"(Needs you · 1)"))) << screen;

  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w1").empty(); }, kWithin)) << app.screen();
  ASSERT_TRUE(app.shows(R"(w1  \(Claude Code\)  (idle|done))")) << app.last();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{"chose 1"});
}

// n sends a held answer at once, as the end of its window would: the
// practice ends, and an agent's answer is typed and the agent goes on.
TEST_F(VornAppScreen, SendingNowDoesWhatTheWindowsEndDoes) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--undo", "600", "--notice", "600"});
  ASSERT_TRUE(app.shows(R"(w1  \(Claude Code\))")) << app.last();
  app.keys({"p"});
  ASSERT_TRUE(app.shows(R"(▶ practice.*needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(app.shows("Held: Sending 1, Yes")) << app.last();
  app.keys({"n"});
  EXPECT_TRUE(eventually([&] { return app.screen().find("practice") == std::string::npos; }, kWithin)) << app.last();

  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(app.shows("Held: Sending 1, Yes")) << app.last();
  app.keys({"n"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w1").empty(); }, kWithin)) << app.screen();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{"chose 1"});
}

TEST_F(VornAppScreen, TakingTheAnswerBackWithinTheWindowSendsNothingEvenAtQuit) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--undo", "600", "--notice", "600"});
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  for (const std::string undo : {"u", "Escape"}) {
    app.keys({"1"});
    ASSERT_TRUE(app.shows(R"(Held: Sending 1, Yes · Esc or u undoes)")) << app.last();
    EXPECT_TRUE(std::regex_search(app.last(), std::regex(R"(Sending 1, Yes to w1\..*Escape to undo|Esc to undo)")))
        << app.last();
    app.keys({undo});
    ASSERT_TRUE(app.shows(R"(Answer to w1 taken back)")) << undo << "\n" << app.last();
    EXPECT_FALSE(std::regex_search(app.last(), std::regex("Held:"))) << app.last();
  }
  app.keys({"q"});
  ASSERT_TRUE(app.ended()) << app.screen();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{});
}

TEST_F(VornAppScreen, EscOverAListingTakesBackTheAnswerTheBarUnderItNames) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--undo", "600", "--notice", "600"});
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(app.shows(R"(Held: Sending 1, Yes)")) << app.last();
  app.keys({"?"});
  ASSERT_TRUE(app.shows(R"(Commands after :[\s\S]*Esc to undo[\s\S]*Esc undo)")) << app.last();
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(R"(Answer to w1 taken back)")) << app.last();
  EXPECT_FALSE(std::regex_search(app.last(), std::regex("Held:|Esc to undo"))) << app.last();
  app.keys({"q"});
  ASSERT_TRUE(app.ended()) << app.screen();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{});
}

TEST_F(VornAppScreen, AnAnsweredRowStaysAnsweredAndADigitLandsOnlyOnAPickedRow) {
  // Codex goes on working once answered: no notice of its finishing can
  // take the message line after the digit below, whenever the poll sees it.
  const std::string working = world_.dir + "/asks-then-works.json";
  std::ofstream(working) << R"({"steps": [{"screen": "idle", "until": "prompt"},
      {"screen": "question", "until": "answer"}, {"screen": "working", "until": "forever"}]})";
  world_.startAgent("c1", "codex", "", working);
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--undo", "0.2", "--notice", "600"});
  prompt("c1");
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(c1  \(Codex\)  needs you[\s\S]*w1  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"Home"});
  ASSERT_TRUE(app.shows(R"(▶ c1  \(Codex\)  needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("c1").empty(); }, kWithin)) << app.screen();
  // The last sentence the answer brings: the reply to the next digit is the newest.
  ASSERT_TRUE(app.shows("Answer sent to c1")) << app.last();
  // The selection moved on: the digit meant for Codex again only picks the row.
  app.keys({"1"});
  ASSERT_TRUE(app.shows(R"(The selection moved on to w1: press 1 again to answer it\.)")) << app.last();
  EXPECT_FALSE(std::regex_search(app.last(), std::regex(R"(c1  \(Codex\)  needs you|Held:)"))) << app.last();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{});
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w1").empty(); }, kWithin)) << app.screen();
  EXPECT_EQ(world_.chosen("c1"), std::vector<std::string>{"chose 1"});
}

TEST_F(VornAppScreen, TheSelectionStaysOnItsAgentWhenRowsMove) {
  world_.startAgent("w1");
  world_.startAgent("w2");
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(app.shows(R"(w1  \(Claude Code\))") && app.shows(R"(w2  \(Claude Code\))")) << app.last();
  // Select w2, wherever it is listed.
  for (int i = 0; i < 2 && !std::regex_search(app.screen(), std::regex("▶ w2")); ++i) app.keys({"j"});
  ASSERT_TRUE(app.shows("▶ w2")) << app.last();
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(w1  \(Claude Code\)  needs you)")) << app.last();
  EXPECT_TRUE(std::regex_search(app.last(), std::regex("▶ w2"))) << app.last();
  // A digit answers the selected row, not the one that moved above it.
  app.keys({"1"});
  ASSERT_TRUE(app.shows("w2 isn't asking anything now")) << app.last();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{});
}

TEST_F(VornAppScreen, EveryMistakeGetsALineNamingIt) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  struct Case {
    std::vector<std::string> keys;
    std::string said;
  } cases[] = {
      {{":task /usr tidy up", "Enter"},
       // A message longer than the window wraps.
       "Not started: Vorn starts tasks only in folders inside your home folder, so not in the one you\\s+picked"},
      {{":task ~/not-made-yet tidy up", "Enter"}, "There's no folder /tmp/vkr-\\w+/home/not-made-yet\\."},
      {{":bogus", "Enter"}, "No command “bogus”: \\? lists them\\."},
      {{":t 9", "Enter"}, "No tab 9: tabs are 1 to 3, or by name: all, this-mac, cloud\\."},
      {{":t", "Enter"}, "Which tab\\? t <number>: tabs are 1 to 3, or by name: all, this-mac, cloud\\."},
      {{":b", "Enter"}, "There's no banner with an action now\\."},
      {{":k bogus", "Enter"}, "No agent of the kind “bogus” under this tab"},
      {{":1 1", "Enter"}, "Rows have no numbers here"},
      {{":u", "Enter"}, "Nothing to undo\\."},
      // Typing into an agent names the agent and the words it takes.
      {{":type", "Enter"}, "“type” takes <agent> <words>\\."},
      {{":type nobody hello", "Enter"}, "No agent “nobody” is listed\\."},
      {{":type w1", "Enter"}, "“type” takes <agent> <words>\\."},
      {{"9"}, "w1 has no choice 9: its choices are 1, 2, 3\\."},
      {{"x"}, "w1 isn't finished: only a finished row clears\\."},
      {{"z"}, "The key z does nothing here: \\? lists the keys\\."},
  };
  for (const auto& c : cases) {
    for (const auto& key : c.keys)
      if (key.starts_with(":"))
        app.type(key);
      else
        app.keys({key});
    EXPECT_TRUE(app.shows(c.said)) << c.keys.front() << "\n" << app.last();
  }
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{});
}

// The agent's page from the keyboard: o opens its conversation, T its
// screen as the pane shows it, Enter types into it; the words reach the agent.
TEST_F(VornAppScreen, TheSelectedAgentsPageOpensWithAKeyAndTypesIntoIt) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\))")) << app.last();
  app.keys({"o"});
  ASSERT_TRUE(app.shows(R"(w1 · Idle · This Mac · \S*/work[\s\S]*T terminal  esc back)")) << app.last();
  app.keys({"T"});
  ASSERT_TRUE(app.shows(R"(Claude Code \(fixture\)[\s\S]*T chat  esc back)")) << app.last();
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(":type w1")) << app.last();
  app.type("run the tests");
  app.keys({"Enter"});
  EXPECT_TRUE(app.shows("Typed into w1\\.")) << app.last();
  EXPECT_TRUE(
      eventually([&] { return readFile(world_.record("w1")).find("run the tests") != std::string::npos; }, kWithin))
      << readFile(world_.record("w1"));
  app.keys({"o"});
  ASSERT_TRUE(app.shows("esc back")) << app.last();
  app.keys({"Escape"});
  EXPECT_TRUE(eventually([&] { return app.screen().find("esc back") == std::string::npos; }, kWithin)) << app.last();
}

// A setting, the quit choice and the permission hook, typed, land in the
// service's settings and Claude Code's; the screen says what they are now.
TEST_F(VornAppScreen, SettingsTheQuitChoiceAndTheHookAreKeptWhereTheServiceKeepsThem) {
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(app.shows("island:")) << app.last();
  app.type(":set explain on");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(R"(explain\s+on)")) << app.last();
  // The page closes before the next line is typed: an Escape read with the ":" after it is one key.
  app.keys({"Escape"});
  ASSERT_TRUE(eventually([&] { return app.screen().find("explain") == std::string::npos; }, kWithin)) << app.last();
  app.type(":onquit keep");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows("On quit: keep\\.")) << app.last();
  const auto settings = readFile(world_.dir + "/config/wendle/settings.json");
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"("explain":\s*true)"))) << settings;
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"("on_quit":\s*"keep")"))) << settings;
  app.type(":hook on");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows("Claude Code's permission hook is installed")) << app.last();
  EXPECT_NE(readFile(world_.dir + "/home/.claude/settings.json").find("hooks"), std::string::npos);
}

// The diagnostics report names what runs and leaves out who and where.
TEST_F(VornAppScreen, TheDiagnosticsReportIsMadeFromWhatRuns) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2"});
  ASSERT_TRUE(app.shows(R"(▶ w1)")) << app.last();
  const std::string file = world_.dir + "/report.txt";
  app.type(":diagnostics " + file);
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows("The diagnostics report is in")) << app.last();
  const auto report = readFile(file);
  EXPECT_TRUE(report.starts_with("Vorn diagnostics\n")) << report;
  EXPECT_NE(report.find("Agents Vorn is watching: Claude Code 1"), std::string::npos) << report;
  EXPECT_EQ(report.find(world_.dir), std::string::npos) << report;
}

TEST_F(VornAppScreen, TheServiceAndThePaneServerAreSaidAsTheyStandNow) {
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"}, 160);
  // The banner leaves once the supervisor has seen its service answer.
  ASSERT_TRUE(eventually(
      [&] {
        auto screen = app.screen();
        return screen.find("Nothing waiting") != std::string::npos && screen.find("Starting Vorn") == std::string::npos;
      },
      kWithin))
      << app.last();
  app.type(":service");
  app.keys({"Enter"});
  EXPECT_TRUE(app.shows(R"(Vorn's service: running\.)")) << app.last();
  app.type(":panex");
  app.keys({"Enter"});
  EXPECT_TRUE(app.shows(R"(Your pane server panex 0\.9\.5 is at /\S+/panex: Vorn runs its agents in it\.)"))
      << app.last();
}

// Quitting with an agent in Vorn's own terminals puts the quit question;
// keeping it "always" is stored, and the agent keeps running.
TEST_F(VornAppScreen, QuittingWithAnAgentRunningAsksAndKeepsTheAnswer) {
  fs::create_directories(world_.dir + "/home/proj");
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(app.shows("island:")) << app.last();
  // No agent kept ready for a next task: the task's own agent is the one left running.
  // Sent again only while the service can't take it yet: a second change
  // saved later would draw its settings page over the rows.
  for (int tries = 0; tries < 60; ++tries) {
    app.command("set keep-ready off");
    ASSERT_TRUE(app.shows(R"(keep-ready +off|Not saved)")) << app.last();
    if (app.last().find("Not saved") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const std::regex off(R"("keep_agent_ready":\s*false)");
  ASSERT_TRUE(eventually([&] { return std::regex_search(readFile(world_.dir + "/config/wendle/settings.json"), off); },
                         kWithin));
  ASSERT_TRUE(app.startsTask("starter explain ~/proj what is here")) << app.last();
  std::smatch started;
  const std::string shown = app.last();
  ASSERT_TRUE(std::regex_search(shown, started, std::regex(R"(Started \S+ with (\S+)\.)")));
  // The service counts the agent once its inbox lists it.
  ASSERT_TRUE(app.shows(std::string(started[1]) + R"(  \(Claude Code\))")) << app.last();
  app.keys({"q"});
  ASSERT_TRUE(app.shows("1 agent is still running\\. Keep it running\\?")) << app.last();
  EXPECT_TRUE(app.shows("Running in Vorn: " + std::string(started[1]) + "\\.")) << app.last();
  EXPECT_TRUE(app.shows("They keep working while Vorn is closed, and Vorn picks them up when you open it again\\."))
      << app.last();
  EXPECT_TRUE(app.shows(R"(q keep\s+Keep running[\s\S]*q stop\s+Stop them[\s\S]*Don't ask again)")) << app.last();
  app.keys({"Escape"});
  ASSERT_TRUE(eventually([&] { return app.screen().find("Keep running") == std::string::npos; }, kWithin))
      << app.last();
  app.type(":q keep always");
  app.keys({"Enter"});
  ASSERT_TRUE(app.ended()) << app.screen();
  EXPECT_TRUE(app.shows("Its pane server keeps 1 agent running")) << app.last();
  const auto settings = readFile(world_.dir + "/config/wendle/settings.json");
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"("on_quit":\s*"keep")"))) << settings;
}

// Keys go where the person aims them: a listing closes on a key that does
// nothing else, the command line takes every key until Enter or Esc, and
// only a key read while the rows are shown answers the selected row.
TEST_F(VornAppScreen, KeysReachARowOnlyWhenTheRowsAreShown) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2", "--undo", "600", "--notice", "600", "--fake-cloud"});
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  const std::string rows = R"(▶ w1  \(Claude Code\)  needs you)";
  const std::string keysListed = R"(select a row \(it stays on its agent)";
  struct Step {
    std::vector<std::string> keys;  // a word starting with ":" is typed as it is
    std::string then;               // shown once the keys are read; empty: no wait
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    bool held;
  } cases[] = {
      {"a tab command typed over the tasks listing",
       {{{":tasks", "Enter"}, "── Tasks"}, {{":t 2", "Enter"}, R"(\[2 This Mac)"}},
       false},
      {"a digit only closes the keys listing", {{{"?"}, keysListed}, {{"2"}, rows}}, false},
      {"a digit only closes the tasks listing", {{{":tasks", "Enter"}, "── Tasks"}, {{"1"}, rows}}, false},
      {"the command line opened over a listing",
       {{{"?"}, keysListed}, {{":1 1", "Enter"}, "Rows have no numbers"}},
       false},
      {"a command line left with Esc",
       {{{":", "2"}, ""}, {{"Escape"}, ""}, {{"z"}, "The key z does nothing here"}},
       false},
      {"y and n with no pairing ask", {{{"y"}, "The key y does nothing here"}, {{"n"}, "No answer is held"}}, false},
      {"a digit with the rows shown", {{{"1"}, "Held: Sending 1, Yes"}}, true},
      {"n, Enter and z only close a listing over a held answer",
       {{{"1"}, "Held: Sending 1, Yes"},
        {{"?"}, keysListed},
        {{"n"}, rows},
        {{":tasks", "Enter"}, "── Tasks"},
        {{"z"}, rows},
        {{"?"}, keysListed},
        {{"Enter"}, rows}},
       true},
  };
  auto send = [&](const std::vector<std::string>& keys) {
    for (const auto& key : keys)
      if (key.starts_with(":"))
        app.type(key);
      else
        app.keys({key});
  };
  for (const auto& c : cases) {
    for (const auto& step : c.steps) {
      send(step.keys);
      if (!step.then.empty()) {
        ASSERT_TRUE(app.shows(step.then)) << c.name << "\n" << app.last();
      }
    }
    EXPECT_EQ(app.last().find("Held: ") != std::string::npos, c.held) << c.name << "\n" << app.last();
    if (c.held) {
      send({"u"});
      ASSERT_TRUE(app.shows("Answer to w1 taken back")) << c.name << "\n" << app.last();
    }
    send({":t 1", "Enter"});
    ASSERT_TRUE(app.shows(R"(\[1 All)")) << c.name << "\n" << app.last();
  }
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{});
  // q quits over a listing too.
  send({":cloud", "Enter"});
  ASSERT_TRUE(app.shows("cloud setup")) << app.last();
  send({"q"});
  EXPECT_TRUE(app.ended()) << app.screen();
}

TEST_F(VornAppScreen, TheCloudIsListedAndItsActionsRunByNameOnTheSimulatedMachine) {
  Tmux app(world_, {"--poll", "0.2", "--fake-cloud", "--notice", "600"});
  ASSERT_TRUE(app.shows("Di duver: Asleep · paired")) << app.last();
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {":cloud bogus", "No cloud action “bogus”: help cloud lists them\\."},
      {":cloud send", "“cloud send” takes <folder>\\."},
      {":cloud delete now", "“cloud delete” takes \\[delete\\]\\."},
      {":cloud wake", "Di duver is waking\\."},
      {":cloud", "cloud setup\\s+set Di duver up"},
  };
  for (const auto& c : cases) {
    app.type(c.typed);
    app.keys({"Enter"});
    EXPECT_TRUE(app.shows(c.said)) << c.typed << "\n" << app.last();
  }
  // The listing is longer than the window: its last action is a scroll away.
  for (int i = 0; i < 80 && app.screen().find("cloud remove-phone") == std::string::npos; ++i) app.keys({"Down"});
  EXPECT_TRUE(app.shows("cloud remove-phone <device id>\\s+remove the phone from Di duver")) << app.last();
}

TEST_F(VornAppScreen, AListingLongerThanTheWindowScrolls) {
  Tmux app(world_, {"--poll", "0.2", "--fake-cloud", "--notice", "600"}, 100, 12);
  ASSERT_TRUE(app.shows("Di duver: Asleep · paired")) << app.last();
  app.type(":cloud");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(R"(lines 1-\d+ of \d+ · ↑↓ scroll · : command · q quit · any other key closes)")) << app.last();
  EXPECT_EQ(app.last().find("cloud delete [delete]"), std::string::npos) << app.last();
  // One Down at a time, each seen drawn before the next, so no key is still
  // on its way when the lines are counted.
  int first = 1;
  while (app.last().find("cloud delete [delete]") == std::string::npos && first < 80) {
    app.keys({"Down"});
    ASSERT_TRUE(app.shows(fmt::format("lines {}-", ++first))) << app.last();
  }
  ASSERT_TRUE(app.shows("cloud delete \\[delete\\]\\s+delete Di duver with everything on it")) << app.last();
  app.keys({"Up"});
  ASSERT_TRUE(app.shows(fmt::format("lines {}-", first - 1))) << app.last();
  app.keys({"x"});
  ASSERT_TRUE(eventually([&] { return app.screen().find("scroll") == std::string::npos; }, kWithin)) << app.last();
  EXPECT_TRUE(app.shows("Nothing waiting")) << app.last();
}

TEST_F(VornAppScreen, ANewQuestionIsSelectedWhenThePersonChoseNoRow) {
  world_.startAgent("w1");
  world_.startAgent("w2");
  Tmux app(world_, {"--poll", "0.2", "--undo", "0.2"});
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w1").empty(); }, kWithin)) << app.screen();
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  (idle|done))")) << app.last();
  prompt("w2");
  ASSERT_TRUE(app.shows(R"(▶ w2  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w2").empty(); }, kWithin)) << app.screen();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{"chose 1"});
}

TEST_F(VornAppScreen, TabsCountWhatTheyListAndAMessageLeavesWhenItsTimeIsUp) {
  Tmux app(world_, {"--poll", "0.2", "--notice", "1"});
  ASSERT_TRUE(app.shows("Nothing waiting")) << app.last();
  app.keys({"p"});
  // The practice question waits on this Mac: every tab lists it, only its own tabs count it.
  ASSERT_TRUE(app.shows(R"(▶ .*needs you)")) << app.last();
  EXPECT_TRUE(app.shows(R"(All \(1\).*This Mac \(1\).*Cloud \(0\))")) << app.last();
  app.keys({"Tab"});
  app.keys({"Tab"});
  ASSERT_TRUE(app.shows(R"(\[3 Cloud \(0\)\])")) << app.last();
  EXPECT_TRUE(app.shows(R"(▶ .*needs you)")) << app.last();

  const std::string written = world_.dir + "/written";
  app.record(written);
  app.keys({"z"});
  ASSERT_TRUE(eventually([&] { return readFile(written).find("nothing") != std::string::npos; }, kWithin));
  EXPECT_TRUE(eventually([&] { return app.screen().find("does nothing here") == std::string::npos; }, kWithin))
      << app.last();
}

// The pairing ask is answered with the key it names, not a y typed after
// ":"; the room forgotten afterwards, the phone it paired is unpaired.
TEST_F(VornAppScreen, APairingAskIsAnsweredWithTheKeyItNames) {
  auto relay = startRelay();
  ASSERT_TRUE(relay);
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"}, 200, 40);
  ASSERT_TRUE(app.shows("island:")) << app.last();
  const std::string code = invite(app);
  ASSERT_FALSE(code.empty()) << app.last();
  PhoneTest::Program phone(PhoneTest::kPhone, {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "5"},
                           PhoneTest::homeIn(world_.dir + "/phone"));
  phone.say("pair " + code);
  ASSERT_TRUE(app.shows(R"(Pair “Test phone”\? Code [0-9]{6} \(y/n\))")) << app.last() << phone.shown();
  // A y typed after : is the command line's, not the ask's answer.
  app.type(":y");
  app.keys({"Escape"});
  app.keys({"z"});
  ASSERT_TRUE(app.shows("The key z does nothing here")) << app.last();
  EXPECT_NE(app.last().find("Pair “Test phone”?"), std::string::npos) << app.last();
  app.keys({"y"});
  ASSERT_TRUE(phone.until("Paired with ")) << phone.shown() << app.screen();
  EXPECT_TRUE(eventually([&] { return app.screen().find("Pair “Test phone”?") == std::string::npos; }, kWithin))
      << app.last();
  EXPECT_EQ(app.last().find("The key y does nothing here"), std::string::npos) << app.last();

  // The paired phone is listed under the room it paired in.
  app.type(":phones");
  app.keys({"Enter"});
  EXPECT_TRUE(app.shows(R"(Room [0-9a-f]{32} · this Mac's key \S+)")) << app.last();
  EXPECT_TRUE(app.shows("1\\. Test phone · last seen (just now|[0-9]+ min ago)")) << app.last();

  // The room forgotten, the phone finds it gone and knows it is no longer paired.
  app.type(":phone-forget");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(R"(This Mac's iPhone room is gone: no iPhone is paired\. iPhone link: ready\.)")) << app.last();
  EXPECT_TRUE(phone.until("Removed by the Mac.")) << phone.shown();
}

// With the relay gone no pairing code is shown as if a phone could use it:
// the app says the relay can't be reached.
TEST_F(VornAppScreen, WithTheRelayGoneThePhoneCommandSaysSoAndShowsNoCode) {
  auto relay = startRelay();
  ASSERT_TRUE(relay);
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"}, 200, 40);
  ASSERT_TRUE(app.shows("island:")) << app.last();
  ASSERT_FALSE(invite(app).empty()) << app.last();  // the room is on the relay
  relay.reset();
  // The room finds its socket closed soon after; until it has, a code may still come.
  bool refused = false;
  for (int tries = 0; tries < 100 && !refused; ++tries) {
    app.keys({"j"});
    app.type(":phone");
    app.keys({"Enter"});
    ASSERT_TRUE(app.shows("Pairing code: |Couldn't reach the relay at ")) << app.last();
    refused = app.last().find("Couldn't reach the relay at ") != std::string::npos;
  }
  ASSERT_TRUE(refused) << app.last();
  EXPECT_NE(app.last().find("the link to it is lost"), std::string::npos) << app.last();
  EXPECT_EQ(app.last().find("Pairing code: "), std::string::npos) << app.last();
}

// A pairing code is read off the screen and typed on the phone: it stays
// past the notice time, until the person's next key.
TEST_F(VornAppScreen, APairingCodeStaysUntilTheNextKey) {
  auto relay = startRelay();
  ASSERT_TRUE(relay);
  Tmux app(world_, {"--poll", "0.2", "--notice", "0.5"}, 200, 40);
  ASSERT_TRUE(app.shows("island:")) << app.last();
  ASSERT_FALSE(invite(app).empty()) << app.last();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // three times the notice time
  EXPECT_NE(app.screen().find("Pairing code: vorn-pair:"), std::string::npos) << app.last();
  app.keys({"j"});
  EXPECT_TRUE(eventually([&] { return app.screen().find("Pairing code: ") == std::string::npos; }, kWithin))
      << app.last();
}

TEST_F(VornAppScreen, ASmallTerminalStillShowsTheSelectedQuestionAfterAResize) {
  world_.startAgent("w1");
  Tmux app(world_, {"--poll", "0.2"});
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  app.resize(60, 15);
  const std::vector<std::string> wanted = {"▶ w1", "rm -rf build", "rated by the", "1 Yes", "3 No", "Esc/u undo"};
  ASSERT_TRUE(eventually(
      [&] {
        auto screen = app.screen();
        return std::count(screen.begin(), screen.end(), '\n') == 15 &&
               std::ranges::all_of(wanted, [&](const auto& w) { return screen.find(w) != std::string::npos; });
      },
      kWithin))
      << app.last();
  const std::string screen = app.last();
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 60u * 4) << line;
}

// The app's, the service's and Vorn's own pane server's processes among
// those whose environment holds the world's home (the person's pane server
// and its agents stay).
std::vector<std::string> processesOf(const World& world) {
  std::vector<std::string> out;
  const std::string home = "HOME=" + world.dir + "/home";
  std::error_code ec;  // processes come and go while we look
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string all = procFile(entry.path() / "environ");
    if (all.find(home + '\0') == std::string::npos && !all.ends_with(home)) continue;
    std::string command = procFile(entry.path() / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    const std::string program = fs::path(command.substr(0, command.find(' '))).filename();
    if (program == "vorn-app" || program == "wendle" ||
        (program == "panex" && command.find("--session vorn") != std::string::npos))
      out.push_back(entry.path().filename().string() + ": " + command);
  }
  return out;
}

// The CPU time the process has used, in seconds.
double cpuSeconds(const std::string& pid) {
  const std::string stat = procFile("/proc/" + pid + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
  if (words.size() < 13) return 0;
  // After the name: the state, then utime and stime as the 12th and 13th.
  return static_cast<double>(std::stoll(words[11]) + std::stoll(words[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The line under the tabs: where the rows start.
std::string firstRow(const std::string& screen) {
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);)
    if (line.find("[1 All") != std::string::npos) return std::getline(lines, line) ? line : "";
  return "";
}

// In a small window the rows start with an agent's name or a section's,
// never with the end of another agent's question, which would read as the
// selected one's; an agent's page shows its own question under its name.
TEST_F(VornAppScreen, RowsStartWithWhoseTheyAreAndAPageShowsItsOwnQuestion) {
  world_.startAgent("w1");
  world_.startAgent("w2");
  Tmux app(world_, {"--poll", "0.2", "--undo", "1", "--notice", "600"}, 60, 15);
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  prompt("w2");
  ASSERT_TRUE(app.shows(R"(Needs you · 2)")) << app.last();
  app.keys({"j"});
  ASSERT_TRUE(app.shows(R"(▶ w2  \(Claude Code\)  needs you[\s\S]*1 Yes)")) << app.last();
  EXPECT_TRUE(std::regex_search(firstRow(app.last()), std::regex(R"(^(▶ |  )w[12]  \(|^Needs you)")))
      << firstRow(app.last()) << "\n"
      << app.last();

  app.resize(100, 30);
  app.keys({"o"});
  ASSERT_TRUE(app.shows(R"(w2 · Needs you[\s\S]*1–9 answer)")) << app.last();
  const std::string page = app.last().substr(app.last().find("w2 · Needs you"));
  for (const char* line : {R"(\$ rm -rf build)", R"(w2 wants to remove the build folder)", R"(1 Yes\s+2 )"})
    EXPECT_TRUE(std::regex_search(page, std::regex(line))) << line << "\n" << page;
  EXPECT_EQ(page.find("w1"), std::string::npos) << page;
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w2").empty(); }, kWithin)) << app.screen();
  EXPECT_TRUE(world_.chosen("w1").empty());
}

TEST_F(VornAppScreen, ResizedAgainAndAgainItRedrawsOncePerSizeAndKeepsTakingKeys) {
  world_.startAgent("w1");
  Tmux app(world_, {"--undo", "1"}, 200, 50);
  prompt("w1");
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  std::string pid;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& process : processesOf(world_))
          if (process.find("vorn-app") != std::string::npos) pid = process.substr(0, process.find(':'));
        return !pid.empty();
      },
      kWithin));
  const std::string written = world_.dir + "/written";
  app.record(written);
  const double before = cpuSeconds(pid);
  const auto started = std::chrono::steady_clock::now();
  // Each size drawn whole before the next: the screen at 200×50, the title and the keys at 20×5
  // (the terminal may be read between the two).
  auto drawnAt = [&](int height, const std::string& wanted, const std::string& also = "") {
    return eventually(
        [&] {
          auto screen = app.screen();
          return std::count(screen.begin(), screen.end(), '\n') == height && screen.find(wanted) != std::string::npos &&
                 screen.find(also) != std::string::npos;
        },
        kWithin);
  };
  for (int round = 0; round < 10; ++round) {
    app.resize(20, 5);
    ASSERT_TRUE(drawnAt(5, " Vorn · ", "↑↓/jk select")) << round << "\n" << app.last();
    app.resize(200, 50);
    ASSERT_TRUE(drawnAt(50, "rm -rf build")) << round << "\n" << app.last();
  }
  app.resize(19, 5);
  ASSERT_TRUE(drawnAt(5, "Too small")) << app.last();
  // Said in one line, the rest blank.
  EXPECT_TRUE(std::regex_match(app.last(), std::regex("Too small[^\n]*\n(\\s*\n){4}"))) << app.last();
  app.resize(100, 30);
  ASSERT_TRUE(drawnAt(30, "▶ w1")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w1").empty(); }, kWithin)) << app.screen();
  EXPECT_EQ(world_.chosen("w1"), std::vector<std::string>{"chose 1"});
  // Redrawing in a loop takes a whole core; drawing once per size and the
  // polls take a small share of one, however long a loaded machine makes the run.
  const double used = cpuSeconds(pid) - before;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(used, 0.5 + 0.05 * took) << "seconds of CPU in " << took << " s";
  EXPECT_LT(fs::file_size(written), 2u << 20) << "bytes written";

  app.keys({"q"});
  ASSERT_TRUE(app.ended()) << app.screen();
  EXPECT_TRUE(eventually([&] { return processesOf(world_).empty(); }, kWithin))
      << fmt::format("{}", fmt::join(processesOf(world_), "\n"));
}

TEST_F(VornAppScreen, QuittingEndsWhatTheAppStartedAndSaysSo) {
  Tmux app(world_, {"--poll", "0.2"});
  ASSERT_TRUE(app.shows("island:")) << app.last();
  // Vorn's own pane server is up once the service set it up.
  ASSERT_TRUE(eventually([&] { return !processesOf(world_).empty(); }, kWithin));
  app.keys({"q"});
  ASSERT_TRUE(app.ended()) << app.screen();
  EXPECT_TRUE(app.shows("Stopped Vorn's service and its own pane server\\.")) << app.last();
  EXPECT_TRUE(eventually([&] { return processesOf(world_).empty(); }, kWithin))
      << fmt::format("{}", fmt::join(processesOf(world_), "\n"));
}

// A pairing code closed before it is used pairs no phone: the phone is told
// so and the app puts no pairing ask; closing it again finds none open.
TEST_F(VornAppScreen, AClosedPairingCodeIsRefusedByThePhone) {
  auto relay = startRelay();
  ASSERT_TRUE(relay);
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"}, 200, 40);
  ASSERT_TRUE(app.shows("island:")) << app.last();
  const std::string code = invite(app);
  ASSERT_FALSE(code.empty()) << app.last();
  app.keys({"j"});
  app.type(":phone-close");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows("The pairing code is closed: no phone can pair with it\\.")) << app.last();
  app.type(":phone-close");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows("No pairing code is open\\.")) << app.last();
  PhoneTest::Program phone(PhoneTest::kPhone, {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "5"},
                           PhoneTest::homeIn(world_.dir + "/phone"));
  phone.say("pair " + code);
  ASSERT_TRUE(phone.until("Failed: ")) << phone.shown() << app.screen();
  EXPECT_EQ(app.screen().find("Pair “Test phone”?"), std::string::npos) << app.last();
}

// Agents left running after quitting are counted, the ready one as what it
// is, and the command that ends them works as it is printed.
TEST_F(VornAppScreen, QuittingSaysWhatKeepsRunningAndACommandThatEndsIt) {
  fs::create_directories(world_.dir + "/home/proj");
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"}, 300, 30);
  ASSERT_TRUE(app.shows("island:")) << app.last();
  ASSERT_TRUE(app.startsTask("task ~/proj tidy up")) << app.last();
  ASSERT_TRUE(app.shows(R"(proj  \(Claude Code\))")) << app.last();
  // The next task's agent is started in the same folder, hidden from the inbox.
  ASSERT_TRUE(eventually([&] { return fs::exists(world_.dir + "/config/wendle/ready-agent.json"); }, kWithin))
      << app.screen();
  // Quitting asks about the agent left running; keeping it quits.
  app.keys({"q"});
  ASSERT_TRUE(app.shows("1 agent is still running\\. Keep it running\\?")) << app.last();
  app.keys({"Escape"});
  ASSERT_TRUE(eventually([&] { return app.screen().find("Keep running") == std::string::npos; }, kWithin))
      << app.last();
  app.type(":q keep");
  app.keys({"Enter"});
  ASSERT_TRUE(app.ended()) << app.screen();
  std::smatch said;
  const std::string screen = app.last();
  ASSERT_TRUE(std::regex_search(
      screen, said,
      std::regex(
          R"(Its pane server keeps 1 agent running and one kept ready for your next task; `([^`]+)` ends them\.)")))
      << screen;
  // Pasted in a shell whose search path lacks panex, the command works as printed.
  world_.run("/usr/bin/env", {"PATH=/usr/bin:/bin", "/bin/sh", "-c", said[1].str()});
  EXPECT_TRUE(eventually([&] { return processesOf(world_).empty(); }, kWithin))
      << fmt::format("{}", fmt::join(processesOf(world_), "\n"));
}

// A second app whose service finds the socket taken names the service
// that holds it, rather than saying its own stopped.
TEST_F(VornAppScreen, ASecondAppNamesTheServiceThatHoldsTheSocket) {
  Tmux first(world_, {"--poll", "0.2"});
  ASSERT_TRUE(first.shows("island:")) << first.last();
  Tmux second(world_, {"--poll", "0.2"}, 300, 30, "second");
  EXPECT_TRUE(
      second.shows(R"(Vorn's service isn't running: another one, process \d+ \(\S*wendle\), holds its socket )" +
                   world_.dir + "/run/wendle.sock"))
      << second.last();
  EXPECT_EQ(second.last().find("three times"), std::string::npos) << second.last();
}

}  // namespace
}  // namespace VornKitTest
