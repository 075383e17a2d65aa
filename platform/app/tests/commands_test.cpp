// The inbox window's own commands over a scripted service: the voice key,
// how the window opens and reveals a question, the panel's order and keys,
// the commands that change the view, and answering from a notice.
#include "app_world.h"
#include "attention.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppInbox : public ::testing::Test, public AppWorld {};

TEST_F(VornAppInbox, TheVoiceKeyIsChosenByItsNameKeptAndHeldFromThen) {
  const std::string keys =
      "voicekey fn: fn (🌐), voicekey right-command: Right Command (⌘), voicekey right-option: Right Option (⌥).\n";
  expectSaid({
      {"voicekey", "The voice key: fn (🌐) · " + keys},
      {"voicekey leftShift", "“voicekey” takes one of fn, right-command, right-option, not “leftShift”.\n"},
      {"voicekey Right-Option", "The voice key: Right Option (⌥). Hold it alone to talk.\n"},
  });
  EXPECT_EQ(VornKit::VoiceKey::chosen(defaults()), VornKit::VoiceKey::rightOption);
  type("say nothing");
  EXPECT_TRUE(heard().starts_with("🎙 listening while right ⌥ is held…\n"));
}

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
  EXPECT_EQ(port.chosen(), std::nullopt);

  port.movePanel(1);
  ASSERT_NE(port.chosen(), std::nullopt);
  EXPECT_EQ(port.chosen()->target, "a1");
  EXPECT_EQ(port.answerSelected(3), "a1 has no choice 3: its choices are 1, 2.");
  EXPECT_EQ(port.answerSelected(2), std::nullopt);
  ASSERT_TRUE(port.held(*shownEntry("a1")));
  EXPECT_EQ(port.held(*shownEntry("a1"))->key, 2);

  // Back in the window, the tab line is the tabs' again.
  type("panel");
  EXPECT_FALSE(window.panel);
  EXPECT_TRUE(VornApp::tabsLine(port, window).starts_with("[1 All (3)]"));
}

TEST_F(VornAppInbox, AQuestionArrivingWhereTheScopeHidesItTurnsTheWindowToAll) {
  Json cloud = asking("c1");
  cloud["target"] = "cloud:c1";
  list(Json::array({entry("w1")}));
  port.revealArrived(window);
  window.scope = window.scope.picking(VornKit::InboxTab::thisMac, port.rows());
  list(Json::array({entry("w1"), cloud}));
  port.revealArrived(window);
  EXPECT_EQ(window.scope.tab, VornKit::InboxTab::all);

  // Once it has arrived, the person may look elsewhere again; opening the window shows it once more.
  window.scope = window.scope.picking(VornKit::InboxTab::thisMac, port.rows());
  poll();
  port.revealArrived(window);
  EXPECT_EQ(window.scope.tab, VornKit::InboxTab::thisMac);
  port.opened(window);
  EXPECT_EQ(window.scope.tab, VornKit::InboxTab::all);
  EXPECT_EQ(port.selection(), shownEntry("c1")->id());

  // A tab is picked by its number or its name.
  for (auto [typed, tab] :
       {std::pair{"t cloud", VornKit::InboxTab::cloud}, std::pair{"t 2", VornKit::InboxTab::thisMac},
        std::pair{"t All", VornKit::InboxTab::all}, std::pair{"t this-mac", VornKit::InboxTab::thisMac}}) {
    type(typed);
    EXPECT_EQ(window.scope.tab, tab) << typed;
  }
  type("t mars");
  EXPECT_EQ(heard(), "Which tab? t <number>: tabs are 1 to 3, or by name: all, this-mac, cloud.\n");
}

TEST_F(VornAppInbox, CommandsThatChangeTheViewSaySoAndTheIslandCountsTheOthers) {
  VornApp::Attention attention;
  list(Json::array({asking("w1"), asking("w2"), entry("w3", "done")}));
  const auto both = attention.after(*model).island;
  EXPECT_TRUE(both.starts_with("island: w1 and 1 more need you · ")) << both;
  EXPECT_EQ(port.summary(), "2 needs you · 1 done");
  service.answer("agent.suggest", {{"steps", Json::array()}});
  expectSaid({
      {"i", "Showing the agents idle for over an hour.\n"},
      {"i", "The agents idle for over an hour are folded into one line.\n"},
      {"suggest w1", "No next steps are suggested for w1 now.\n"},
      {"clear w3", "Cleared w3 from view.\n"},
  });
  EXPECT_EQ(port.summary(), "2 needs you") << "a row cleared from view leaves the title's count";
  list(Json::array({asking("w1")}));
  const auto one = attention.after(*model).island;
  EXPECT_TRUE(one.starts_with("island: w1 needs you · ")) << one;
}

TEST_F(VornAppInbox, ANotificationsActionAnswersAtOnceAndItsLineClosesWithTheNextKey) {
  list(Json::array({asking("w1")}));
  expectSaid({{"notice", "No notification of a question is shown now.\n"}});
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
  EXPECT_EQ(service.calls("inbox.answer"), (std::vector<Json>{{{"target", "w1"}, {"key", 1}, {"question", "q1"}}}));
  EXPECT_EQ(announced.back(), "Answer sent to w1");
  EXPECT_EQ(port.notice(), std::nullopt);

  // The line shown and closed takes the model's notice with it; another line leaves it.
  port.dismissNotice("Something else");
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent to w1");
  port.dismissNotice("Answer sent to w1");
  EXPECT_EQ(model->inboxModel().notice.get(), std::nullopt);
}

}  // namespace
}  // namespace VornKitTest
