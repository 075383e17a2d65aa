// Runs end to end with real git in a temporary home and hands whose agents
// write into their worktrees.
#include <gtest/gtest.h>

#include "conductor/conductor_fixture.h"
#include "conductor/git.h"

namespace conductor_test {
namespace {

TEST_F(ConductorRun, APartStartsInTheStepItsWaitEndsWithTheWorkMergedIn) {
  auto root = repo();
  // The second plan waits for part 1, so begin makes one task and leaves part 2 without a start. A
  // single later step then commits part 1's files, merges its branch into part 2's new worktree
  // and starts part 2.
  auto view = begun("Add dark mode to the settings page",
                    {plan(root, "Write the colours", {}, "Colours"), plan(root, "Use the colours", {1})});
  // The name is cut from the goal's words, and with the part's number added it names the part's
  // worktree folder and, after vorn/, its branch.
  EXPECT_EQ(view["name"], "add-dark-mode");
  EXPECT_EQ(view["parts"][0]["state"], "working");
  EXPECT_EQ(view["parts"][0]["line"], "Starting…");
  EXPECT_EQ(view["parts"][1]["state"], "waiting");
  EXPECT_EQ(view["parts"][1]["waits_for"], json::array({1}));
  ASSERT_EQ(hands.started.size(), 1u);
  auto first = hands.tasks.at(hands.started[0]);
  EXPECT_EQ(first.folder, (root / ".vorn/worktrees/add-dark-mode-1").string());
  // A part that waits for nothing gets its words unchanged.
  EXPECT_EQ(first.prompt, "Write the colours");
  EXPECT_NE(slurp(root / ".git/info/exclude").find("/.vorn/"), std::string::npos);
  EXPECT_EQ(sh(root, "git status --porcelain"), "");

  // Still working: nothing moves.
  view = advanced(view);
  EXPECT_EQ(view["parts"][1]["state"], "waiting");

  // The agent leaves its file uncommitted; the commit checked below is made by the conductor once
  // it sees the task done.
  hands.finish(hands.started[0], {{"colours.css", "dark\n"}}, false, "Wrote the colours.");
  conductor::advance_all(hands);
  view = conductor::view(run(view));
  EXPECT_EQ(view["parts"][0]["state"], "done");
  EXPECT_EQ(view["parts"][0]["line"], "Wrote the colours.");
  EXPECT_EQ(view["parts"][1]["state"], "working");
  EXPECT_EQ(sh(root, "git log -1 --format=%s vorn/add-dark-mode-1"), "Vorn: part 1 of add-dark-mode: Colours");
  ASSERT_EQ(hands.started.size(), 2u);
  auto second = hands.tasks.at(hands.started[1]);
  // The file was written in part 1's worktree alone, so finding it here shows that the merge came
  // with the worktree.
  EXPECT_EQ(slurp(fs::path(second.folder) / "colours.css"), "dark\n");
  // The part's own words come first, then the goal, then a line for each done part with its agent,
  // project, branch, last line and files. The closing sentence is there because part 1's work was
  // merged in.
  EXPECT_EQ(second.prompt,
            "Use the colours\n\nVorn ran this goal in parts: \"Add dark mode to the settings page\". These parts are "
            "done:\n- Part 1, Colours (Claude Code, app, branch vorn/add-dark-mode-1): Wrote the colours. Changed 1 "
            "file: colours.css.\nTheir work in this project is already merged into your branch.");
  // sent holds the whole prompt the agent got, not just the instruction the person wrote.
  EXPECT_EQ(view["parts"][1]["sent"], second.prompt);
}

TEST_F(ConductorRun, AFinishedPartOutsideGitIsDoneWithoutACommit) {
  auto folder = home() / "notes";
  fs::create_directories(folder);
  auto view = begun("Write notes", {plan(folder, "Write one"), plan(folder, "Write two", {1})});
  // projects covers git projects, so a run that works in plain folders has none.
  EXPECT_TRUE(view["projects"].empty());
  hands.finish(hands.started[0], {{"one.txt", "1"}});
  view = advanced(view);
  EXPECT_EQ(view["parts"][0]["state"], "done");
  EXPECT_FALSE(view["parts"][0].contains("note"));
  // Without git there is nothing to commit, so tip stays unset. Part 2 doesn't need one to start,
  // and it runs in the folder itself instead of a worktree.
  EXPECT_FALSE(run(view).parts[0].tip);
  EXPECT_EQ(hands.tasks.at(hands.started[1]).folder, folder.string());
  auto together = conductor::together(view["run_id"].get<std::string>());
  ASSERT_FALSE(together);
  EXPECT_EQ(together.error(),
            "None of this goal's parts work in a git project, so there are no branches to bring together.");
}

TEST_F(ConductorRun, AFailedOrClearedTaskFailsItsPartAndBlocksTheWaitingOnes) {
  auto root = repo();
  auto view = begun("Two things", {plan(root, "First"), plan(root, "Second"), plan(root, "Third", {1})});
  hands.finish(hands.started[0], {}, true, "It stopped.");
  // Erasing the task makes recap return nothing. The conductor takes that as a failure with a line
  // of its own, while part 1 fails with the line its agent left.
  hands.tasks.erase(hands.started[1]);
  view = advanced(view);
  EXPECT_EQ(view["parts"][0]["state"], "failed");
  EXPECT_EQ(view["parts"][0]["line"], "It stopped.");
  EXPECT_EQ(view["parts"][1]["line"], "Its task was cleared before it was done.");
  EXPECT_EQ(view["parts"][2]["state"], "waiting");
  // Part 3 stays waiting, as it could still start if part 1 is retried; blocked says that its wait
  // can't end as things stand.
  EXPECT_EQ(view["parts"][2]["blocked"], true);
  // A blocked part is counted under waiting, so the counts add up to the three parts.
  EXPECT_EQ(view["counts"], (json{{"waiting", 1}, {"working", 0}, {"needs_you", 0}, {"done", 0}, {"failed", 2}}));

  const auto id = view["run_id"].get<std::string>();
  auto again = conductor::retry(id, 1, hands);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["parts"][0]["state"], "working");
  // The retry made a new task, so the part must point at the newest id and not at the failed one,
  // or later steps would read the old result.
  EXPECT_EQ((*again)["parts"][0]["task_id"], hands.started.back());
  // Parts are numbered from 1 here. Part 3 is waiting rather than failed, and 0 is outside the
  // range; each is refused with its own sentence and starts nothing.
  auto refused = conductor::retry(id, 3, hands);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Part 3 didn't fail, so there's nothing to retry.");
  EXPECT_EQ(conductor::retry(id, 0, hands).error(), "There's no part 0.");
  EXPECT_EQ(conductor::start_anyway(id, 1, hands).error(), "Part 1 isn't waiting, so there's nothing to start.");
}

TEST_F(ConductorRun, AStartThatFailsFailsThePartAndARetryStartsItAgain) {
  auto root = repo();
  // The refusal hits each part's start, not the run: begin still succeeds, and the sentence from
  // the hands becomes the part's line.
  hands.refuse = "The task couldn't start.";
  auto view = begun("Two things", {plan(root, "First"), plan(root, "Second")});
  EXPECT_EQ(view["parts"][0]["state"], "failed");
  EXPECT_EQ(view["parts"][0]["line"], "The task couldn't start.");
  hands.refuse.reset();
  auto again = conductor::retry(view["run_id"].get<std::string>(), 2, hands);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["parts"][1]["state"], "working");
  // The worktree made before the failed start is used again.
  EXPECT_EQ(hands.tasks.at(hands.started[0]).folder, (root / ".vorn/worktrees/two-things-2").string());
}

TEST_F(ConductorRun, AConflictingMergeHoldsThePartUntilItIsStartedAnyway) {
  auto root = repo();
  // Parts 1 and 2 each replace the whole README.md from the same commit, so bringing both into
  // part 3's branch can't be done without a choice.
  auto view = begun("Edit the readme", {plan(root, "One"), plan(root, "Two"), plan(root, "Three", {1, 2})});
  hands.finish(hands.started[0], {{"README.md", "one\n"}});
  hands.finish(hands.started[1], {{"README.md", "two\n"}});
  view = advanced(view);
  // A conflict holds the part instead of failing it, because the person can still start it without
  // the merged work. It is counted under waiting until then.
  EXPECT_EQ(view["parts"][2]["state"], "held");
  EXPECT_EQ(view["parts"][2]["conflict"], json::array({"README.md"}));
  EXPECT_EQ(view["counts"]["waiting"], 1);
  // The worktree and branch used to try the merge are taken away again, so starting anyway can
  // make them anew under the same names.
  EXPECT_FALSE(fs::exists(root / ".vorn/worktrees/edit-the-readme-3"));
  EXPECT_EQ(branches(root), (std::vector<std::string>{"vorn/edit-the-readme-1", "vorn/edit-the-readme-2"}));

  auto started = conductor::start_anyway(view["run_id"].get<std::string>(), 3, hands);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ((*started)["parts"][2]["state"], "working");
  auto third = hands.tasks.at(hands.started.back());
  // "hello" is the text the repository began with: the part starts from the original commit with
  // neither edit merged. The prompt therefore must not say that the work is already in its branch.
  EXPECT_EQ(slurp(fs::path(third.folder) / "README.md"), "hello\n");
  EXPECT_EQ(third.prompt.find("already merged"), std::string::npos);
}

TEST_F(ConductorRun, AMergeThatFailsWithoutConflictsFailsThePartWithGitsSentence) {
  auto root = repo();
  auto view = begun("Edit the readme", {plan(root, "One"), plan(root, "Two", {1})});
  hands.finish(hands.started[0]);
  // The finished part's commit is one git doesn't have.
  auto stored = run(view);
  // Done is set by hand so that the next step doesn't finish part 1 itself and replace the tip
  // with a real commit. run gives a copy, so put is needed for the change to reach the conductor.
  stored.parts[0].stage.is = conductor::Stage::Done;
  stored.parts[0].tip = "0123456789abcdef0123456789abcdef01234567";
  conductor::put(stored);
  view = conductor::view(stored);
  ASSERT_EQ(conductor::advance(view["run_id"].get<std::string>(), hands), std::nullopt);
  view = conductor::view(run(view));
  // No file conflicts here, so the part fails rather than being held, and its line carries git's
  // message, which names the commit it couldn't find.
  EXPECT_EQ(view["parts"][1]["state"], "failed");
  EXPECT_NE(view["parts"][1]["line"].get<std::string>().find("0123456789abcdef"), std::string::npos)
      << view["parts"][1]["line"];
  EXPECT_FALSE(fs::exists(root / ".vorn/worktrees/edit-the-readme-2"));
  // Part 2's branch is gone along with its worktree, so neither stands in the way of a retry.
  EXPECT_EQ(branches(root), std::vector<std::string>{"vorn/edit-the-readme-1"});
}

TEST_F(ConductorRun, TogetherNamesThePartsWhoseChangesConflict) {
  auto root = repo();
  auto view = begun("Three edits", {plan(root, "One"), plan(root, "Two"), plan(root, "Three")});
  hands.finish(hands.started[0], {{"README.md", "one\n"}});
  hands.finish(hands.started[1], {{"b.txt", "b\n"}});
  hands.finish(hands.started[2], {{"README.md", "three\n"}});
  view = advanced(view);
  EXPECT_EQ(view["state"], "done");
  // ready is about the parts being done; it doesn't foretell that their work will merge, as the
  // conflict below shows.
  EXPECT_EQ(view["projects"][0]["ready"], true);
  auto merged = conductor::together(view["run_id"].get<std::string>());
  ASSERT_TRUE(merged) << merged.error();
  // Parts 1 and 3 both changed README.md, so they are the pair named; part 2 changed another file
  // and is left out. The call itself succeeds, with the conflict given as a state of the project
  // and 0 files brought together.
  EXPECT_EQ((*merged)["projects"][0]["together"], (json{{"state", "conflict"},
                                                        {"branch", "vorn/conductor-three-edits"},
                                                        {"files", 0},
                                                        {"conflict", {{"parts", {1, 3}}, {"files", {"README.md"}}}}}));
  // Part of the work had merged before the conflict. Dropping the branch and its worktree keeps a
  // half-made result from passing as a whole one, and leaves the name free for another try.
  EXPECT_FALSE(conductor::git::branch_exists(root.string(), "vorn/conductor-three-edits"));
  EXPECT_FALSE(fs::exists(root / ".vorn/worktrees/three-edits-together"));
  // Not brought together: each part's worktree still shows its own work.
  std::vector<std::string> roots;
  const auto listed = conductor::changes(view["run_id"].get<std::string>());
  for (const auto& project : listed->at("projects")) roots.push_back(project["root"]);
  EXPECT_EQ(roots, (std::vector<std::string>{(root / ".vorn/worktrees/three-edits-1").string(),
                                             (root / ".vorn/worktrees/three-edits-2").string(),
                                             (root / ".vorn/worktrees/three-edits-3").string()}));
}

TEST_F(ConductorRun, BeforeTogetherEachPartsWorktreeShowsItsChangesAndDiffs) {
  auto root = repo();
  auto view = begun("Two files", {plan(root, "One"), plan(root, "Two")});
  const auto id = view["run_id"].get<std::string>();
  // A part without changes is left out, so at this point the list is empty though both parts have
  // worktrees.
  EXPECT_EQ(conductor::changes(id)->dump(), R"({"projects":[]})") << "nothing changed yet";
  hands.finish(hands.started[0], {{"a.txt", "a\n"}});
  view = advanced(view);
  // Part 2 still works: an edit and a new file not committed, and a link out.
  const fs::path second = root / ".vorn/worktrees/two-files-2";
  hands.write(hands.started[1], {{"README.md", "hello\nagain\n"}, {"b.txt", "b\n"}});
  // The link leads out of the worktree. It is listed as an added file, but its diff must not show
  // what it points to.
  fs::create_symlink("/etc/passwd", second / "out");

  auto listed = conductor::changes(id);
  ASSERT_TRUE(listed) << listed.error();
  // Part 1's file is committed and part 2's are not, yet both are listed, so the comparison takes
  // in the worktree as it stands and not just the branch. Here root is the part's worktree, while
  // name stays that of the project.
  EXPECT_EQ(*listed, (json{{"projects",
                            {{{"root", (root / ".vorn/worktrees/two-files-1").string()},
                              {"name", "app"},
                              {"branch", "vorn/two-files-1"},
                              {"changes", {{{"path", "a.txt"}, {"how", "added"}}}}},
                             {{"root", second.string()},
                              {"name", "app"},
                              {"branch", "vorn/two-files-2"},
                              {"changes",
                               {{{"path", "README.md"}, {"how", "edited"}},
                                {{"path", "b.txt"}, {"how", "added"}},
                                {{"path", "out"}, {"how", "added"}}}}}}}}));
  auto edited = conductor::diff(id, second.string(), "README.md");
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(edited->state, snapshot::diff::DiffState::lines);
  // README.md went from "hello" to "hello" and "again": one line added, none removed.
  EXPECT_EQ(std::pair(edited->added, edited->removed), std::pair(std::uint64_t{1}, std::uint64_t{0}));
  auto link = conductor::diff(id, second.string(), "out");
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(link->state, snapshot::diff::DiffState::not_text) << "a link is never followed";

  struct Case {
    std::string root, path, sentence;
  };
  // a.txt belongs to part 1, so it is refused under part 2's worktree. The path with .. is refused
  // the same way, because a path has to be in the list of changes before it is read. The project's
  // own root becomes valid once the parts are brought together.
  for (const auto& c : std::vector<Case>{{second.string(), "a.txt", "a.txt isn't among the files this part changed."},
                                         {second.string(), "../../../README.md",
                                          "../../../README.md isn't among the files this part "
                                          "changed."},
                                         {root.string(), "a.txt", "Its parts aren't brought together yet."}}) {
    auto refused = conductor::diff(id, c.root, c.path);
    ASSERT_FALSE(refused) << c.path;
    EXPECT_EQ(refused.error(), c.sentence);
  }
}

TEST_F(ConductorRun, TogetherTwiceMergesOnceAndShowsTheChanges) {
  auto root = repo();
  auto view = begun("Two files", {plan(root, "One"), plan(root, "Two")});
  const auto id = view["run_id"].get<std::string>();
  auto early = conductor::together(id);
  ASSERT_FALSE(early);
  // Neither part is done, and the first one in the way is the one named.
  EXPECT_EQ(early.error(), "Part 1 isn't done yet, so its work can't be brought together.");
  // Part 2's agent leaves its work uncommitted after the finishing step.
  hands.finish(hands.started[0], {{"a.txt", "a\n"}});
  // Part 2 finishes without files, so this step finds nothing to commit for it. The file written
  // after the step is still loose in its worktree when together is called.
  hands.finish(hands.started[1]);
  view = advanced(view);
  hands.write(hands.started[1], {{"big.txt", std::string(2'000'000, 'x')}});
  auto merged = conductor::together(id);
  ASSERT_TRUE(merged) << merged.error();
  // The count of 2 includes big.txt, so together commits what lies loose in a done part's worktree
  // before it merges the branch.
  EXPECT_EQ((*merged)["projects"][0]["together"],
            (json{{"state", "merged"}, {"branch", "vorn/conductor-two-files"}, {"files", 2}}));
  auto again = conductor::together(id);
  ASSERT_TRUE(again);
  // The second call finds the project merged and gives the same view. Had it merged again, the two
  // newest commits below would differ.
  EXPECT_EQ(*again, *merged);
  // The log shows the newest first, so part 1 was brought in before part 2. Following first
  // parents leaves out the parts' own commits and shows just the merges.
  EXPECT_EQ(sh(root, "git log --first-parent --format=%s vorn/conductor-two-files -2"),
            "Vorn: bring in part 2 of two-files: Two\nVorn: bring in part 1 of two-files: One");
  // The late commit has the same title as one made when a part finishes.
  EXPECT_EQ(sh(root, "git log -1 --format=%s vorn/two-files-2"), "Vorn: part 2 of two-files: Two");
  EXPECT_FALSE(fs::exists(root / ".vorn/worktrees/two-files-together"));

  auto listed = conductor::changes(id);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["projects"][0]["changes"],
            (json{{{"path", "a.txt"}, {"how", "added"}}, {{"path", "big.txt"}, {"how", "added"}}}));
  // Once merged, the changes are asked for by the project's root, and the parts' worktrees are no
  // longer the way in.
  auto shown = conductor::diff(id, root.string(), "a.txt");
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(shown->added, 1u);
  auto big = conductor::diff(id, root.string(), "big.txt");
  ASSERT_TRUE(big);
  // The two million bytes are over what a diff will show. That is a state of the diff and not an
  // error, so the file can still be listed.
  EXPECT_EQ(big->state, snapshot::diff::DiffState::too_large);

  struct Case {
    std::string root, path, sentence;
  };
  // README.md exists in the project but wasn't changed by the parts, and /elsewhere is no project
  // of this run, so the two are refused with different sentences.
  for (const auto& c :
       std::vector<Case>{{root.string(), "README.md", "README.md isn't among the files brought together."},
                         {"/elsewhere", "a.txt", "This goal has no project /elsewhere."}}) {
    auto refused = conductor::diff(id, c.root, c.path);
    ASSERT_FALSE(refused) << c.path;
    EXPECT_EQ(refused.error(), c.sentence);
  }
}

TEST_F(ConductorRun, TogetherLeavesABranchOfAnEarlierRunAlone) {
  auto root = repo();
  // Made before the run begins, so begin can see the name is taken and move on to the next one.
  sh(root, "git branch vorn/conductor-two-files");
  auto view = begun("Two files", {plan(root, "One"), plan(root, "Two")});
  hands.finish(hands.started[0], {{"a.txt", "a\n"}});
  hands.finish(hands.started[1], {{"b.txt", "b\n"}});
  view = advanced(view);
  // The name was free of that branch, so the run took the next one.
  EXPECT_EQ(view["name"], "two-files-2");
  // Made after begin has chosen its name, so together is the first to meet it. It stops with an
  // error instead of adding commits to a branch the run didn't make, and leaves no worktree
  // behind.
  sh(root, "git branch vorn/conductor-two-files-2");
  auto refused = conductor::together(view["run_id"].get<std::string>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "vorn/conductor-two-files-2 is there already in app. Vorn leaves it as it is.");
  EXPECT_FALSE(fs::exists(root / ".vorn/worktrees/two-files-2-together"));
}

TEST_F(ConductorRun, DismissKeepsAWorkingPartsWorktreeAndCommitsFinishedWork) {
  auto root = repo();
  auto view = begun("Three parts", {plan(root, "One"), plan(root, "Two"), plan(root, "Three")});
  hands.finish(hands.started[0], {{"a.txt", "a\n"}});
  hands.finish(hands.started[2], {}, true, "It stopped.");
  view = advanced(view);
  // Written after the step that committed a.txt, so part 1's worktree has loose work again and
  // can't be removed until that is committed.
  hands.write(hands.started[0], {{"late.txt", "late\n"}});
  // Part 3 failed, and its file is loose in its worktree too.
  hands.write(hands.started[2], {{"half.txt", "half\n"}});
  const auto working = hands.started[1];
  auto dismissed = conductor::dismiss(view["run_id"].get<std::string>(), hands);
  ASSERT_TRUE(dismissed) << dismissed.error();
  EXPECT_EQ(
      *dismissed,
      (json{{"removed", 1},
            {"kept",
             {(root / ".vorn/worktrees/three-parts-2").string(), (root / ".vorn/worktrees/three-parts-3").string()}}}));
  // Keeping a worktree and keeping a task are separate matters: part 3's worktree stays, yet its
  // task is forgotten and its agent ended like part 1's. Part 2's task is left running.
  EXPECT_EQ(hands.forgotten, (std::vector<std::string>{hands.started[0], hands.started[2]}));
  EXPECT_EQ(hands.ended, (std::vector<std::string>{"agent-" + hands.started[0], "agent-" + hands.started[2]}));
  EXPECT_TRUE(hands.tasks.contains(working));
  EXPECT_EQ(sh(root, "git show vorn/three-parts-1:late.txt"), "late");
  // The commit made on dismissal has a title without the part's number, which tells it from the
  // one made when the part finished.
  EXPECT_EQ(sh(root, "git log -1 --format=%s vorn/three-parts-1"), "Vorn: part of three-parts: One");
  // Removing a worktree leaves its branch, so the work of all three parts can still be reached
  // from git.
  EXPECT_EQ(branches(root).size(), 3u);
  const std::string sentence =
      "Vorn has no split goal " + view["run_id"].get<std::string>() + ". It may have been cleared, or Vorn restarted.";
  EXPECT_EQ(conductor::find(view["run_id"].get<std::string>()).error(), sentence);
  // Once dismissed, the run is unknown to find, advance and together alike, and each says so in
  // the same words.
  EXPECT_EQ(conductor::advance(view["run_id"].get<std::string>(), hands), sentence);
  EXPECT_EQ(conductor::together(view["run_id"].get<std::string>()).error(), sentence);
}

TEST_F(ConductorRun, BadInputIsRefusedWithItsSentenceAndMakesNoBranchOrWorktree) {
  auto root = repo();
  auto outside = dir / "outside";
  fs::create_directories(outside);
  // Starts from three valid parts and makes one change, so each case can be refused for that
  // change alone.
  auto with = [&](auto change) {
    std::vector<conductor::PartPlan> parts{plan(root, "One"), plan(root, "Two"), plan(root, "Three")};
    change(parts);
    return parts;
  };
  struct Case {
    std::string goal;
    std::vector<conductor::PartPlan> parts;
    std::string sentence;
  };
  // The sizes are one past their limits: 4,001 characters for the goal, 7 parts, 2,001 characters
  // for a part's words. The lambdas index from 0 while the sentences count from 1, so p[1] is Part
  // 2.
  const std::vector<Case> cases{
      {"   ", with([](auto&) {}), "Say or type the goal first."},
      {std::string(4001, 'g'), with([](auto&) {}), "The goal is too long: 4,000 characters at most."},
      {"g", with([](auto& p) { p.resize(1); }),
       "A split needs two parts or more. Add a part, or start it as one task."},
      {"g", with([&](auto& p) { p.resize(7, plan(root, "More")); }),
       "A split has six parts at most. Drop some, or join them."},
      {"g", with([](auto& p) { p[1].instruction = " \n"; }), "Part 2 has no words: say what it should do, or drop it."},
      {"g", with([](auto& p) { p[0].instruction = std::string(2001, 'w'); }),
       "Part 1's words are too long: 2,000 characters at most."},
      {"g", with([](auto& p) { p[2].where = "cloud"; }), "Part 3 can only run on this Mac for now."},
      {"g", with([](auto& p) { p[0].kind = "Claude"; }), "Vorn can't start a \"Claude\" agent."},
      {"g", with([&](auto& p) { p[1].folder = outside.string(); }),
       "Vorn starts tasks in folders inside your home folder. Pick one there."},
      {"g", with([](auto& p) { p[0].folder = "/etc"; }),
       "Vorn starts tasks in folders inside your home folder. Pick one there."},
      {"g", with([](auto& p) { p[2].folder = "/"; }),
       "Vorn starts tasks in folders inside your home folder. Pick one there."},
      {"g", with([&](auto& p) { p[0].folder = home().string(); }),
       "Vorn won't start a task in " + home().string() + " itself. Pick a folder inside it."},
      {"g", with([](auto& p) { p[1].after = {2}; }), "Part 2 can't wait for itself."},
      {"g", with([](auto& p) { p[1].after = {0}; }), "Part 2 waits for a part 0 there isn't."},
      {"g", with([](auto& p) { p[1].after = {4}; }), "Part 2 waits for a part 4 there isn't."},
      {"g", with([](auto& p) {
         // Parts 1 and 2 wait for each other. Part 3 waits for part 1 and isn't in the circle
         // itself, but it could not start either, so it is named with them.
         p[0].after = {2};
         p[1].after = {1};
         p[2].after = {1};
       }),
       "Parts 1, 2 and 3 wait for one another, so none of them would start."},
  };
  for (const auto& c : cases) {
    // Confirm is true, so a bad plan is refused even when the person has already agreed to the
    // notes.
    auto out = conductor::begin(c.goal, "", c.parts, home().string(), true, hands);
    ASSERT_FALSE(out) << c.sentence;
    EXPECT_EQ(out.error(), c.sentence);
  }
  // One check after the loop covers all the cases: a single task, run, branch or .vorn folder made
  // before a refusal would show here.
  EXPECT_TRUE(hands.started.empty());
  EXPECT_TRUE(conductor::run_ids().empty());
  EXPECT_TRUE(branches(root).empty());
  EXPECT_FALSE(fs::exists(root / ".vorn"));
}

TEST_F(ConductorRun, ARepositoryWithoutACommitIsRefused) {
  auto root = home() / "fresh";
  fs::create_directories(root);
  sh(root, "git init -q");
  // Calls begin directly because begun expects success. The missing commit refuses the whole run
  // up front instead of failing its parts one by one.
  auto out = conductor::begin("g", "", {plan(root, "One"), plan(root, "Two")}, home().string(), true, hands);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "fresh has no commit yet, so Vorn can't give each part a branch. Commit once first.");
}

TEST_F(ConductorRun, NotesWaitForTheConfirmationAndStartNothing) {
  auto root = repo();
  // An untracked file is enough to bring up the note about changes not committed.
  write(root / "dirty.txt", "x");
  auto notes_folder = home() / "notes";
  fs::create_directories(notes_folder);
  // Part 5 waits for part 3 but not for part 4, so it can still run beside part 4, and the note
  // about the shared folder names all three.
  std::vector<conductor::PartPlan> parts{plan(root, "One"), plan(root, "Two"), plan(notes_folder, "Three"),
                                         plan(notes_folder, "Four"), plan(notes_folder, "Five", {3})};
  auto asked = conductor::begin("Goal", "", parts, home().string(), false, hands);
  ASSERT_TRUE(asked) << asked.error();
  // Without confirm, begin succeeds but hands back the notes in place of a view, and keeps
  // nothing. The person is expected to come back with the same plan and confirm set.
  ASSERT_TRUE(std::holds_alternative<conductor::Notes>(*asked));
  EXPECT_EQ(std::get<conductor::Notes>(*asked).notes,
            (std::vector<std::string>{
                "The parts in app start from its last commit, without the changes not committed there.",
                "Parts 3, 4 and 5 work in notes at the same time, and it isn't a git project: they may change the "
                "same files."}));
  EXPECT_TRUE(conductor::run_ids().empty());
  EXPECT_TRUE(hands.started.empty());
  auto view = begun("Goal", parts);
  EXPECT_EQ(view["parts"][0]["state"], "working");
  // Only the committed files reach the parts.
  EXPECT_FALSE(fs::exists(fs::path(hands.tasks.at(hands.started[0]).folder) / "dirty.txt"));
}

TEST_F(ConductorRun, NamesStayFreeOfOtherRunsAndMarksNameTheirPart) {
  auto folder = home() / "notes";
  fs::create_directories(folder);
  // "!!!" has nothing a name could be made of, so the run is called goal. The second run gets
  // goal-2, although no branch exists in this plain folder: names are kept apart from those of
  // other runs as well.
  auto first = begun("!!!", {plan(folder, "One"), plan(folder, "Two", {1})});
  auto second = begun("...", {plan(folder, "One"), plan(folder, "Two", {1})});
  EXPECT_EQ(first["name"], "goal");
  EXPECT_EQ(second["name"], "goal-2");
  auto agent = first["parts"][0]["agent"].get<std::string>();
  // The mark leads from an agent's name back to its run. It carries the goal as typed, not the
  // name made from it, and says this is part 1 of 2.
  EXPECT_EQ(conductor::mark_of(agent), (conductor::Mark{first["run_id"], "!!!", 1, 2}));
  EXPECT_EQ(conductor::mark_of("nobody"), std::nullopt);
  auto runs = conductor::list();
  ASSERT_EQ(runs.size(), 2u);
}

TEST_F(ConductorRun, AProjectMergedBeforeAnotherStopsStaysMerged) {
  // Two repositories in one run, with just the first one's part finished, so together can merge
  // app but has to stop at shop.
  auto app = repo("app"), shop = repo("shop");
  auto view = begun("Both shops", {plan(app, "One"), plan(shop, "Two")});
  hands.finish(hands.started[0], {{"a.txt", "a\n"}});
  view = advanced(view);
  // Projects are taken one after the other and an earlier one isn't undone. The error speaks of
  // the part that stopped it, so the view has to be read again to see that app is merged.
  auto refused = conductor::together(view["run_id"].get<std::string>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Part 2 isn't done yet, so its work can't be brought together.");
  auto after = conductor::view(run(view));
  EXPECT_EQ(after["projects"][0]["together"]["state"], "merged");
  EXPECT_FALSE(after["projects"][1].contains("together"));
}

TEST_F(ConductorRun, APromptTellsWhatTheDonePartsItWaitsForDid) {
  // Built by hand and not inserted, so prompt_of is tested without git or a stored run. The line
  // break and double space in the goal come out as single spaces in the prompt.
  conductor::Run run{.run_id = "c1-1", .goal = "Ship\nthe  shop", .name = "ship"};
  auto tree = [](const std::string& root, int n) {
    return conductor::Tree{root, root + "/.vorn/worktrees/ship-" + std::to_string(n), "vorn/ship-" + std::to_string(n),
                           ""};
  };
  for (const char* kind : {"codex", "vibe", "grok", "claude"})
    run.parts.push_back(
        {.plan = {
             .title = std::string("Part\x1b[2J ") + kind, .kind = kind, .folder = "/r/app", .instruction = "Do it."}});
  run.parts[0].stage.is = conductor::Stage::Done;
  run.parts[0].task_id = "t-a";
  run.parts[0].tree = tree("/r/app", 1);
  run.parts[0].tip = "abc";
  run.parts[0].recap = task::Recap{.state = task::State::done, .line = "Made\r it."};
  // Done, but with no task, tree or recap, so its line in the prompt has no branch and no files
  // and says just "Done."
  run.parts[1].stage.is = conductor::Stage::Done;
  run.parts[2].stage.is = conductor::Stage::Working;
  // Part 3 is still working, so it is left out of the prompt even though part 4 waits for it.
  run.parts[3].plan.after = {1, 3, 2};
  run.parts[3].tree = tree("/r/app", 4);
  // Fourteen paths: the prompt names the first twelve and sums up the rest as "and 2 more".
  hands.tasks["t-a"].paths = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "a13", "a14"};
  // prompt_of counts parts from 0, so 3 is part 4, while the numbers in after and in the text
  // count from 1.
  EXPECT_EQ(conductor::prompt_of(run, 3, true, hands),
            "Do it.\n\nVorn ran this goal in parts: \"Ship the shop\". These parts are done:"
            "\n- Part 1, Part[2J codex (Codex, app, branch vorn/ship-1): Made it. Changed 14 files: a1, a2, a3, a4, "
            "a5, a6, a7, a8, a9, a10, a11, a12 and 2 more."
            "\n- Part 2, Part[2J vibe (Mistral Vibe, app): Done."
            "\nTheir work in this project is already merged into your branch.");
  // With false the done parts are still told about, but the closing sentence about merged work is
  // gone.
  EXPECT_EQ(conductor::prompt_of(run, 3, false, hands).find("already merged"), std::string::npos);
  hands.tasks["t-a"].paths = {"only.txt"};
  // Without a tip there is no commit that could have been merged, so the closing sentence is left
  // out even when the caller passes true.
  run.parts[0].tip.reset();
  auto told = conductor::prompt_of(run, 3, true, hands);
  EXPECT_NE(told.find("Changed 1 file: only.txt."), std::string::npos) << told;
  EXPECT_EQ(told.find("already merged"), std::string::npos) << "no tip, nothing merged";
  // The first part waits for nothing, so there is nothing to add to its words.
  EXPECT_EQ(conductor::prompt_of(run, 0, true, hands), "Do it.");
}

TEST(RunList, EqualStartsAreOrderedByIdBytesDescending) {
  // The later start, 9, comes first. The two that started at 5 are ordered by comparing their ids
  // as text, from high to low: '2' is above '1', so c5-2 comes before c5-10, where an order by
  // number would put 10 first.
  conductor::insert({.run_id = "c5-10", .started = 5});
  conductor::insert({.run_id = "c5-2", .started = 5});
  conductor::insert({.run_id = "c9-1", .started = 9});
  std::vector<std::string> ids;
  for (const auto& run : conductor::list()) ids.push_back(run["run_id"]);
  // This test has no fixture to dismiss its runs, so it removes them itself, before the check, and
  // leaves none for other tests in the process.
  for (const char* id : {"c5-10", "c5-2", "c9-1"}) conductor::remove(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c9-1", "c5-2", "c5-10"}));
}

}  // namespace
}  // namespace conductor_test
