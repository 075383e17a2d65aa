// The away, sound, speak, quiet-hours and waiting-line commands over a
// scripted service: what each sends, what it says back in the app's words,
// and what the attention then plays or says aloud.
#include "app_world.h"
#include "attention.h"
#include "away.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Drives the app's typed commands, its attention and its away keeper against a scripted service,
// and checks the exact words that come back. A test scripts a reply, lists agents into the model,
// then types a command or feeds the keeper key times and ticks. Work queued on the main loop runs
// when the test drains it, so a drain comes before checks on a tick's replies. Printed text is
// taken with heard(), which gives only what came since it was last called, while spoken text
// gathers in announced until cleared. Many steps build on the settings and listings left by those
// before them, so their order matters.
class VornAppAway : public ::testing::Test, public AppWorld {};

// A finished entry needs its unread flag and file count as well as the state: the count becomes "3
// files changed" in the notice and "(3 files)" on the island.
Json finishedWith(const std::string& pane, int changed) {
  Json e = entry(pane, "done");
  e["unread"] = true;
  e["changed"] = changed;
  return e;
}

TEST_F(VornAppAway, TheChosenSoundsPlayAndAFinishedAgentIsSaidAloudOnlyWhenAsked) {
  VornApp::Attention attention;
  // Each look replaces the listing and polls the one Attention object. It has to be the same
  // object throughout, because what counts as news depends on the polls before.
  auto look = [&](const Json& entries) {
    list(entries);
    return attention.after(*model);
  };
  // Both agents start out working, so that the later looks show each of them turning to done.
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
  // w1 is listed unchanged and was already finished at the last look, so only w2 is news. Its
  // project name is spoken with the dash and underscore as spaces, "my-web_app" as "my web app",
  // and a count of 1 takes the singular "file".
  Json named = finishedWith("w2", 1);
  named["project"] = "my-web_app";
  seen = look(Json::array({finishedWith("w1", 3), named}));
  EXPECT_EQ(seen.sound, "♪ Finished (vorn-done)");
  EXPECT_EQ(announced, std::vector<std::string>{"my web app finished, 1 file changed."});

  // Quiet hours that let only questions through keep the next one unspoken.
  type("quiet 00:00 23:59 questions");
  announced.clear();
  // w3 is new and finished here, which would be spoken with "speak on" and "sound all" in force;
  // the quiet hours are what keep it unsaid.
  look(Json::array({finishedWith("w1", 3), named, finishedWith("w3", 0)}));
  EXPECT_TRUE(announced.empty());
  // Takes the reply to the quiet command out of the way, so the next checks meet only their own
  // output.
  heard();
  expectSaid({
      {"sound loud", "“sound” takes one of all, needs-you, off, not “loud”.\n"},
      {"speak maybe", "“speak” takes one of on, off, not “maybe”.\n"},
      {"sound", "Sounds: all, for every sound.\n"},
  });
}

TEST_F(VornAppAway, ComingBackAfterAnAbsenceSaysItsSummaryAloudAndShowsIt) {
  // Times are in seconds: 1000 to 6400 is 5400 seconds, which the greeting words as 1 h 30 min.
  // The spoken counts come from this reply too.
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
  // At 21 minutes without a key the absence has begun, yet no summary is requested: that waits for
  // the person's return. The last argument is how long the machine slept, here not at all.
  away.tick(*model, left + std::chrono::minutes(21), std::chrono::seconds(0));
  main.drain();
  EXPECT_TRUE(service.calls("away.summary").empty());
  // The first key after the absence marks the return, and the tick one second later leads to the
  // single request.
  away.active(left + std::chrono::minutes(90));
  away.tick(*model, left + std::chrono::minutes(90) + std::chrono::seconds(1), std::chrono::seconds(0));
  main.drain();
  ASSERT_EQ(service.calls("away.summary").size(), 1u);
  EXPECT_EQ(announced, std::vector<std::string>{
                           "While you were away for 1 h 30 min: 1 waiting for you, 1 finished, 1 file changed."});
  EXPECT_TRUE(heard().starts_with("While you were away · 1 h 30 min\n"));

  // Asked for by command, the last absence's summary is only shown.
  announced.clear();
  // The commands hold a plain pointer to this local object, so it must still be alive whenever
  // "away" is typed.
  commands.away = &away;
  type("away");
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(heard().starts_with("While you were away · 1 h 30 min\n"));
}

// A 45 minute reply, 1000 to 3700 seconds. Who ran, who still works and the total of 2 files are
// fixed here and aren't worked out from the finished entries passed in.
Json awaySummary(Json finished, Json waiting = Json::array()) {
  return {{"since", 1000},
          {"until", 1000 + 45 * 60},
          {"happened", true},
          {"waiting", std::move(waiting)},
          {"finished", std::move(finished)},
          {"ran", {"w1", "w2", "w3"}},
          {"still_working", {"w2"}},
          {"files", 2}};
}

TEST_F(VornAppAway, AwaySaysWhatHappenedInTheAppsWords) {
  // Two agents of one project each finished: each line names its agent.
  list(Json::array({inProject(entry("w1"), "notes"), inProject(entry("w3"), "notes")}));
  // Only w1 carries turns and files. Its line therefore ends in "(3 turns)" with the bare file
  // names below, "src/a.c" shown as "a.c", while w3's line has neither.
  service.answer(
      "away.summary",
      awaySummary({{{"agent", "w1"},
                    {"line", "Done."},
                    {"changed", 2},
                    {"files", {{{"path", "src/a.c"}, {"how", "modified"}}, {{"path", "b.h"}, {"how", "added"}}}},
                    {"turns", 3}},
                   {{"agent", "w3"}, {"line", "Done."}}}));
  type("away 45");
  ASSERT_EQ(service.calls("away.summary").size(), 1u);
  const auto since = service.calls("away.summary")[0]["since"].get<std::int64_t>();
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The command reads the real clock, so the start it sends, 2700 seconds back, is compared within
  // a minute.
  EXPECT_NEAR(static_cast<double>(since), static_cast<double>(now - 45 * 60), 60);
  // Minutes asked for are no absence: the page isn't headed as one.
  EXPECT_EQ(heard(),
            "The last 45 min\n"
            "Ran: w1, w2, w3 · w2 still working\n"
            "  notes · w1: Done. (3 turns)\n"
            "    a.c, b.h\n"
            "  notes · w3: Done.\n"
            "2 finished · 2 files changed\n");
  // The reply spans 1000 seconds, not 30 minutes, so the "30 min" expected below comes from the
  // number typed.
  service.answer("away.summary", {{"since", 1000},
                                  {"until", 2000},
                                  {"happened", false},
                                  {"waiting", Json::array()},
                                  {"finished", Json::array()},
                                  {"ran", Json::array()},
                                  {"still_working", Json::array()},
                                  {"files", 0}});
  expectSaid({
      {"away 30", "Nothing happened in the last 30 min.\n"},
      {"away",
       "No absence yet: you count as away after 20 minutes without a key, or from a sleep of the machine, and your "
       "first key after 20 minutes or more away shows what happened. away <minutes> shows the last so many minutes.\n"},
      {"away soon", "away [minutes]: the last absence, or the last so many minutes.\n"},
  });
}

TEST_F(VornAppAway, BackFromAnAbsenceTheSummaryTellsThePhonesAnswersAndWhatStillWaits) {
  list(Json::array({asking("w2"), entry("w1")}));
  const Json summary = awaySummary({{{"agent", "w1"}, {"line", "Done."}}},
                                   {{{"agent", "w2"}, {"question", "Run the tests?"}, {"new", true}}});
  service.answer("away.summary", summary);
  VornApp::Away away;
  commands.away = &away;
  const auto now = std::chrono::system_clock::now();
  away.active(now);
  // A sleep counts as an absence by itself, with no idle time or second key. It began where the
  // sleep did, 1800 seconds before now, and that is the start the request must carry.
  away.tick(*model, now, std::chrono::minutes(30));  // the machine slept half an hour
  main.drain();
  ASSERT_EQ(service.calls("away.summary").size(), 1u);
  const auto began =
      std::chrono::duration_cast<std::chrono::seconds>((now - std::chrono::minutes(30)).time_since_epoch());
  EXPECT_NEAR(service.calls("away.summary")[0]["since"].get<double>(), static_cast<double>(began.count()), 2);
  const auto greeting = heard();
  // The length in the heading follows the reply's 2700 seconds, not the half hour slept.
  EXPECT_NE(greeting.find("While you were away · 45 min\n"), std::string::npos) << greeting;
  EXPECT_NE(greeting.find("  w2 waits for you: Run the tests?\n"), std::string::npos) << greeting;
  type("away");  // the same absence again, on demand
  // The absence is remembered with its start, so asking again sends the same value and doesn't
  // count back from the present.
  EXPECT_EQ(service.calls("away.summary").back()["since"], service.calls("away.summary")[0]["since"]);
  heard();

  // This answer's time lies far outside the reply's 1000 to 3700 seconds and is still listed: the
  // page shows the answers it is handed without matching them to the span.
  const VornShared::PhoneAnswerLog answer{
      static_cast<std::int64_t>(began.count()) + 60, "Ana's iPhone", {"q1", {}, "Yes"}, "w1"};
  auto decoded = VornShared::decode<VornKit::AwaySummary>(summary);
  ASSERT_TRUE(decoded);
  std::string page;
  for (const auto& line : VornApp::awayPage(*model, *decoded, {answer}, VornApp::AwayAsk::greeting))
    page += line.text + "\n";
  EXPECT_EQ(page,
            "While you were away · 45 min\n"
            "While you were away: 1 finished, 2 files changed.\n"
            "Ran: w1, w2, w3 · w2 still working\n"
            "  w1: Done.\n"
            "  📱 Ana's iPhone, to w1: Yes\n"
            "  w2 waits for you: Run the tests?\n"
            "1 waiting for you · 1 finished · 2 files changed\n");
}

TEST_F(VornAppAway, QuietHoursAreSavedAndSaid) {
  // The rows run in order on one store. The refused 25:00 must leave the hours saved before it,
  // which the bare "quiet" after it proves.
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
  // Turning quiet hours off keeps the chosen times: 21:00 is minute 1260, 06:15 is minute 375, and
  // questions still get through once they are on again.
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
  // The waiting line is built from the task list, so the tasks must be read and the reply drained
  // before the wake.
  model->tasksModel().refreshTasks([] {});
  main.drain();
  VornApp::Away away;
  const auto now = std::chrono::system_clock::now();
  away.active(now);
  away.tick(*model, now, std::chrono::seconds(1));  // no sleep: nothing offered
  EXPECT_EQ(model->attentionModel().waitingLine.get(), std::nullopt);
  // Ten minutes asleep is enough for the offer, though shorter than the 20 minutes that make an
  // absence.
  away.tick(*model, now, std::chrono::seconds(600));
  EXPECT_EQ(model->attentionModel().waitingLine.get(),
            std::optional<std::string>("1 task has work that isn't pushed yet"));
  heard();
  type("waiting");
  EXPECT_EQ(heard(), "1 task has work that isn't pushed yet\n  1. t4 · Ready to push\n");
  // A plain number is a place in the waiting list and "t9" a task id, so each mistake gets its own
  // words. Neither may request a commit preview.
  expectSaid({
      {"waiting open 9", "No task 9: waiting lists 1 to 1.\n"},
      {"waiting open t9", "Task t9 has no work waiting to be pushed: waiting lists those that have.\n"},
  });
  EXPECT_TRUE(service.calls("task.commit_preview").empty());
  service.answer(
      "task.commit_preview",
      {{"state", "ready"},
       {"project", "site"},
       {"branch", "main"},
       {"github", false},
       {"on_new_branch", false},
       {"subject", "Fix the header"},
       {"body", ""},
       {"already", 0},
       {"files", Json::array({{{"path", "index.html"}, {"how", "edited"}, {"state", "task"}, {"ticked", true}}})}});
  // Number 1 stands for t4: opening it selects the row of its agent w1 and requests one preview.
  type("waiting open 1");
  const auto opened = heard();
  EXPECT_EQ(opened.substr(0, opened.find('\n') + 1), "w1's row is selected.\n");
  EXPECT_NE(opened.find("── Commit of t4 in site"), std::string::npos) << opened;
  EXPECT_EQ(service.calls("task.commit_preview").size(), 1u);
  EXPECT_EQ(model->inboxModel().selection.get(), std::optional<std::string>("yours:w1"));
  type("waiting dismiss");
  EXPECT_EQ(model->attentionModel().waitingLine.get(), std::nullopt);
}

TEST_F(VornAppAway, WhileQuietHoursHoldNoticesTheIslandSaysSoAndUntilWhen) {
  VornApp::Attention attention;
  list(Json::array({entry("w1", "working")}));
  // The hours are set around the current minute: the first two cases hold now, the third starts an
  // hour later and so adds no note.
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
  EXPECT_EQ(attention.island(*model), std::nullopt) << "no line before the first poll";
  // The line with no quiet hours in force is the base; each case expects it unchanged plus its own
  // note.
  const auto polled = attention.after(*model).island;
  for (const auto& c : cases) {
    auto store = defaults();
    ASSERT_TRUE(c.hours.save(store));
    // Between polls the line follows the hours chosen; the next poll says the same.
    const auto island = attention.island(*model).value_or("");
    EXPECT_EQ(island, polled + c.note);
    EXPECT_EQ(attention.after(*model).island, island);
  }
}

}  // namespace
}  // namespace VornKitTest
