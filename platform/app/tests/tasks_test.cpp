// Starting tasks over a scripted service: about "this", from a starter or the
// planner, a recap and putting a folder back, and what each says back.
#include "task_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace VornKitTest {
namespace {

// Drives the task commands by typed line and checks both ends: the text the user gets back and the
// exact JSON the service was sent. Replies are scripted by call name and stay in force until
// replaced, so a test changes them between commands to move the service into another state. What
// is heard is used up by reading it, so a test reads once to discard output it doesn't compare.
// The recorded calls pile up over a whole test instead, which is why counts grow and the newest
// call is often the one checked.
class VornAppTasks : public TaskCommands {};

TEST_F(VornAppTasks, ATaskAboutThisGivesTheAgentTheItemMeant) {
  const std::string p = folder.path();
  planned(p);
  ::setenv("VORN_FAKE_THIS", (p + "/notes.txt").c_str(), 1);
  ::setenv("VORN_FAKE_FRONT", (p + "/").c_str(), 1);
  type("task " + p + " --kind claude fix this");
  // The start follows from reads that finish after the line is typed, so the calls are looked at
  // only once time has passed.
  wait(0.01);
  auto plans = service.calls("task.plan");
  ASSERT_EQ(plans.size(), 1u) << heard();
  // The planner gets the folder that holds the item, p, and not p/notes.txt; the file itself is
  // named only in the prompt. The slash at the end of the front path makes front_is_file false.
  // The extra parentheses keep the macro from splitting the JSON at its commas.
  EXPECT_EQ(plans[0], (Json{{"text", "fix this"},
                            {"this", p},
                            {"front", p + "/"},
                            {"front_is_file", false},
                            {"folder", p},
                            {"kind", "claude"}}));
  auto starts = service.calls("task.start");
  ASSERT_EQ(starts.size(), 1u);
  // The item is named relative to the task's folder: p/notes.txt in p becomes notes.txt, after a
  // blank line.
  EXPECT_EQ(starts[0]["prompt"], "fix this\n\n(This: notes.txt)");

  // Words that don't say "this" don't carry the item; a front read that never answers is given up.
  ::setenv("VORN_FAKE_FRONT_DELAY", "never", 1);
  type("task " + p + " tidy up");
  // Longer than the wait above, as the front read has to be given up before the planner is asked.
  wait(0.5);
  plans = service.calls("task.plan");
  ASSERT_EQ(plans.size(), 2u) << heard();
  // Comparing the whole object proves the keys absent: no "this", no front and, without --kind, no
  // kind.
  EXPECT_EQ(plans[1], (Json{{"text", "tidy up"}, {"folder", p}}));
}

TEST_F(VornAppTasks, EachTaskCommandSaysWhatTheServiceAnswered) {
  service.answer("task.retry", taskStarted("t1"));
  service.answer("snapshot.why_not", {{"why_not", "Undo was off for this task."}});
  service.answer("snapshot.changes", {{"changes", Json::array({{{"path", "a.txt"}, {"change", "edited"}}})}});
  // With this refused, `kinds` still lists the kinds but says that which are ready isn't known.
  service.refuse("agents.setup", "down", "no");
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"retry 1", "Started t1 again with w1.\n"},
      {"retry 9", "No task “9”: `tasks` lists them by number and id.\n"},
      {"retry", "“retry” takes <task>.\n"},
      {"changes 1", "── t1 changed in /p\n  1. edited   a.txt\ndiff t1 <number> shows a file's diff.\n"},
      {"diff 1 1", "── a.txt  +1 −1\n@@ -1,2 +1,2 @@\n    1     1  same\n    2       -old\n          2 +new\n"},
      {"diff 1 4", "No file 4: the task changed 1.\n"},
      {"undo 1 files", "── What undo puts back\n  a.txt, edited\n"},
      {"kinds",
       "Agent kinds for a task (which are ready isn't known): claude (Claude Code), codex (Codex), vibe (Mistral "
       "Vibe), opencode (OpenCode), grok (Grok).\n"},
      {"starter explain", "No such starter, or it needs a folder and words: `starter` lists them.\n"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  // The file number 1 became the path a.txt before the service was asked, and the later `diff 1 4`
  // left no newer call with another path.
  EXPECT_EQ(last(service.calls("task.diff")), (Json{{"task_id", "t1"}, {"path", "a.txt"}}));

  service.answer("task.list", {{"tasks", Json::array({taskRecap("t1", "done", false), taskRecap("t2", "working")})}});
  // Lists the tasks again so that 1 and 2 stand for the new records, then discards the listing.
  type("tasks");
  heard();
  type("undo 1");
  EXPECT_EQ(heard(), "No undo: Undo was off for this task.\n");
  EXPECT_EQ(last(service.calls("snapshot.why_not")), (Json{{"task_id", "t1"}, {"folder", "/p"}}));
  // A task still working is told to wait for its end, while the finished t1 above got the
  // service's own reason.
  type("undo 2");
  EXPECT_EQ(heard(), "Undo is ready once the task is done.\n");
}

TEST_F(VornAppTasks, TheTasksAreListedByNumberIdAgentAndStateInWords) {
  service.answer("task.list", {{"tasks", Json::array()}});
  expectSaid({{"tasks", "── Tasks\n  No tasks yet: task <folder> <words> starts one.\n\n"}});
  Json asks = taskRecap("t1798689311-1", "needs_you");
  asks["agent"] = "claude-web";
  service.answer("task.list", {{"tasks", Json::array({asks, taskRecap("t2", "working")})}});
  type("tasks");
  const auto listed = heard();
  EXPECT_TRUE(listed.starts_with("── Tasks\n  1. t1798689311-1 · claude-web · Working. · 1 changed")) << listed;
  EXPECT_NE(listed.find("\n  2. t2 · w1 · Working. · 1 changed"), std::string::npos) << listed;
  // The state's raw name must not reach the user. The row reads "Working." even for needs_you, so
  // its words come from the record's text and not from its state.
  EXPECT_EQ(listed.find("needs_you"), std::string::npos) << listed;
}

TEST_F(VornAppTasks, OneTasksRecapAndPuttingItsFolderBackSayWhatTheServiceAnswered) {
  Json done = taskRecap("t1", "done");
  done["open"] = "/p/a.txt";
  service.answer("task.recap", done);
  service.answer("snapshot.restore",
                 {{"restored", {"a.txt"}}, {"cannot_undo", Json::array({{{"what", "a commit"}, {"why", "pushed"}}})}});
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"recap 1",
       "── t1 · Working.\n  w1 in /p\n  1 changed\nopen t1 opens /p/a.txt.\nundo t1 puts the folder back as it was "
       "before the task.\n"},
      {"restore 1", "Put back a.txt.\nNot undone: a commit. pushed\n"},
      {"restore 1 now", "“restore” takes <task>.\n"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  // Comparing the whole list also proves there was a single call, with the number 1 sent as the id
  // t1.
  EXPECT_EQ(service.calls("task.recap"), std::vector<Json>{(Json{{"task_id", "t1"}})});
  // Only the task: the service's own choice for files others changed.
  EXPECT_EQ(service.calls("snapshot.restore"), std::vector<Json>{(Json{{"task_id", "t1"}})});

  // A task still at work, with nothing to open, gets neither the open line nor the undo line.
  service.answer("task.recap", taskRecap("t1", "working"));
  type("recap t1");
  EXPECT_EQ(heard(), "── t1 · Working.\n  w1 in /p\n  1 changed\n");
  // With both lists empty there is nothing to name, so the answer points to the command that
  // overrides what others changed.
  service.answer("snapshot.restore", {{"restored", Json::array()}, {"cannot_undo", Json::array()}});
  type("restore 1");
  EXPECT_EQ(heard(), "Nothing put back: what others changed stays (undo t1 anyway puts it back).\n");
  service.refuse("task.recap", "not_built", "Vorn has no task t1. It may have been cleared, or Vorn restarted.");
  service.refuse("snapshot.restore", "not_built", "Undo was off for this task.");
  // Both lines are typed before anything is read, so one comparison covers both refusals in order,
  // each with the service's message after its own opening words.
  type("recap 1");
  type("restore 1");
  EXPECT_EQ(heard(),
            "No recap: Vorn has no task t1. It may have been cleared, or Vorn restarted.\n"
            "Not put back: Undo was off for this task.\n");
}

TEST_F(VornAppTasks, UndoShowsWhatOthersChangedBesideItsChoicesAndRefusesAWrongWord) {
  service.answer("task.list", {{"tasks", Json::array({taskRecap("t1", "done")})}});
  type("tasks");
  heard();
  // One change by the task and one by others: the second is what makes undo stop and offer
  // choices, and only b.txt is shown.
  service.answer("snapshot.plan", {{"by_task", Json::array({{{"path", "a.txt"}, {"change", "edited"}}})},
                                   {"by_others", Json::array({{{"path", "b.txt"}, {"change", "added"}}})},
                                   {"record_found", true},
                                   {"also_by_you", Json::array()}});
  type("undo 1");
  EXPECT_EQ(heard(),
            "This changed while the agent worked, but not by the agent:\n  b.txt, added\n"
            "undo t1 keep: Keep mine · undo t1 anyway [file…]: Undo anyway\n");
  // Showing the choices must not put anything back yet.
  EXPECT_TRUE(service.calls("snapshot.restore").empty());

  type("undo 1 sideways");
  EXPECT_EQ(heard(), "undo t1 takes keep, anyway [file…] or files, not “sideways”.\n");
  // Still the one plan from `undo 1`: the wrong word is refused before the service is asked.
  EXPECT_EQ(service.calls("snapshot.plan").size(), 1u);

  service.answer("snapshot.restore", {{"restored", {"a.txt"}}, {"cannot_undo", Json::array()}});
  type("undo 1 keep");
  heard();
  // Keep sends an empty undo_anyway list, unlike `restore`, which leaves the key out and so the
  // choice to the service.
  EXPECT_EQ(last(service.calls("snapshot.restore")), (Json{{"task_id", "t1"}, {"undo_anyway", Json::array()}}));
  type("undo 1 anyway b.txt");
  heard();
  // Files named after anyway limit the override to those files.
  EXPECT_EQ(last(service.calls("snapshot.restore")), (Json{{"task_id", "t1"}, {"undo_anyway", {"b.txt"}}}));
}

TEST_F(VornAppTasks, TheWordsStartAsTheyAreOrAsAStarterGivenToAnotherKind) {
  const std::string p = folder.path();
  type("start " + p + " codex fix the build");
  EXPECT_EQ(heard(), "Started t1 with w1.\n");
  type("starter fix-tests " + p + " --kind codex --model gpt-5 quickly");
  // Only the end is compared, as the starter's own title comes first. The kind shows by its
  // display name, Codex, though codex was typed and sent.
  EXPECT_NE(heard().find(" with Codex · gpt-5\nStarted t1 with w1.\n"), std::string::npos);
  auto starts = service.calls("task.start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], (Json{{"folder", p}, {"prompt", "fix the build"}, {"agent_kind", "codex"}}));
  EXPECT_EQ(starts[1]["agent_kind"], "codex");
  EXPECT_EQ(starts[1]["model"], "gpt-5");
  // Words after the options are added to the starter's prompt after a blank line; they don't
  // replace it.
  EXPECT_TRUE(starts[1]["prompt"].get<std::string>().ends_with("\n\nquickly")) << starts[1];

  struct Case {
    std::string typed;
    std::string said;
  } refused[] = {
      {"starter explain " + p + " --kind",
       "--kind needs a value: starter <id> <folder> [--kind <kind>] [--model <id>] [words].\n"},
      {"starter explain " + p + " --size 3",
       "No option --size: starter <id> <folder> [--kind <kind>] [--model <id>] [words].\n"},
      {"task " + p + " --drop",
       "--drop needs a value: task <folder> [--kind <kind>] [--model <id>] [--drop <file>] "
       "<words>.\n"},
      {"start " + p + " codex", "Start what, where? start <folder> <kind> <words>.\n"},
  };
  for (const auto& c : refused) {
    type(c.typed);
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  // Still the two starts from above: a line refused for its options or missing words never reaches
  // the service.
  EXPECT_EQ(service.calls("task.start").size(), 2u);
  // Neither `start` nor `starter` goes through the planner, and the refused `task` line stopped
  // before it.
  EXPECT_TRUE(service.calls("task.plan").empty());
}

TEST_F(VornAppTasks, AnItemDroppedOnTheAppIsThePlaceThePlannerIsGiven) {
  const std::string p = folder.path();
  planned(p);
  // The file has to exist, since a dropped path that isn't there is refused, as the end of this
  // test shows.
  std::ofstream(p + "/notes.txt") << "one\n";
  ::setenv("VORN_FAKE_FRONT", "/elsewhere/", 1);
  for (const std::string& dropped : {p + "/notes.txt", "file://" + p + "/notes.txt"}) {
    type("task " + p + " --drop " + dropped + " tidy it");
    wait(0.01);
    auto plan = last(service.calls("task.plan"));
    EXPECT_EQ(plan["front"], p + "/notes.txt") << dropped;
    EXPECT_EQ(plan["front_is_file"], true) << dropped;
    EXPECT_EQ(plan["dropped"], true) << dropped;
  }
  // A dropped file is what "this" means when nothing else says so.
  type("task " + p + " --drop " + p + "/notes.txt tidy this");
  wait(0.01);
  EXPECT_EQ(last(service.calls("task.start"))["prompt"], "tidy this\n\n(This: notes.txt)");
  // Dropped on purpose, it is "this" over an item selected elsewhere.
  std::ofstream(p + "/other.txt") << "two\n";
  ::setenv("VORN_FAKE_THIS", (p + "/other.txt").c_str(), 1);
  type("task " + p + " --drop " + p + "/notes.txt tidy this");
  wait(0.01);
  ::unsetenv("VORN_FAKE_THIS");
  // other.txt is selected, yet the plan carries no "this" at all, and the prompt names the dropped
  // file.
  EXPECT_FALSE(last(service.calls("task.plan")).contains("this"));
  EXPECT_EQ(last(service.calls("task.start"))["prompt"], "tidy this\n\n(This: notes.txt)");
  ::unsetenv("VORN_FAKE_FRONT");
  type("task " + p + " tidy it");
  wait(0.01);
  // A drop counts for its own command only and doesn't carry over to the next.
  EXPECT_FALSE(last(service.calls("task.plan")).contains("dropped"));
  heard();
  type("task " + p + " --drop " + p + "/gone.txt tidy it");
  EXPECT_EQ(heard(), "Nothing to drop: " + p + "/gone.txt isn't a file or folder here.\n");
  // Two from the loop, two that say "this" and one without a drop make five; the missing file adds
  // none.
  EXPECT_EQ(service.calls("task.plan").size(), 5u);
}

}  // namespace
}  // namespace VornKitTest
