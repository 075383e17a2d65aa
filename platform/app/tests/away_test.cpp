// The away, sound, speak, quiet-hours and waiting-line commands over a
// scripted service: what each sends, what it says back in the app's words,
// and what the attention then plays or says aloud.
#include "app_world.h"
#include "attention.h"
#include "away.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppAway : public ::testing::Test, public AppWorld {};

Json finishedWith(const std::string& pane, int changed) {
  Json e = entry(pane, "done");
  e["unread"] = true;
  e["changed"] = changed;
  return e;
}

TEST_F(VornAppAway, TheChosenSoundsPlayAndAFinishedAgentIsSaidAloudOnlyWhenAsked) {
  VornApp::Attention attention;
  auto look = [&](const Json& entries) {
    list(entries);
    return attention.after(*model);
  };
  look(Json::array({entry("w1", "working"), entry("w2", "working")}));
  type("speak");
  type("sound needs-you");
  EXPECT_EQ(heard(), "A finished agent is only shown, not said aloud.\nSounds: needs-you, only “Needs you”.\n");
  auto seen = look(Json::array({finishedWith("w1", 3), entry("w2", "working")}));
  EXPECT_EQ(seen.finished, "w1 finished · 3 files changed");
  EXPECT_EQ(seen.island.substr(0, 30), "island: w1 finished (3 files) ");
  EXPECT_EQ(seen.sound, std::nullopt);  // only the needs-you sound plays
  EXPECT_TRUE(announced.empty());

  type("speak on");
  type("sound all");
  EXPECT_EQ(heard(),
            "A finished agent is said aloud, unless sounds are off or something silences them.\n"
            "Sounds: all, for every sound.\n");
  Json named = finishedWith("w2", 1);
  named["project"] = "my-web_app";
  seen = look(Json::array({finishedWith("w1", 3), named}));
  EXPECT_EQ(seen.sound, "♪ Finished (vorn-done)");
  EXPECT_EQ(announced, std::vector<std::string>{"my web app finished, 1 file changed."});

  // Quiet hours that let only questions through keep the next one unspoken.
  type("quiet 00:00 23:59 questions");
  announced.clear();
  look(Json::array({finishedWith("w1", 3), named, finishedWith("w3", 0)}));
  EXPECT_TRUE(announced.empty());
  heard();
  expectSaid({
      {"sound loud", "“sound” takes one of all, needs-you, off, not “loud”.\n"},
      {"speak maybe", "“speak” takes one of on, off, not “maybe”.\n"},
      {"sound", "Sounds: all, for every sound.\n"},
  });
}

TEST_F(VornAppAway, ComingBackAfterAnAbsenceSaysItsSummaryAloudAndShowsIt) {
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
  away.tick(*model, left + std::chrono::minutes(21), std::chrono::seconds(0));
  main.drain();
  EXPECT_TRUE(service.calls("away.summary").empty());
  away.active(left + std::chrono::minutes(90));
  away.tick(*model, left + std::chrono::minutes(90) + std::chrono::seconds(1), std::chrono::seconds(0));
  main.drain();
  ASSERT_EQ(service.calls("away.summary").size(), 1u);
  EXPECT_EQ(announced, std::vector<std::string>{
                           "While you were away for 1 h 30 min: 1 waiting for you, 1 finished, 1 file changed."});
  EXPECT_TRUE(heard().starts_with("While you were away · 1 h 30 min\n"));

  // Asked for by command, the summary is only shown.
  announced.clear();
  type("away 30");
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(heard().starts_with("While you were away · 1 h 30 min\n"));
}

TEST_F(VornAppAway, AwaySaysWhatHappenedInTheAppsWords) {
  service.answer("away.summary",
                 {{"since", 1000},
                  {"until", 1000 + 45 * 60},
                  {"happened", true},
                  {"waiting", Json::array()},
                  {"finished",
                   {{{"agent", "w1"},
                     {"line", "Done."},
                     {"changed", 2},
                     {"files", {{{"path", "src/a.c"}, {"how", "modified"}}, {{"path", "b.h"}, {"how", "added"}}}},
                     {"turns", 3}}}},
                  {"ran", {"w1", "w2"}},
                  {"still_working", {"w2"}},
                  {"files", 2}});
  type("away 45");
  ASSERT_EQ(service.calls("away.summary").size(), 1u);
  const auto since = service.calls("away.summary")[0]["since"].get<std::int64_t>();
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(static_cast<double>(since), static_cast<double>(now - 45 * 60), 60);
  EXPECT_EQ(heard(),
            "While you were away · 45 min\n"
            "While you were away: 1 finished, 2 files changed.\n"
            "Ran: w1, w2 · w2 still working\n"
            "  w1: Done. (3 turns)\n"
            "    a.c, b.h\n"
            "1 finished · 2 files changed\n");
  service.answer("away.summary", {{"since", 1000},
                                  {"until", 2000},
                                  {"happened", false},
                                  {"waiting", Json::array()},
                                  {"finished", Json::array()},
                                  {"ran", Json::array()},
                                  {"still_working", Json::array()},
                                  {"files", 0}});
  type("away");
  EXPECT_EQ(heard(), "Nothing happened while you were away.\n");
  type("away soon");
  EXPECT_EQ(heard(), "away [minutes]: the last absence, or the last so many minutes.\n");
}

TEST_F(VornAppAway, QuietHoursAreSavedAndSaid) {
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"quiet", "Quiet hours are off.\n"},
      {"quiet 22:30 07:00 nothing", "Quiet hours: 22:30 to 07:00, nothing gets through.\n"},
      {"quiet 21:00 06:15", "Quiet hours: 21:00 to 06:15, questions still get through.\n"},
      {"quiet 25:00 06:00", "quiet <from> <to> [questions|nothing], as quiet 22:00 08:00 questions; or quiet off.\n"},
      {"quiet", "Quiet hours: 21:00 to 06:15, questions still get through.\n"},
      {"quiet off", "Quiet hours are off.\n"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  EXPECT_EQ(VornKit::QuietHours::chosen(model->defaults()), VornKit::QuietHours(false, 1260, 375, true));
}

TEST_F(VornAppAway, AfterAWakeTheWaitingLineIsOfferedAndOpensTheTask) {
  service.answer("task.list", {{"tasks",
                                {{{"task_id", "t4"},
                                  {"agent", "w1"},
                                  {"folder", "/p/site"},
                                  {"state", "done"},
                                  {"line", "Done."},
                                  {"changed", 1},
                                  {"undo", false},
                                  {"git", {{"waiting", "push"}}}}}}});
  list(Json::array({entry("w1")}));
  model->tasksModel().refreshTasks([] {});
  main.drain();
  VornApp::Away away;
  const auto now = std::chrono::system_clock::now();
  away.active(now);
  away.tick(*model, now, std::chrono::seconds(1));  // no sleep: nothing offered
  EXPECT_EQ(model->attentionModel().waitingLine.get(), std::nullopt);
  away.tick(*model, now, std::chrono::seconds(600));
  EXPECT_EQ(model->attentionModel().waitingLine.get(),
            std::optional<std::string>("1 task has work that isn't pushed yet"));
  heard();
  type("waiting");
  EXPECT_EQ(heard(), "1 task has work that isn't pushed yet\n  1. t4 · Ready to push\n");
  type("waiting open 1");
  EXPECT_EQ(heard(), "w1's commit is open: commit t4 takes it.\n");
  EXPECT_EQ(model->inboxModel().selection.get(), std::optional<std::string>("yours:w1"));
  type("waiting dismiss");
  EXPECT_EQ(model->attentionModel().waitingLine.get(), std::nullopt);
}

}  // namespace
}  // namespace VornKitTest
