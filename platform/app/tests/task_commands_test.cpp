// The task commands over a scripted service: what each sends, what it says
// back, and where it refuses, for tasks, commits, the conductor, review
// comments, the spend limit and overlaps.
#include "app_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace VornKitTest {
namespace {

// The last of them; nothing when there are none, so a missing call fails the check.
template <class T>
T last(const std::vector<T>& all) {
  // Returned by value, so the result outlives the temporary list that callers pass in. An empty
  // list gives a null Json or an empty string.
  return all.empty() ? T() : all.back();
}

// A task's entry as the service lists it. Undo is on unless a test turns it off, and one file
// counts as changed.
Json recap(const std::string& id, const std::string& state, bool undo = true) {
  return {{"task_id", id},      {"agent", "w1"}, {"folder", "/p"}, {"state", state},
          {"line", "Working."}, {"changed", 1},  {"undo", undo}};
}

// The reply to a start and to a retry alike. The app's "Started t1 with w1" takes both names from
// here.
Json started(const std::string& id) {
  return {{"task_id", id}, {"agent", "w1"}, {"snapshot", {{"task_id", id}, {"folder", "/p"}, {"undo", true}}}};
}

Json diffOf(const std::string& path) {
  return {
      {"path", path},
      {"state", "lines"},
      {"added", 1},
      {"removed", 1},
      {"truncated", false},
      {"version", "v1"},
      {"hunks", Json::array({{{"lines", Json::array({{{"kind", "context"}, {"text", "same"}, {"old", 1}, {"new", 1}},
                                                     {{"kind", "removed"}, {"text", "old"}, {"old", 2}},
                                                     {{"kind", "added"}, {"text", "new"}, {"new", 2}}})}}})}};
}

class VornAppTaskCommands : public ::testing::Test, public AppWorld {
 protected:
  // Each test starts with one finished task, t1, which is what the number 1 means in typed
  // commands.
  void SetUp() override {
    service.answer("task.list", {{"tasks", Json::array({recap("t1", "done")})}});
    service.answer("task.start", started("t1"));
    service.answer("task.changes",
                   {{"folder", "/p"}, {"changes", Json::array({{{"path", "a.txt"}, {"how", "edited"}}})}});
    service.answer("task.diff", diffOf("a.txt"));
    // The answers above must be in place before this asks for the list. Draining lets the reply
    // reach the model, and reading the output throws away what was said meanwhile, so the first
    // check sees only its own command.
    model->tasksModel().refreshTasks();
    main.drain();
    heard();
  }
  // The environment belongs to the whole process, so a value left behind would reach the next
  // test. Clearing it here also covers a test that an ASSERT ended early.
  void TearDown() override {
    for (const char* name : {"VORN_FAKE_THIS", "VORN_FAKE_FRONT", "VORN_FAKE_FRONT_DELAY"}) ::unsetenv(name);
  }
  // A plan that settles the folder and the kind, which is enough for a typed `task` to go on to
  // task.start without a second command.
  void planned(const std::string& folder) {
    service.answer("task.plan", {{"folder", folder},
                                 {"why", "named"},
                                 {"certain", true},
                                 {"agent_kind", "claude"},
                                 {"low_risk", false},
                                 {"start_without_asking", false},
                                 {"folders", Json::array()}});
  }
};

TEST_F(VornAppTaskCommands, ATaskAboutThisGivesTheAgentTheItemMeant) {
  const std::string p = folder.path();
  planned(p);
  ::setenv("VORN_FAKE_THIS", (p + "/notes.txt").c_str(), 1);
  ::setenv("VORN_FAKE_FRONT", (p + "/").c_str(), 1);
  type("task " + p + " --kind claude fix this");
  // What "this" means and what is in front are read before the plan is sent, so the calls are
  // looked at only after a short wait.
  wait(0.01);
  auto plans = service.calls("task.plan");
  ASSERT_EQ(plans.size(), 1u) << heard();
  // The whole request is compared, so an extra key fails. "this" is sent as the folder that holds
  // notes.txt, not as the file, and the front folder keeps its closing slash.
  EXPECT_EQ(plans[0], (Json{{"text", "fix this"},
                            {"this", p},
                            {"front", p + "/"},
                            {"front_is_file", false},
                            {"folder", p},
                            {"kind", "claude"}}));
  auto starts = service.calls("task.start");
  ASSERT_EQ(starts.size(), 1u);
  // The item reaches the agent here, added under the person's words after a blank line and named
  // relative to the task's folder.
  EXPECT_EQ(starts[0]["prompt"], "fix this\n\n(This: notes.txt)");

  // Words that don't say "this" don't carry the item; a front read that never answers is given up.
  ::setenv("VORN_FAKE_FRONT_DELAY", "never", 1);
  type("task " + p + " tidy up");
  // Longer than the wait above, because the plan goes out only once the app has stopped waiting
  // for the front read.
  wait(0.5);
  plans = service.calls("task.plan");
  ASSERT_EQ(plans.size(), 2u) << heard();
  // With no "this" in the words, no front and no kind typed, the request holds only the text and
  // the folder.
  EXPECT_EQ(plans[1], (Json{{"text", "tidy up"}, {"folder", p}}));
}

TEST_F(VornAppTaskCommands, EachTaskCommandSaysWhatTheServiceAnswered) {
  service.answer("task.retry", started("t1"));
  service.answer("snapshot.why_not", {{"why_not", "Undo was off for this task."}});
  service.answer("snapshot.changes", {{"changes", Json::array({{{"path", "a.txt"}, {"change", "edited"}}})}});
  // With the setup refused, `kinds` still lists the kinds but has to say that it isn't known which
  // are ready.
  service.refuse("agents.setup", "down", "no");
  // The first number is the task's place in the list, the second a file's place among its changes.
  // One file changed, so "diff 1 1" opens a.txt and "diff 1 4" is refused with the count.
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"retry 1", "Started t1 again with w1.\n"},
      {"retry 9", "No such task.\n"},
      {"retry", "Which task? Give its number in `tasks` or its id.\n"},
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
  // The typed file number was turned into a path before it was sent.
  EXPECT_EQ(last(service.calls("task.diff")), (Json{{"task_id", "t1"}, {"path", "a.txt"}}));

  // Now t1 is done without undo, and t2 has undo but is still working, so the two refusals below
  // have different reasons. Typing `tasks` brings this new list in before the numbers are used.
  service.answer("task.list", {{"tasks", Json::array({recap("t1", "done", false), recap("t2", "working")})}});
  type("tasks");
  heard();
  type("undo 1");
  EXPECT_EQ(heard(), "No undo: Undo was off for this task.\n");
  // The reason isn't part of the task's entry: the app asks for it, giving the folder along with
  // the task.
  EXPECT_EQ(last(service.calls("snapshot.why_not")), (Json{{"task_id", "t1"}, {"folder", "/p"}}));
  type("undo 2");
  EXPECT_EQ(heard(), "Undo is ready once the task is done.\n");
}

TEST_F(VornAppTaskCommands, OneTasksRecapAndPuttingItsFolderBackSayWhatTheServiceAnswered) {
  Json done = recap("t1", "done");
  // This field alone adds the "open t1" line to the recap. The working recap further down lacks it
  // and has no such line.
  done["open"] = "/p/a.txt";
  service.answer("task.recap", done);
  service.answer("snapshot.restore",
                 {{"restored", {"a.txt"}}, {"cannot_undo", Json::array({{{"what", "a commit"}, {"why", "pushed"}}})}});
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"recap 1", "── t1 done · Working.\n  w1 in /p\n  1 changed\nopen t1: /p/a.txt\nundo t1: Undo\n"},
      {"restore 1", "Put back a.txt.\nNot undone: a commit. pushed\n"},
      {"restore 1 now", "“restore” takes nothing after it.\n"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  // Comparing the whole list also shows that one request was sent. For restore, it means that
  // "restore 1 now" was turned down before anything reached the service.
  EXPECT_EQ(service.calls("task.recap"), std::vector<Json>{(Json{{"task_id", "t1"}})});
  // Only the task: the service's own choice for files others changed.
  EXPECT_EQ(service.calls("snapshot.restore"), std::vector<Json>{(Json{{"task_id", "t1"}})});

  // Undo is still true in this entry, yet the recap offers none: the task has to be done first.
  service.answer("task.recap", recap("t1", "working"));
  type("recap t1");
  EXPECT_EQ(heard(), "── t1 working · Working.\n  w1 in /p\n  1 changed\n");
  // Empty lists on both sides mean the restore worked but had nothing to do, and the answer names
  // the command that goes further.
  service.answer("snapshot.restore", {{"restored", Json::array()}, {"cannot_undo", Json::array()}});
  type("restore 1");
  EXPECT_EQ(heard(), "Nothing put back: what others changed stays (undo t1 anyway puts it back).\n");
  service.refuse("task.recap", "not_built", "Vorn has no task t1. It may have been cleared, or Vorn restarted.");
  service.refuse("snapshot.restore", "not_built", "Undo was off for this task.");
  // Both commands are typed before the output is read, so the two refusals are expected one after
  // the other.
  type("recap 1");
  type("restore 1");
  EXPECT_EQ(heard(),
            "No recap: Vorn has no task t1. It may have been cleared, or Vorn restarted.\n"
            "Not put back: Undo was off for this task.\n");
}

TEST_F(VornAppTaskCommands, TheWordsStartAsTheyAreOrAsAStarterGivenToAnotherKind) {
  const std::string p = folder.path();
  // `start` takes the folder, the kind and the words as given and goes straight to task.start. The
  // planner isn't asked, which the end of the test checks.
  type("start " + p + " codex fix the build");
  EXPECT_EQ(heard(), "Started t1 with w1.\n");
  type("starter fix-tests " + p + " --kind codex --model gpt-5 quickly");
  // Searched for, not compared whole, because the starter's own name comes before this part and
  // isn't what the test is about.
  EXPECT_NE(heard().find(" with Codex · gpt-5\nStarted t1 with w1.\n"), std::string::npos);
  auto starts = service.calls("task.start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], (Json{{"folder", p}, {"prompt", "fix the build"}, {"agent_kind", "codex"}}));
  EXPECT_EQ(starts[1]["agent_kind"], "codex");
  EXPECT_EQ(starts[1]["model"], "gpt-5");
  // Words typed after the options are added below the starter's own prompt; they don't replace it.
  EXPECT_TRUE(starts[1]["prompt"].get<std::string>().ends_with("\n\nquickly")) << starts[1];

  // Each of these is an option without its value, an unknown option or a start without words. The
  // answer repeats how the command is written.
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
  // Still the two starts from above: none of the refused lines sent anything.
  EXPECT_EQ(service.calls("task.start").size(), 2u);
  EXPECT_TRUE(service.calls("task.plan").empty());
}

TEST_F(VornAppTaskCommands, AnItemDroppedOnTheAppIsThePlaceThePlannerIsGiven) {
  const std::string p = folder.path();
  planned(p);
  // The file has to exist, since a dropped path is looked up on disk first. The missing gone.txt
  // below is refused for that reason.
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
  // Nothing else is set as "this" in this test, so the name can only come from the dropped file.
  EXPECT_EQ(last(service.calls("task.start"))["prompt"], "tidy this\n\n(This: notes.txt)");
  ::unsetenv("VORN_FAKE_FRONT");
  type("task " + p + " tidy it");
  wait(0.01);
  // A drop counts for the one command that carried it and isn't remembered for the next.
  EXPECT_FALSE(last(service.calls("task.plan")).contains("dropped"));
  heard();
  type("task " + p + " --drop " + p + "/gone.txt tidy it");
  EXPECT_EQ(heard(), "Nothing to drop: " + p + "/gone.txt isn't a file or folder here.\n");
  // Two plans from the loop, one for "tidy this" and one without a drop make four. The missing
  // file added none.
  EXPECT_EQ(service.calls("task.plan").size(), 4u);
}

TEST_F(VornAppTaskCommands, ACommitTakesTheFilesTickedAndAPullRequestGoesWithThePreviewsTitle) {
  // The ticks start as the service proposes them: a.txt on, b.txt off.
  service.answer(
      "task.commit_preview",
      {{"state", "ready"},
       {"project", "p"},
       {"branch", "main"},
       {"github", true},
       {"on_new_branch", false},
       {"subject", "Fix a"},
       {"body", ""},
       {"already", 0},
       {"files", Json::array({{{"path", "a.txt"}, {"how", "edited"}, {"state", "task"}, {"ticked", true}},
                              {{"path", "b.txt"}, {"how", "added"}, {"state", "task"}, {"ticked", false}}})}});
  service.answer("task.commit", {{"commit", "abcdef1"}, {"short", "abcdef1"}, {"branch", "main"}, {"github", true}});
  // Without `go` this only shows the preview and keeps it as a draft, which `tick` and `subject`
  // then change.
  type("commit 1");
  EXPECT_NE(heard().find("  1. [x] edited a.txt\n  2. [ ] added b.txt\n"), std::string::npos);
  // The first number is the task, the second the file. Ticking b.txt must leave a.txt as it was.
  type("tick 1 2");
  EXPECT_NE(heard().find("  1. [x] edited a.txt\n  2. [x] added b.txt\n"), std::string::npos);
  type("tick 1 3");
  EXPECT_EQ(heard(), "No file 3: the files are 1 to 2.\n");
  type("subject 1 Fix a and b");
  heard();
  type("commit 1 go");
  EXPECT_EQ(heard(), "Committed abcdef1 to main.\n");
  auto commits = service.calls("task.commit");
  ASSERT_EQ(commits.size(), 1u);
  // The request carries the ticks and the subject as they stood at `go`, not as the preview first
  // gave them.
  EXPECT_EQ(commits[0]["paths"], Json::array({"a.txt", "b.txt"}));
  EXPECT_EQ(commits[0]["subject"], "Fix a and b");
  // The commit used up the draft, so there are no files left to tick until a new preview is asked
  // for.
  type("tick 1 1");
  EXPECT_EQ(heard(), "commit t1 first: it lists the files to tick.\n");

  service.answer("task.pr_preview",
                 {{"state", "ready"},
                  {"project", "p"},
                  {"branch", "fix"},
                  {"base", "main"},
                  {"repo", "me/p"},
                  {"remote", "origin"},
                  {"gh", "ready"},
                  {"commits", Json::array({{{"short", "abc"}, {"subject", "Fix a"}, {"author", "me"}}})},
                  {"more", 0},
                  {"files", 2},
                  {"title", "Fix a"},
                  {"body", "Body"}});
  service.answer("task.pr", {{"url", "http://127.0.0.1/pr/7"}, {"number", 7}, {"browser", false}});
  type("pr 1");
  EXPECT_NE(
      heard().find("1 commit · 2 files\n  abc Fix a\nPushes fix to origin, then opens a pull request into main on "
                   "me/p.\n"),
      std::string::npos);
  type("pr 1 go");
  EXPECT_EQ(heard(), "Pull request #7 opened. http://127.0.0.1/pr/7\n");
  // The title is the pull request preview's "Fix a", not the "Fix a and b" typed for the commit:
  // the two drafts are separate.
  EXPECT_EQ(last(service.calls("task.pr")),
            (Json{{"task_id", "t1"}, {"title", "Fix a"}, {"body", "Body"}, {"way", "gh"}}));
}

TEST_F(VornAppTaskCommands, ReviewCommentsGoTogetherToTheTasksAgent) {
  service.answer("task.review", {{"outcome", "sent"}, {"comments", 2}});
  type("comment 1 a.txt 2 why new?");
  EXPECT_EQ(heard(), "Comment on a.txt:2 · 1 comment.\n");
  type("comment 1 1 -2 keep old");
  EXPECT_EQ(heard(), "Comment on a.txt, removed line 2 · 2 comments.\n");
  type("comment 1 a.txt 9 nothing here");
  EXPECT_EQ(heard(), "Line 9 isn't in the diff of a.txt.\n");
  type("diff 1 a.txt");
  EXPECT_NE(heard().find("    2       -old\n            ✎ keep old\n          2 +new\n            ✎ why new?\n"),
            std::string::npos);
  type("comment 1 a.txt 1");
  EXPECT_EQ(heard(), "Commenting on a.txt:1: comment t1 … <words> saves it, stop stops.\n");
  type("stop");
  type("stop");
  EXPECT_EQ(heard(), "Stopped commenting.\nNo comment is being written.\n");
  type("uncomment 1 a.txt 1");
  EXPECT_EQ(heard(), "No comment on a.txt:1.\n");

  type("review 1");
  auto sent = service.calls("task.review");
  ASSERT_EQ(sent.size(), 1u);
  // The comments go out together, in the order they were written, though the diff shows the
  // removed line first. Each carries the version of the diff it was made on.
  EXPECT_EQ(
      sent[0],
      (Json{{"task_id", "t1"},
            {"confirm", false},
            {"comments",
             Json::array(
                 {{{"path", "a.txt"}, {"version", "v1"}, {"line", 2}, {"removed", false}, {"text", "why new?"}},
                  {{"path", "a.txt"}, {"version", "v1"}, {"line", 2}, {"removed", true}, {"text", "keep old"}}})}}));
  EXPECT_EQ(last(announced), "2 comments sent to w1");
  // Once sent, the comments are gone from the draft, so a second review can't send them twice.
  type("review 1");
  EXPECT_EQ(heard(), "No comments on t1 to send.\n");

  type("comment 1 a.txt 2 again");
  heard();
  // The service holds the review back while the agent is working. The comment must survive this
  // answer, because `review 1 yes` sends it again with confirm set.
  service.answer("task.review", {{"outcome", "needs_confirm"}, {"message", "w1 is working."}});
  type("review 1");
  EXPECT_EQ(heard(), "w1 is working. review t1 yes sends it all the same.\n");
  // The file changed after the comment was made, so the comment no longer fits its line. It is
  // taken off and the person is told that nothing was sent.
  service.answer("task.review", {{"outcome", "changed"}, {"paths", {"a.txt"}}});
  type("review 1 yes");
  EXPECT_EQ(last(service.calls("task.review"))["confirm"], true);
  EXPECT_EQ(heard(), "a.txt changed since you commented, so its comments were taken off. Nothing was sent.\n");
}

// A run with one part done and one failed, so there is something to retry.
Json runOf() {
  Json part1 = {{"part", 1},        {"title", "A"},          {"kind", "claude"},
                {"folder", "/p"},   {"instruction", "do a"}, {"after", Json::array()},
                {"state", "done"},  {"line", "Done."},       {"waits_for", Json::array()},
                {"blocked", false}, {"agent", "w1"},         {"changed", 1}};
  Json part2 = part1;
  // Only the named fields are replaced. Part 2 keeps the first part's kind, folder and one changed
  // file, which is why the run's total is 2.
  part2.update({{"part", 2}, {"title", "B"}, {"state", "failed"}, {"line", "Failed."}, {"agent", "w2"}});
  return {{"run_id", "r1"},
          {"goal", "do a and b"},
          {"name", "a-b"},
          {"state", "running"},
          {"counts", {{"waiting", 0}, {"working", 0}, {"needs_you", 0}, {"done", 1}, {"failed", 1}}},
          {"changed", 2},
          {"parts", {part1, part2}},
          {"projects", Json::array()},
          {"started", 0}};
}

TEST_F(VornAppTaskCommands, AGoalIsSplitEditedStartedAndItsRunActedOn) {
  // The second part comes without an instruction, so the draft can't be started until the person
  // gives it words.
  service.answer("conductor.split",
                 {{"mode", "manual"},
                  {"name", "a-b"},
                  {"parts", Json::array({{{"kind", "claude"}, {"folder", "/p"}, {"instruction", "do a and b"}},
                                         {{"kind", "claude"}, {"folder", "/p"}}})},
                  {"folders", Json::array({{{"path", "/p"}, {"why", "named"}, {"git", true}}})},
                  {"kinds", {"claude"}}});
  // The first start is answered with a note to read and the second, set further down, with a run.
  // That makes the person confirm in between.
  service.answer("conductor.start", {{"outcome", "notes"}, {"notes", {"Both parts work in /p."}}});
  service.answer("conductor.list", {{"runs", Json::array({runOf()})}});
  for (const char* method : {"conductor.together", "conductor.retry", "conductor.dismiss"})
    service.answer(method, Json::object());

  type("conduct");
  EXPECT_EQ(heard(), "No split drafted: split <goal> makes one.\n");
  type("split do a and b");
  EXPECT_NE(heard().find("Part 2 has no words: say what it should do, or drop it."), std::string::npos);
  // Refused by the app itself. The count of starts below stays at two, which shows that this
  // attempt wasn't sent.
  type("conduct");
  EXPECT_EQ(heard(), "Part 2 has no words: say what it should do, or drop it.\n");
  type("part 2 says do b");
  // Part 2 is to wait for part 1: the first number is the part that waits. It shows as "after 1"
  // and is sent as the list [1].
  type("part wait 2 1");
  EXPECT_NE(heard().find("  2. claude in /p · after 1\n     do b\n"), std::string::npos);
  type("part 3 says x");
  EXPECT_EQ(heard(), "No part 3: the parts are 1 to 2.\n");
  type("conduct");
  EXPECT_NE(heard().find("Both parts work in /p.\n"), std::string::npos);
  service.answer("conductor.start", {{"outcome", "started"}, {"run_id", "r1"}});
  type("conduct yes");
  EXPECT_EQ(heard(), "Started the run r1: runs shows it.\n");
  auto starts = service.calls("conductor.start");
  // Both starts carry the draft; `conduct yes` differs by its confirm flag.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0]["confirm"], false);
  EXPECT_EQ(starts[1]["confirm"], true);
  EXPECT_EQ(starts[1]["parts"][1]["instruction"], "do b");
  EXPECT_EQ(starts[1]["parts"][1]["after"], Json::array({1}));

  type("runs");
  auto view = heard();
  EXPECT_NE(view.find("── 1. do a and b · "), std::string::npos) << view;
  EXPECT_NE(view.find("  Part 2 of 2 · B · w2 · claude · Failed. · 1 changed\n"), std::string::npos) << view;
  type("run 1 retry 2");
  type("run 1 together");
  EXPECT_EQ(service.calls("conductor.retry"), std::vector<Json>{(Json{{"run_id", "r1"}, {"part", 2}})});
  EXPECT_EQ(service.calls("conductor.together"), (std::vector<Json>{Json{{"run_id", "r1"}}}));
  // The output of the two commands before this one is still unread, so the refusal is searched for
  // among it.
  type("run 1 retry 5");
  EXPECT_NE(heard().find("No part 5 in this run.\n"), std::string::npos);
  type("run 1 dismiss");
  EXPECT_EQ(heard(), "Dismissed the run a-b.\n");
  // The scripted list still holds the run, so the model must have dropped it on its own for this
  // to be empty.
  EXPECT_TRUE(model->tasksModel().conductor.get().empty());
}

// With no limit the key is left out altogether, and that is what the app reports as "No daily
// limit."
Json spendToday(std::optional<std::uint64_t> limit) {
  Json today = {{"day", "2026-12-30"},
                {"agents", Json::array()},
                {"total",
                 {{"tokens", {{"input", 1}, {"output", 1}, {"cache_read", 0}, {"cache_write", 0}, {"total", 2}}},
                  {"unpriced", 0},
                  {"agents", 0}}},
                {"prices_as_of", "2026-12-01"}};
  if (limit) today["limit"] = {{"tokens", *limit}, {"share", 0.0}, {"level", "under"}};
  return today;
}

TEST_F(VornAppTaskCommands, TheDaysSpendLimitIsSetFromTheOfferedValuesOrCleared) {
  service.answer("spend.limit", spendToday(50'000'000));
  // A short form and a plain number are both accepted if they match an offered value. The reply is
  // the same for both, so the requests further down show which limit was asked for.
  type("spend limit 50M");
  type("spend limit 25000000");
  type("spend limit 7");
  EXPECT_NE(heard().find("The daily limits offered are 10M, 25M, 50M, 100M, 250M, 500M, 1B tokens.\n"),
            std::string::npos);
  service.answer("spend.limit", spendToday(std::nullopt));
  type("spend off");
  EXPECT_NE(heard().find("No daily limit.\n"), std::string::npos);
  auto calls = service.calls("spend.limit");
  // Two limits and one clearing make three. The 7 isn't among the offered values and was refused
  // without a request.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Json{{"tokens", 50'000'000}}));
  EXPECT_EQ(calls[1], (Json{{"tokens", 25'000'000}}));
  // Clearing sends the key with null and doesn't leave it out.
  EXPECT_EQ(calls[2], (Json{{"tokens", nullptr}}));
}

TEST_F(VornAppTaskCommands, AnAgentIsAskedToWaitWithThePreparedWordsAndAnOverlapCanBeHidden) {
  // Three agents are working, but the overlap names only w1 and w2, and only w2 has prepared
  // words. The `wait` commands below then meet each case: sent, no words, no overlap, and an agent
  // that isn't listed.
  Json list = inboxOf(Json::array({entry("w1", "working"), entry("w2", "working"), entry("w3", "working")}));
  list["overlaps"] = Json::array({{{"id", "o1"},
                                   {"agents", {"w1", "w2"}},
                                   {"files", Json::array({{{"name", "a.txt"}, {"path", "/p/a.txt"}}})},
                                   {"pending", Json::array()},
                                   {"wait", Json::array({{{"agent", "w2"}, {"words", "Please wait for w1."}}})}}});
  service.answer("inbox.list", list);
  poll();
  heard();
  service.answer("router.send", {{"outcome", "sent"}});
  type("wait w2");
  // The text is the one that came with the overlap, sent unchanged and without confirmation.
  EXPECT_EQ(last(service.calls("router.send")),
            (Json{{"target", "w2"}, {"text", "Please wait for w1."}, {"confirm", false}}));
  EXPECT_EQ(last(announced), "Asked w2 to wait");
  type("wait w1");
  EXPECT_EQ(heard(), "w1 wasn't asked: gone.\n");
  type("wait w3");
  EXPECT_EQ(heard(), "w3 isn't editing the same files as another agent now.\n");
  type("wait w4");
  EXPECT_EQ(heard(), "No agent “w4” is listed.\n");
  type("overlaps");
  EXPECT_NE(
      heard().find("1. w1 and w2 are both editing a.txt\n   /p/a.txt\n   w1: Same file as w2 · w2 is editing a.txt "
                   "too\n"),
      std::string::npos);
  // The number is the overlap's place in the list just printed. The scripted inbox still holds it,
  // so hiding is something the app keeps for itself.
  type("hide 1");
  EXPECT_EQ(heard(), "Hid: w1 and w2 are both editing a.txt.\n");
  type("overlaps");
  EXPECT_EQ(heard(), "No two agents are editing the same files.\n");
}

TEST_F(VornAppTaskCommands, AnAgentsPageNamesItsOverlapAndItsPartOfARun) {
  Json part = entry("w2", "working");
  // The agent's entry says which part of which run it is, but not how that part is doing.
  // "Failed." comes from the run in conductor.list, so both answers are needed for the page.
  part["conductor"] = {{"run", "r1"}, {"goal", "do a and b"}, {"part", 2}, {"of", 2}};
  Json list = inboxOf(Json::array({entry("w1", "working"), part}));
  list["overlaps"] = Json::array({{{"id", "o1"},
                                   {"agents", {"w1", "w2"}},
                                   {"files", Json::array({{{"name", "a.txt"}, {"path", "/p/a.txt"}}})},
                                   {"pending", {"w2"}},
                                   {"wait", Json::array({{{"agent", "w2"}, {"words", "Please wait for w1."}}})}}});
  service.answer("inbox.list", list);
  service.answer("conductor.list", {{"runs", Json::array({runOf()})}});
  // No chat can be read, which keeps the page to the lines this test is about.
  service.answer("agent.chat", {{"available", false}, {"reason", "not read"}});
  poll();
  // The poll brings the agents and their overlap; the runs are fetched separately and arrive once
  // the queue is drained. Opening the page earlier would leave out how the part is doing.
  model->tasksModel().refreshConductor();
  main.drain();
  heard();
  type("agent w2");
  const auto page = heard();
  // Looked for as one piece, so the order of these lines and their standing together are checked
  // too.
  EXPECT_NE(page.find("Same file as w1\nw1 is editing a.txt too\nagent w1: Open w1\n"
                      "wait w2: Send to w2 · Please wait for w1.\nPart 2 of 2 · Failed.\n"),
            std::string::npos)
      << page;
  type("agent w1");
  const auto other = heard();
  EXPECT_NE(other.find("w2 is editing a.txt too\nagent w2: Open w2\n"), std::string::npos) << other;
  // The other agent's page must not borrow from w2's: w1 has no prepared words and isn't part of
  // the run.
  for (const char* absent : {"Same file as", "wait w1", "Part "})
    EXPECT_EQ(other.find(absent), std::string::npos) << absent << "\n" << other;
}

}  // namespace
}  // namespace VornKitTest
