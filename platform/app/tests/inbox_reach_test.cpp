// The inbox window's own roads over a scripted service: what a row says of
// an agent's permission mode, how the window opens and reveals a question,
// the panel's order and keys, answering from a notice, and the attention
// settings that choose the sounds and the spoken notices.
#include "app_world.h"
#include "attention.h"
#include "away.h"
#include "rows.h"

#include <fmt/chrono.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace VornKitTest {
namespace {

// Each test sets the service's list, types commands as a person would and reads back what was
// said. The world's clock, service and window are this test's own, so nothing carries over from
// one test to the next.
class VornAppInbox : public ::testing::Test, public AppWorld {
 protected:
  // The texts of the lines that the pane's row takes in the window, first line first. A pane
  // without a row gives an empty list, so callers check the size before they index.
  std::vector<std::string> entryTexts(const std::string& pane) {
    std::vector<std::string> out;
    auto shown = shownEntry(pane);
    if (!shown) return out;
    for (const auto& line : VornApp::entryLines(port, *shown, false, {"u", "n"})) out.push_back(line.text);
    return out;
  }
};

// The mode shows in two places: a short tag that ends the row's first line and an indented
// sentence on the line below it.
TEST_F(VornAppInbox, ARowNamesThePermissionModeThatKeepsItsAgentFromAsking) {
  struct Case {
    const char* word;
    const char* tag;
    const char* note;
  };
  const Case cases[] = {
      {"auto", "Auto mode",
       "Auto mode: Claude Code decides most permissions itself, so few questions will reach Vorn."},
      {"bypass", "Bypass permissions",
       "Bypass permissions: Claude Code acts without asking, so only its own questions will reach Vorn."},
      {"accept_edits", "Accept edits",
       "Accept edits: Claude Code edits files without asking, so fewer questions will reach Vorn."},
  };
  for (const auto& c : cases) {
    Json e = entry("w1", "working");
    e["asks_rarely"] = c.word;
    list(Json::array({e}));
    auto lines = entryTexts("w1");
    // The size is asserted, not just expected, because the next lines index the first two lines.
    // The word streamed behind it tells which case failed.
    ASSERT_GE(lines.size(), 2u) << c.word;
    EXPECT_TRUE(lines[0].ends_with(std::string("  · ") + c.tag)) << lines[0];
    EXPECT_EQ(lines[1], std::string("  ") + c.note);
  }
  // Without the field the row is a single line again, so the sentence comes from the mode alone
  // and nothing of the last case lingers.
  list(Json::array({entry("w1", "working")}));
  EXPECT_EQ(entryTexts("w1").size(), 1u);
}

// A working agent's row tells its step and how long its turn has run, in
// place of the activity it reported; without a step, the activity.
TEST_F(VornAppInbox, AWorkingRowTellsItsLiveStep) {
  // Floored to whole seconds because the formatted time would otherwise carry a fraction. The turn
  // is then 150 seconds old, two and a half minutes, which the row tells as "2 min".
  const auto started = std::chrono::floor<std::chrono::seconds>(clock->wall()) - std::chrono::seconds(150);
  Json e = entry("w1", "working");
  // Both an activity and a step are given, so the row has to choose. The step wins: "Editing
  // main.c" shows and "Thinking" doesn't.
  e["activity"] = "Thinking";
  e["step"] = {{"doing", "edit"}, {"what", "main.c"}, {"count", 1}};
  e["turn_started"] = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", started);
  list(Json::array({e}));
  auto lines = entryTexts("w1");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("working · Editing main.c · 2 min"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("Thinking"), std::string::npos) << lines[0];

  // The turn's start stays in the entry; only the step goes, and that alone brings the reported
  // activity back.
  e.erase("step");
  list(Json::array({e}));
  lines = entryTexts("w1");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("working · Thinking"), std::string::npos) << lines[0];
}

// An entry for an agent that is done and not yet looked at, with the number of files it changed.
Json finishedWith(const std::string& pane, int changed) {
  Json e = entry(pane, "done");
  e["unread"] = true;
  e["changed"] = changed;
  return e;
}

TEST_F(VornAppInbox, TheChosenSoundsPlayAndAFinishedAgentIsSaidAloudOnlyWhenAsked) {
  // One object serves all the looks, because a finish is news only against the look before it. A
  // fresh one for each look would have no earlier state to compare with.
  VornApp::Attention attention;
  auto look = [&](const Json& entries) {
    list(entries);
    return attention.after(*model);
  };
  // The first look sees both agents at work, so that the later ones see them go from working to
  // done.
  look(Json::array({entry("w1", "working"), entry("w2", "working")}));
  type("speak");
  type("sound needs-you");
  // Reading what was heard also empties it, so each comparison covers just the commands typed
  // since the last one. Both commands without an argument, or with a new choice, answer with the
  // state they leave.
  EXPECT_EQ(heard(), "A finished agent is only shown, not said aloud.\nSounds: needs-you, only “Needs you”.\n");
  auto seen = look(Json::array({finishedWith("w1", 3), entry("w2", "working")}));
  EXPECT_EQ(seen.finished, "w1 finished · 3 files changed");
  // The first 30 characters end with the space behind "(3 files)"; what the island says after that
  // isn't compared.
  EXPECT_EQ(seen.island.substr(0, 30), "island: w1 finished (3 files) ");
  EXPECT_EQ(seen.sound, std::nullopt);  // only the needs-you sound plays
  EXPECT_TRUE(announced.empty());

  type("speak on");
  type("sound all");
  EXPECT_EQ(heard(),
            "A finished agent is said aloud, unless sounds are off or something silences them.\n"
            "Sounds: all, for every sound.\n");
  // The spoken notice names the project instead of the agent and reads its hyphen and underscore
  // as spaces: "my-web_app" is said as "my web app". One changed file also takes the singular.
  Json named = finishedWith("w2", 1);
  named["project"] = "my-web_app";
  // The first agent is still listed as finished but was told in the look before, so only the
  // second one is announced.
  seen = look(Json::array({finishedWith("w1", 3), named}));
  EXPECT_EQ(seen.sound, "♪ Finished (vorn-done)");
  EXPECT_EQ(announced, std::vector<std::string>{"my web app finished, 1 file changed."});

  // Quiet hours that let only questions through keep the next one unspoken.
  type("quiet 00:00 23:59 questions");
  // Announcements pile up until they are cleared; without this the earlier one would fail the
  // check below.
  announced.clear();
  look(Json::array({finishedWith("w1", 3), named, finishedWith("w3", 0)}));
  EXPECT_TRUE(announced.empty());
  // Drops what the quiet hours command said, so that the replies checked next start from nothing.
  heard();
  expectSaid({
      {"sound loud", "“sound” takes one of all, needs-you, off, not “loud”.\n"},
      {"speak maybe", "“speak” takes one of on, off, not “maybe”.\n"},
      {"sound", "Sounds: all, for every sound.\n"},
  });
}

// A wrong name is quoted back as typed and lists the valid ones, while a right one is taken in any
// case: "Right-Option" picks right-option.
TEST_F(VornAppInbox, TheVoiceKeyIsChosenByItsNameKeptAndHeldFromThen) {
  const std::string keys =
      "voicekey fn: fn (🌐), voicekey right-command: Right Command (⌘), voicekey right-option: Right Option (⌥).\n";
  expectSaid({
      {"voicekey", "The voice key: fn (🌐) · " + keys},
      {"voicekey leftShift", "“voicekey” takes one of fn, right-command, right-option, not “leftShift”.\n"},
      {"voicekey Right-Option", "The voice key: Right Option (⌥). Hold it alone to talk.\n"},
  });
  // The choice is read back from the stored settings, not only from the reply, and then from the
  // prompt that names the key to hold.
  EXPECT_EQ(VornKit::VoiceKey::chosen(defaults()), VornKit::VoiceKey::rightOption);
  type("say nothing");
  EXPECT_TRUE(heard().starts_with("🎙 listening while right ⌥ is held…\n"));
}

TEST_F(VornAppInbox, ComingBackAfterAnAbsenceSaysItsSummaryAloudAndShowsIt) {
  // The times are in seconds: 90 * 60 is 5400 seconds after the start, told as "1 h 30 min". One
  // agent waits, one has finished and one file changed, which gives the three counts in the spoken
  // line.
  service.answer("away.summary", {{"since", 1000},
                                  {"until", 1000 + 90 * 60},
                                  {"happened", true},
                                  {"waiting", {{{"agent", "w1"}, {"question", "Run it?"}, {"new", true}}}},
                                  {"finished", {{{"agent", "w2"}, {"line", "Done."}, {"changed", 1}}}},
                                  {"ran", {"w2"}},
                                  {"still_working", Json::array()},
                                  {"files", 1}});
  list(Json::array({asking("w1")}));
  VornApp::Away away;
  const auto left = clock->wall();
  away.active(left);
  // Time passing doesn't ask for a summary while the person is still gone. Draining the main queue
  // first matters: a request still queued there would otherwise be missed by the check for no
  // calls.
  away.tick(*model, left + std::chrono::minutes(21), std::chrono::seconds(0));
  main.drain();
  EXPECT_TRUE(service.calls("away.summary").empty());
  // Being active again after 90 minutes marks the return, and the tick one second later fetches
  // the summary. It is asked for once.
  away.active(left + std::chrono::minutes(90));
  away.tick(*model, left + std::chrono::minutes(90) + std::chrono::seconds(1), std::chrono::seconds(0));
  main.drain();
  ASSERT_EQ(service.calls("away.summary").size(), 1u);
  EXPECT_EQ(announced, std::vector<std::string>{
                           "While you were away for 1 h 30 min: 1 waiting for you, 1 finished, 1 file changed."});
  EXPECT_TRUE(heard().starts_with("While you were away · 1 h 30 min\n"));

  // Asked for by command, the last absence's summary is only shown.
  announced.clear();
  // The commands get a pointer to this test's own object, so it must stay alive as long as they
  // are typed. It already holds the absence from above.
  commands.away = &away;
  type("away");
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(heard().starts_with("While you were away · 1 h 30 min\n"));
}

// Claude Code and Codex on the search path, first: each says its version.
class AgentsOnThePath {
 public:
  // An unset PATH becomes an empty string, since building a string from a null pointer is
  // undefined.
  AgentsOnThePath() : before_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    for (auto [program, version] :
         {std::pair{"claude", "2.1.0 (Claude Code)"}, std::pair{"codex", "codex-cli 0.9.1"}}) {
      const auto path = folder_.path() + "/" + program;
      // The unnamed stream closes at the end of the statement, so the script is complete on disk
      // before anything can run it. Running it also needs the execute permission set next.
      std::ofstream(path) << "#!/bin/sh\necho '" << version << "'\n";
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", (folder_.path() + ":" + before_).c_str(), 1);
  }
  // The path is put back before the temporary folder goes, as members are destroyed only after
  // this body has run. At no time does PATH name a folder already removed.
  ~AgentsOnThePath() { ::setenv("PATH", before_.c_str(), 1); }

 private:
  VornSharedTest::TempFolder folder_;
  std::string before_;
};

TEST_F(VornAppInbox, TheSetUpSaysHowSoonAnAgentWasReadyAndWhatTheSearchPathHolds) {
  AgentsOnThePath onPath;
  service.answer("agents.setup",
                 {{"agents",
                   {{{"kind", "claude"}, {"name", "Claude Code"}, {"step", "ready"}, {"command", "c"}},
                    {{"kind", "codex"}, {"name", "Codex"}, {"step", "missing"}, {"command", "npm i -g codex"}}}}});
  // The service names Claude Code alone, yet the reply below ends with both programs. That last
  // sentence therefore comes from looking along the search path, not from the service's answer.
  service.answer("providers.status", {{"providers", {{{"kind", "claude"}, {"name", "Claude Code"}}}}});
  // A wait of 150 is told as "2 min" in the set-up's last line: minutes are rounded down.
  wait(150);
  type("setup");
  auto said = heard();
  EXPECT_TRUE(said.starts_with("Looking at the agents' programs…\n")) << "it takes seconds: " << said;
  EXPECT_TRUE(
      said.ends_with("\nReady for a task: task <folder> <words> starts one.\nReady 2 min after the app started.\n"))
      << said;
  type("providers");
  said = heard();
  EXPECT_TRUE(said.ends_with("\nFound Claude Code and Codex on the search path.\n")) << said;

  // Until an agent is ready, the set-up says nothing of the time.
  service.answer(
      "agents.setup",
      {{"agents", {{{"kind", "claude"}, {"name", "Claude Code"}, {"step", "signed_out"}, {"command", "c"}}}}});
  // The same command with the only agent signed out. The start of the reply isn't compared, just
  // that the sentence about the time is absent.
  type("setup");
  EXPECT_EQ(heard().find("after the app started"), std::string::npos);
}

// Takes the entry by value, so the caller's own stays as it was and calls can be nested around a
// fresh one.
Json inProject(Json e, const std::string& project) {
  e["project"] = project;
  return e;
}

// Rows are gathered under their project, with the count in its label. The service's order is w1,
// a1, w2, but the panel shows both web rows before a1, so the first question there is w2's
// although a1 comes earlier in the list.
TEST_F(VornAppInbox, ThePanelListsEveryRowByProjectOpensOnTheFirstQuestionAndAnswersTheSelectedRow) {
  list(Json::array(
      {inProject(entry("w1", "working"), "web"), inProject(asking("a1"), "api"), inProject(asking("w2"), "web")}));
  type("panel");
  ASSERT_TRUE(window.panel);
  std::vector<std::string> labels;
  for (const auto& block : VornApp::listing(port, window, port.shown(window), {"u", "n"}))
    if (!block.entry) labels.push_back(block.lines.front().text);
  EXPECT_EQ(labels, (std::vector<std::string>{"web · 2", "api · 1"}));
  EXPECT_EQ(port.selection(), "yours:w2");  // the first row that asks, in the panel's order
  // The row selected on opening is the panel's doing, not a choice the person made, and the two
  // are kept apart.
  EXPECT_EQ(port.chosen(), std::nullopt);

  // One step down from w2 leads to a1, the next row in the panel's order, and moving counts as
  // choosing.
  port.movePanel(1);
  ASSERT_NE(port.chosen(), std::nullopt);
  EXPECT_EQ(port.chosen()->target, "a1");
  // A refusal comes back as a sentence and an accepted answer as no value. The answer isn't sent
  // at once but held with its key, which the next check reads.
  EXPECT_EQ(port.answerSelected(3), "a1 has no choice 3: its choices are 1, 2.");
  EXPECT_EQ(port.answerSelected(2), std::nullopt);
  ASSERT_TRUE(port.held(*shownEntry("a1")));
  EXPECT_EQ(port.held(*shownEntry("a1"))->key, 2);

  // Back in the window, the tab line is the tabs' again.
  type("panel");
  EXPECT_FALSE(window.panel);
  EXPECT_TRUE(VornApp::tabsLine(port, window).starts_with("[1 All (3)]"));
}

// The window moves by itself only when a question newly arrives outside the chosen tab. A poll
// that brings the same question again leaves the person's tab alone.
TEST_F(VornAppInbox, AQuestionArrivingWhereTheScopeHidesItTurnsTheWindowToAll) {
  Json cloud = asking("c1");
  // The prefix makes this a row of the cloud machine, which the tab for this Mac leaves out.
  cloud["target"] = "cloud:c1";
  list(Json::array({entry("w1")}));
  // Looks once while no question is there, so that the one listed below counts as new.
  port.revealArrived(window);
  window.scope = window.scope.picking(VornKit::InboxTab::thisMac, port.rows());
  list(Json::array({entry("w1"), cloud}));
  port.revealArrived(window);
  EXPECT_EQ(window.scope.tab, VornKit::InboxTab::all);

  // Once it has arrived, the person may look elsewhere again; opening the window shows it once more.
  window.scope = window.scope.picking(VornKit::InboxTab::thisMac, port.rows());
  // Reads the same list again, so nothing arrives and the tab stays.
  poll();
  port.revealArrived(window);
  EXPECT_EQ(window.scope.tab, VornKit::InboxTab::thisMac);
  // Opening differs from polling: it shows a waiting question wherever it is, even one already
  // revealed, and selects its row.
  port.opened(window);
  EXPECT_EQ(window.scope.tab, VornKit::InboxTab::all);
  EXPECT_EQ(port.selection(), shownEntry("c1")->id());

  // A tab is picked by its number or its name.
  for (auto [typed, tab] :
       {std::pair{"t cloud", VornKit::InboxTab::cloud}, std::pair{"t 2", VornKit::InboxTab::thisMac},
        std::pair{"t All", VornKit::InboxTab::all}, std::pair{"t this-mac", VornKit::InboxTab::thisMac}}) {
    // Numbers count from 1 in the order of the tabs, so 2 is this Mac, and names are taken in any
    // case, as "All" shows.
    type(typed);
    EXPECT_EQ(window.scope.tab, tab) << typed;
  }
  type("t mars");
  EXPECT_EQ(heard(), "Which tab? t <number>: tabs are 1 to 3, or by name: all, this-mac, cloud.\n");
}

TEST_F(VornAppInbox, CommandsThatChangeTheViewSaySoAndTheIslandCountsTheOthers) {
  VornApp::Attention attention;
  list(Json::array({asking("w1"), asking("w2"), entry("w3", "done")}));
  // Two agents ask, so the line names the first and counts the rest: 2 - 1 = 1 more. The finished
  // agent isn't part of that count.
  const auto both = attention.after(*model).island;
  EXPECT_TRUE(both.starts_with("island: w1 and 1 more need you · ")) << both;
  EXPECT_EQ(port.summary(), "2 needs you · 1 done");
  // An empty list of steps is a valid answer and gets a sentence of its own.
  service.answer("agent.suggest", {{"steps", Json::array()}});
  expectSaid({
      {"i", "Showing the agents idle for over an hour.\n"},
      {"i", "The agents idle for over an hour are folded into one line.\n"},
      {"suggest w1", "No next steps are suggested for w1 now.\n"},
      {"clear w3", "Cleared w3 from view.\n"},
  });
  EXPECT_EQ(port.summary(), "2 needs you") << "a row cleared from view leaves the title's count";
  // With one question left the wording turns singular, "needs" without a count.
  list(Json::array({asking("w1")}));
  const auto one = attention.after(*model).island;
  EXPECT_TRUE(one.starts_with("island: w1 needs you · ")) << one;
}

// Each case saves other hours and looks again through the same object, so a change has to show on
// the very next look.
TEST_F(VornAppInbox, WhileQuietHoursHoldNoticesTheIslandSaysSoAndUntilWhen) {
  VornApp::Attention attention;
  list(Json::array({entry("w1", "working")}));
  // The hours are built around the present minute, so the cases don't depend on the time of day.
  // From now to 60 minutes on, they are in force; from 60 to 120 minutes on, they haven't begun
  // and the island stays silent about them. The last argument says whether questions get through.
  const auto minute = VornKit::QuietHours::minutes(clock->wall(), VornKit::Calendar("UTC"));
  const auto until = VornApp::quietClock(minute + 60, *model);
  struct Case {
    VornKit::QuietHours hours;
    std::string note;  // how the island's line ends
  } cases[] = {
      {VornKit::QuietHours(true, minute, minute + 60, true),
       " · Quiet hours until " + until + ": notices and sounds are held, but questions get through."},
      {VornKit::QuietHours(true, minute, minute + 60, false),
       " · Quiet hours until " + until + ": notices and sounds are held."},
      {VornKit::QuietHours(true, minute + 60, minute + 120, true), ""},
      {VornKit::QuietHours::off, ""},
  };
  for (const auto& c : cases) {
    auto store = defaults();
    ASSERT_TRUE(c.hours.save(store));
    const auto island = attention.after(*model).island;
    // Compares two yes-or-no values: the island must not speak of quiet hours exactly when the
    // case has no note.
    EXPECT_EQ(island.find("Quiet hours") == std::string::npos, c.note.empty()) << island;
    if (!c.note.empty()) EXPECT_TRUE(island.ends_with(c.note)) << island;
  }
}

// Several wrong replies come before the right one. None of them may send anything or close the
// notice, or the last reply would have nothing to answer.
TEST_F(VornAppInbox, ANotificationsActionAnswersAtOnceAndItsLineClosesWithTheNextKey) {
  list(Json::array({asking("w1")}));
  expectSaid({{"notice", "No notification of a question is shown now.\n"}});
  // The choices have the keys 1 and 3, with 2 missing. Replies are matched by key, not by
  // position, so "notice 2" is refused although there is a second choice. The flag marks a choice
  // that needs words after its number.
  port.noticed(VornKit::Notice{.agent = "yours:w1",
                               .target = "w1",
                               .question = "q1",
                               .title = "w1 needs you",
                               .body = "Run it?",
                               // As the notice plan titles them: a typed reply without its number.
                               .choices = {{1, "1. Yes", false}, {3, "Tell it what to do", true}}});
  expectSaid({
      {"notice", "w1 needs you: 1. Yes, 3. Tell it what to do. notice <number> picks one.\n"},
      {"notice 2", "“2” isn't a choice of the notice: 1. Yes, 3. Tell it what to do.\n"},
      {"notice yes", "“yes” isn't a choice of the notice: 1. Yes, 3. Tell it what to do.\n"},
      {"notice 3", "“Tell it what to do” takes words: notice 3 <words>.\n"},
      {"notice 1 now", "“1. Yes” takes no words.\n"},
      {"notice 1", ""},
  });
  // Exactly one call, for the one valid reply. Unlike an answer from the panel it goes out at
  // once, with the question's id beside the target and key.
  EXPECT_EQ(service.calls("inbox.answer"), (std::vector<Json>{{{"target", "w1"}, {"key", 1}, {"question", "q1"}}}));
  EXPECT_EQ(announced.back(), "Answer sent to w1");
  EXPECT_EQ(port.notice(), std::nullopt);

  // The line shown and closed takes the model's notice with it; another line leaves it.
  port.dismissNotice("Something else");
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent to w1");
  // The model's notice is cleared only when the closed line has the same text, so closing an older
  // line can't take away a newer notice.
  port.dismissNotice("Answer sent to w1");
  EXPECT_EQ(model->inboxModel().notice.get(), std::nullopt);
}

}  // namespace
}  // namespace VornKitTest
