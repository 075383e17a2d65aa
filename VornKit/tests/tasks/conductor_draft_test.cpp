/*
 * Exercises a goal split into parts, first as a value edited in memory and then through the model
 * against a scripted service. Waits are stored as part numbers counted from 1, while the editing
 * methods take indexes counted from 0, and much of the first half guards that difference. In the
 * second half a split fills the model's kept draft, a started run empties it, and successful
 * starts and actions read the run list again. Calls made without a callback take effect on the
 * list only after main.drain(), except a dismissal, which shows at once.
 */
#include "model_world.h"

#include "language_bundle.h"
#include "vornkit/tasks/conductor_draft.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::ConductorDraft;
using VornShared::ConductorPlan;

// The numbers in after count parts from 1, so {1} means waiting for the first part.
ConductorPlan plan(std::string instruction, std::vector<std::int64_t> after = {}, std::string folder = "/p") {
  return ConductorPlan("", "codex", std::move(folder), std::move(instruction), std::move(after));
}

// Builds a draft that didn't come from a split: it has no note and isn't marked as proposed. With
// no folders or kinds given, nothing is on offer for add to choose from.
ConductorDraft draft(std::vector<ConductorPlan> parts, std::vector<VornShared::ConductorFolder> folders = {},
                     std::vector<std::string> kinds = {}) {
  return ConductorDraft("Add tests", "tests", std::move(parts), std::move(folders), std::move(kinds), std::nullopt,
                        false);
}

// Gathers the waits of the parts in order, so one comparison shows both the number of parts left
// and how they were renumbered.
std::vector<std::vector<std::int64_t>> waits(const ConductorDraft& d) {
  std::vector<std::vector<std::int64_t>> out;
  for (const auto& part : d.parts) out.push_back(part.after);
  return out;
}

class ConductorDraftTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

// The goal isn't part of the split, so it is passed beside it. proposed follows the mode: it is
// true for "model" and false for "manual".
TEST_F(ConductorDraftTest, FromASplit) {
  VornShared::ConductorSplit split{"model", "tests", {plan("a"), plan("b")}, {{"/p", "why", true}}, {"claude"}, "n"};
  ConductorDraft made(split, "Add tests");
  EXPECT_EQ(made.goal, "Add tests");
  EXPECT_EQ(made.name, "tests");
  EXPECT_EQ(made.parts, split.parts);
  EXPECT_EQ(made.note, "n");
  EXPECT_TRUE(made.proposed);
  EXPECT_TRUE(made.notes.empty());
  split.mode = "manual";
  EXPECT_FALSE(ConductorDraft(split, "g").proposed);
}

// A new part copies the kind and folder of the last part. Without parts it takes the first kind
// and folder on offer, and with none on offer it falls back to "claude" and an empty folder. In
// the second row "/a" wins over "/b" although only "/b" is a git folder, so the order decides.
TEST_F(ConductorDraftTest, AddTakesTheLastPartOrTheFirstOffered) {
  struct Row {
    ConductorDraft before;
    std::string kind, folder;
  } rows[] = {
      {draft({}), "claude", ""},
      {draft({}, {{"/a", "", false}, {"/b", "", true}}, {"opencode", "codex"}), "opencode", "/a"},
      {draft({plan("x", {}, "/last")}, {{"/a", "", false}}, {"opencode"}), "codex", "/last"},
  };
  for (auto& row : rows) {
    // Edits a copy, so the row still holds the size from before. The note is set first because an
    // empty list couldn't show that add clears it.
    auto d = row.before;
    d.notes = {"confirm this"};
    d.add();
    ASSERT_EQ(d.parts.size(), row.before.parts.size() + 1);
    const auto& added = d.parts.back();
    EXPECT_EQ(added.kind, row.kind);
    EXPECT_EQ(added.folder, row.folder);
    EXPECT_EQ(added.title, "");
    EXPECT_EQ(added.instruction, "");
    EXPECT_TRUE(added.after.empty());
    EXPECT_FALSE(added.model);
    EXPECT_TRUE(d.notes.empty()) << "an edit empties the notes";
  }
  // Six parts is the limit. A further add leaves the whole draft equal to what it was and reports
  // nothing.
  auto full = draft({plan("1"), plan("2"), plan("3"), plan("4"), plan("5"), plan("6")});
  auto before = full;
  full.add();
  EXPECT_EQ(full, before);
}

// Removing a part has to repair the waits of those that stay. drop(1) removes part 2: the old part
// 3 loses its wait for 2 and goes from {1, 2} to {1}, and the old part 4 waited for 3, which is
// now 2, so {3} becomes {2}.
TEST_F(ConductorDraftTest, DropRenumbersTheWaits) {
  auto d = draft({plan("1"), plan("2", {1}), plan("3", {1, 2}), plan("4", {3})});
  d.notes = {"n"};
  d.drop(1);
  EXPECT_EQ(waits(d), (std::vector<std::vector<std::int64_t>>{{}, {1}, {2}}));
  EXPECT_EQ(d.parts[1].instruction, "3");
  EXPECT_TRUE(d.notes.empty());
  // Three parts are left, so the valid indexes are 0 to 2. Both -1 and 3 fall outside and must
  // leave the draft as it is.
  auto kept = d;
  d.drop(-1);
  d.drop(3);
  EXPECT_EQ(d, kept);
}

// Both arguments are indexes from 0, but the stored wait counts from 1: toggleWait(0, 2) makes the
// first part wait for part 3, so {2} becomes {2, 3}, and the same call again takes it away.
TEST_F(ConductorDraftTest, ToggleWait) {
  auto d = draft({plan("1"), plan("2"), plan("3")});
  d.parts[0].after = {2};
  d.toggleWait(0, 2);
  EXPECT_EQ(d.parts[0].after, (std::vector<std::int64_t>{2, 3}));
  d.toggleWait(0, 2);
  EXPECT_EQ(d.parts[0].after, (std::vector<std::int64_t>{2}));
  // Holds the number 2 twice. Index 1 stands for part 2, so removing just the first match would
  // leave {1, 2} and the part would still wait.
  d.parts[2].after = {2, 1, 2};
  d.toggleWait(2, 1);
  EXPECT_EQ(d.parts[2].after, (std::vector<std::int64_t>{1})) << "every copy goes";
  auto kept = d;
  // Both drafts get the same note, so a rejected toggle that still cleared the notes would make
  // them differ.
  kept.notes = {"n"};
  d.notes = {"n"};
  // Writing out std::pair in the first element gives the list its type. The pairs are a part
  // waiting for itself, a negative index, and an index one past the end on either side.
  for (auto [part, other] : {std::pair{1, 1}, {-1, 0}, {0, 3}, {3, 0}}) d.toggleWait(part, other);
  EXPECT_EQ(d, kept) << "out of range or the same part: nothing, the notes stay";
}

// The number of parts is checked first, then the parts in order, and the first blank one is named
// by its number from 1. Words made only of spaces, tabs and line breaks count as blank. startable
// must agree with whyNot: it is true exactly when there is no reason against starting.
TEST_F(ConductorDraftTest, WhyNotAndStartable) {
  struct Row {
    ConductorDraft d;
    std::optional<std::string> why;
  } rows[] = {
      {draft({plan("1")}), "A split needs two parts or more. Add a part, or start it as one task."},
      {draft({plan("1"), plan(" \n\t \n")}), "Part 2 has no words: say what it should do, or drop it."},
      {draft({plan(""), plan("")}), "Part 1 has no words: say what it should do, or drop it."},
      {draft({plan("1"), plan("2")}), std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.d.whyNot(), row.why);
    EXPECT_EQ(row.d.startable(), !row.why);
  }
}

TEST_F(ConductorDraftTest, WhyNotInFrench) {
  // Takes over from the fixture's English for this test. The part's number fills the %lld of the
  // translated sentence.
  auto french = VornSharedTest::LanguageBundle::french(
      {{"Part %lld has no words: say what it should do, or drop it.", "La partie %lld n’a pas de mots."}});
  EXPECT_EQ(draft({plan("1"), plan("")}).whyNot(), "La partie 2 n’a pas de mots.");
}

// A part counts only if its folder is one of those offered and is marked as git. "/elsewhere/repo"
// isn't offered, so it gives no branch even though its last name matches. The suffix is 1 although
// the part in "/repo" is the second, so it isn't the part's position.
TEST_F(ConductorDraftTest, FirstBranchOnlyForOfferedGitFolders) {
  std::vector<VornShared::ConductorFolder> offered{{"/plain", "", false}, {"/repo", "", true}};
  EXPECT_EQ(draft({plan("1", {}, "/plain"), plan("2", {}, "/elsewhere/repo")}, offered).firstBranch(), std::nullopt);
  EXPECT_EQ(draft({plan("1", {}, "/plain"), plan("2", {}, "/repo")}, offered).firstBranch(), "vorn/tests-1");
}

// ---- the model's side, against the scripted service ----

Json part(int number, std::optional<std::string> task = std::nullopt) {
  Json p = Json::parse(R"({"title": "A", "kind": "claude", "folder": "/p", "instruction": "Do A",
    "after": [], "state": "working", "line": "Editing", "waits_for": [], "blocked": false, "changed": 0})");
  p["part"] = number;
  if (task) p["task_id"] = *task;
  return p;
}

// By default the first part has the task "t1" and the second has none. The counts are fixed and
// don't follow the parts passed in, so a test that passes its own parts shouldn't read anything
// into them.
Json run(const std::string& id, Json parts = Json::array({part(1, "t1"), part(2)})) {
  return {{"run_id", id},
          {"goal", "Add tests"},
          {"name", "tests"},
          {"state", "running"},
          {"counts", {{"waiting", 1}, {"working", 1}, {"needs_you", 0}, {"done", 0}, {"failed", 0}}},
          {"changed", 0},
          {"parts", parts},
          {"projects", Json::array()},
          {"started", 1700000000}};
}

Json runs(std::vector<Json> list) { return {{"runs", list}}; }

class ConductorModelTest : public ::testing::Test, public ModelWorld {
 protected:
  // Returns a copy, which stays valid when the list is replaced or the run is removed. The list
  // must already hold a run, because at(0) throws on an empty one.
  VornShared::ConductorRun first() { return model->tasksModel().conductor.get().at(0); }
  // Counts the reads of the run list the service has seen, which is how the tests tell whether a
  // refresh took place.
  std::size_t lists() const { return service.calls("conductor.list").size(); }
};

TEST_F(ConductorModelTest, SplitSendsTheGoalAndKindsOnlyWhenGiven) {
  // The part has only a kind and a folder, so its other fields are optional in a reply.
  service.answer("conductor.split", {{"mode", "model"},
                                     {"name", "tests"},
                                     {"parts", Json::array({{{"kind", "codex"}, {"folder", "/p"}}})},
                                     {"folders", Json::array({{{"path", "/p"}, {"why", "w"}, {"git", true}}})},
                                     {"kinds", {"codex"}}});
  auto got =
      outcome<ConductorDraft>([&](auto done) { model->tasksModel().splitGoal("Add tests", std::nullopt, done); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->goal, "Add tests");
  EXPECT_TRUE(got->proposed);
  EXPECT_EQ(got->parts.at(0).kind, "codex");
  (void)outcome<ConductorDraft>(
      [&](auto done) { model->tasksModel().splitGoal("Add tests", std::vector<std::string>{"claude"}, done); });
  // The first call was given null for the kinds, and its parameters have no kinds key at all,
  // neither a null nor an empty list.
  EXPECT_EQ(service.calls("conductor.split"),
            (std::vector<Json>{{{"goal", "Add tests"}}, {{"goal", "Add tests"}, {"kinds", {"claude"}}}}));

  // The parts and folders are empty but present, so the missing kinds key is the only thing that
  // can make this reply fail.
  service.answer("conductor.split",
                 {{"mode", "model"}, {"name", "tests"}, {"parts", Json::array()}, {"folders", Json::array()}});
  auto bad = outcome<ConductorDraft>([&](auto done) { model->tasksModel().splitGoal("g", std::nullopt, done); });
  ASSERT_FALSE(bad) << "a reply without kinds doesn't decode";
  EXPECT_TRUE(std::holds_alternative<VornShared::CoreError::badReply>(bad.error().value));
}

// The parts must go out in the draft's order, because their waits are numbers that point into that
// same list. The model is set on the second part only.
TEST_F(ConductorModelTest, StartSendsThePartsThenReadsTheListOnlyAfterSuccess) {
  auto d = draft({plan("first"), plan("second", {1})});
  d.parts[1].model = "o3";
  service.answer("conductor.start", {{"outcome", "started"}, {"run_id", "r1"}});
  service.answer("conductor.list", runs({run("r1")}));
  auto got = outcome<VornShared::ConductorStarted>([&](auto done) { model->tasksModel().startSplit(d, true, done); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->runId, "r1");
  auto sent = service.calls("conductor.start").at(0);
  EXPECT_EQ(sent["goal"], "Add tests");
  EXPECT_EQ(sent["name"], "tests");
  EXPECT_EQ(sent["confirm"], true);
  // Compares with each part's own params, so the lines after it pin down two values which that
  // comparison would miss if params itself were wrong.
  EXPECT_EQ(sent["parts"], (Json::array({d.parts[0].params(), d.parts[1].params()})));
  EXPECT_EQ(sent["parts"][1]["model"], "o3");
  EXPECT_EQ(sent["parts"][0]["where"], "mac");
  EXPECT_EQ(lists(), 1u);
  ASSERT_EQ(model->tasksModel().conductor.get().size(), 1u) << "the list was stored before the reply was handed back";

  service.refuse("conductor.start", "conductor_refused", "Two parts wait for each other.");
  auto refused =
      outcome<VornShared::ConductorStarted>([&](auto done) { model->tasksModel().startSplit(d, false, done); });
  ASSERT_FALSE(refused);
  // std::get throws if the error is of another kind, so this checks both that the service refused
  // and which code it gave.
  EXPECT_EQ(std::get<VornShared::CoreError::refused>(refused.error().value).code, "conductor_refused");
  EXPECT_EQ(lists(), 1u) << "no refresh after a failure";
}

// Follows the kept draft through its life: a successful split fills it, and a failed one must not
// replace it with the new goal. A start that only asks for confirmation adds notes to it, and a
// run that really starts clears it.
TEST_F(ConductorModelTest, TheDraftIsKeptFromItsSplitUntilARunStarts) {
  auto& tasks = model->tasksModel();
  service.answer("conductor.split", {{"mode", "model"},
                                     {"name", "tests"},
                                     {"parts", Json::array({{{"kind", "codex"}, {"folder", "/p"}}})},
                                     {"folders", Json::array({{{"path", "/p"}, {"why", "w"}, {"git", true}}})},
                                     {"kinds", {"codex"}}});
  ASSERT_TRUE(outcome<ConductorDraft>([&](auto done) { tasks.splitGoal("Add tests", std::nullopt, done); }));
  ASSERT_TRUE(tasks.conductorDraft);
  EXPECT_EQ(tasks.conductorDraft->goal, "Add tests");

  service.refuse("conductor.split", "split_failed", "No model answered.");
  ASSERT_FALSE(outcome<ConductorDraft>([&](auto done) { tasks.splitGoal("Other", std::nullopt, done); }));
  EXPECT_EQ(tasks.conductorDraft->goal, "Add tests") << "a failed split keeps the draft there was";

  // Needing confirmation is a successful reply, not an error, so the outcome holds a value and
  // can't by itself mean that a run started. The reply has no run id, and only its "outcome" text
  // tells the two cases apart.
  service.answer("conductor.start", {{"outcome", "needs_confirm"}, {"notes", {"Both parts edit /p."}}});
  ASSERT_TRUE(
      outcome<VornShared::ConductorStarted>([&](auto done) { tasks.startSplit(*tasks.conductorDraft, false, done); }));
  ASSERT_TRUE(tasks.conductorDraft) << "not started: the draft stays, with the service's notes";
  EXPECT_EQ(tasks.conductorDraft->notes, std::vector<std::string>{"Both parts edit /p."});

  service.answer("conductor.start", {{"outcome", "started"}, {"run_id", "r1"}});
  service.answer("conductor.list", runs({run("r1")}));
  // The argument refers to the draft that this call clears on success, so startSplit can't read it
  // after that point without its own copy. This time confirm is true, in answer to the notes.
  ASSERT_TRUE(
      outcome<VornShared::ConductorStarted>([&](auto done) { tasks.startSplit(*tasks.conductorDraft, true, done); }));
  EXPECT_FALSE(tasks.conductorDraft) << "started: the draft is gone";
}

TEST_F(ConductorModelTest, ActionsOnARunSendTheirParamsAndRefreshOnlyAfterSuccess) {
  service.answer("conductor.list", runs({run("r1")}));
  model->tasksModel().refreshConductor();
  main.drain();
  // Taken as a copy because each successful action below reads the list again, while the callbacks
  // keep using this run and its parts.
  auto r = first();
  using Act = std::function<void(std::function<void(VornKit::AppModel::Outcome<VornKit::Ignored>)>)>;
  // The three methods take different arguments, so each is wrapped in the same callback type and
  // one loop can run them all. The part sent is its own number and not its index: parts[1] is sent
  // as 2.
  struct Row {
    std::string method;
    Act act;
    Json params;
  } rows[] = {
      {"conductor.retry",
       [&](auto done) { model->tasksModel().retryPart(r, r.parts[1], done); },
       {{"run_id", "r1"}, {"part", 2}}},
      {"conductor.start_anyway",
       [&](auto done) { model->tasksModel().startPartAnyway(r, r.parts[0], done); },
       {{"run_id", "r1"}, {"part", 1}}},
      {"conductor.together", [&](auto done) { model->tasksModel().bringTogether(r, done); }, {{"run_id", "r1"}}},
  };
  // Each row is run twice, first answered and then refused. The count from before the first run
  // serves both checks: one more read after the success, and still just one more after the
  // refusal.
  for (const auto& row : rows) {
    service.answer(row.method, Json::object());
    auto before = lists();
    EXPECT_TRUE(outcome<VornKit::Ignored>(row.act)) << row.method;
    EXPECT_EQ(service.calls(row.method).back(), row.params) << row.method;
    EXPECT_EQ(lists(), before + 1) << row.method;
    service.refuse(row.method, "conductor_refused", "No such part.");
    EXPECT_FALSE(outcome<VornKit::Ignored>(row.act)) << row.method;
    EXPECT_EQ(lists(), before + 1) << row.method << ": no refresh after a failure";
  }
}

// Both calls name the run by its id, and the diff adds the project's root and the file's path.
// Neither needs the list itself, but first() does, so it is loaded beforehand.
TEST_F(ConductorModelTest, ChangesAndDiffPassTheirRepliesOn) {
  service.answer("conductor.list", runs({run("r1")}));
  model->tasksModel().refreshConductor();
  main.drain();
  service.answer("conductor.changes",
                 {{"projects", Json::array({{{"root", "/p"},
                                             {"name", "p"},
                                             {"branch", "vorn/tests"},
                                             {"changes", Json::array({{{"path", "a.c"}, {"how", "edited"}}})}}})}});
  auto changes =
      outcome<VornShared::ConductorChanges>([&](auto done) { model->tasksModel().conductorChanges(first(), done); });
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->projects.at(0).changes.at(0).path, "a.c");
  EXPECT_EQ(service.calls("conductor.changes").back(), (Json{{"run_id", "r1"}}));

  // The reply has no version. It must still decode and leave the field empty.
  service.answer("conductor.diff", {{"path", "a.c"},
                                    {"state", "lines"},
                                    {"added", 1},
                                    {"removed", 0},
                                    {"truncated", false},
                                    {"hunks", Json::array()}});
  auto diff = outcome<VornShared::TaskFileDiff>(
      [&](auto done) { model->tasksModel().conductorDiff(first(), "/p", "a.c", done); });
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->added, 1);
  EXPECT_FALSE(diff->version);
  EXPECT_EQ(service.calls("conductor.diff").back(), (Json{{"run_id", "r1"}, {"root", "/p"}, {"path", "a.c"}}));
}

// Observing doesn't call back at once, so the first stored list is what raises told to 1. The
// second refresh gets an equal list and has to leave it there, or observers would be told again at
// every poll.
TEST_F(ConductorModelTest, RefreshStoresOnlyADifferentListAndKeepsItOnFailure) {
  int told = 0;
  auto watch = model->tasksModel().conductor.observe([&](const auto&) { ++told; });
  service.answer("conductor.list", runs({run("r1")}));
  model->tasksModel().refreshConductor();
  main.drain();
  model->tasksModel().refreshConductor();
  main.drain();
  EXPECT_EQ(told, 1) << "an equal list tells nobody";
  service.refuse("conductor.list", "internal", "no");
  model->tasksModel().refreshConductor();
  main.drain();
  // This run has only an id, so the list can't be decoded. Its id differs from the stored one, so
  // a partly accepted reply would show up as "r2".
  service.answer("conductor.list", {{"runs", Json::array({{{"run_id", "r2"}}})}});
  model->tasksModel().refreshConductor();
  main.drain();
  ASSERT_EQ(model->tasksModel().conductor.get().size(), 1u);
  EXPECT_EQ(first().runId, "r1") << "a failure and an undecodable list keep the last list";
}

TEST_F(ConductorModelTest, DismissRemovesTheRunAtOnceEvenWhenTheServiceRefuses) {
  service.answer("conductor.list", runs({run("r1"), run("r2")}));
  model->tasksModel().refreshConductor();
  main.drain();
  service.refuse("conductor.dismiss", "conductor_refused", "No such run.");
  // The list is checked before main.drain(), so the run must have been removed within this call
  // and not in the handler of the reply.
  model->tasksModel().dismissRun(first());
  ASSERT_EQ(model->tasksModel().conductor.get().size(), 1u) << "gone before any reply";
  EXPECT_EQ(first().runId, "r2");
  main.drain();
  EXPECT_EQ(service.calls("conductor.dismiss"), (std::vector<Json>{{{"run_id", "r1"}}}));
  EXPECT_EQ(model->tasksModel().conductor.get().size(), 1u);
  EXPECT_EQ(lists(), 1u) << "no refresh follows";
  // The service's scripted list still holds both runs, and a refresh takes that list as it is. A
  // dismissal is thus not remembered in the model: a run the service goes on reporting comes back.
  model->tasksModel().refreshConductor();
  main.drain();
  EXPECT_EQ(model->tasksModel().conductor.get().size(), 2u) << "the next refresh brings it back";
}

// While there are no runs, reads happen on polls 1, 11, 21 and so on, which the eleven counts show
// as ten ones and then a 2. Once a read finds a run, each poll reads.
TEST_F(ConductorModelTest, PollsReadTheListEveryTenthPollUntilThereAreRuns) {
  service.answer("conductor.list", runs({}));
  std::vector<std::size_t> after;
  for (int i = 0; i < 11; ++i) {
    poll();
    after.push_back(lists());
  }
  EXPECT_EQ(after, (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(model->tasksModel().conductorPolls.get(), 11);

  service.answer("conductor.list", runs({run("r1")}));
  // These are polls 12 to 20. The service already has a run, but the model can't know it before
  // its next read, so the count stays at 2.
  for (int i = 0; i < 9; ++i) poll();
  EXPECT_EQ(lists(), 2u);
  poll();
  EXPECT_EQ(lists(), 3u) << "the 21st poll finds the run";
  poll();
  poll();
  EXPECT_EQ(lists(), 5u) << "with runs, every poll";
}

// An entry that names a run lifts the one-in-ten limit even though the run list is empty. Showing
// the marked entry leads to one read and the two polls to one each, which makes 3. With the mark
// gone the limit holds again, so the count stays.
TEST_F(ConductorModelTest, AMarkedEntryMakesEveryPollReadTheList) {
  service.answer("conductor.list", runs({}));
  auto marked = entry("w1");
  marked["conductor"] = {{"run", "r9"}, {"goal", "Add tests"}, {"part", 1}, {"of", 2}};
  list(Json::array({marked}));
  poll();
  poll();
  EXPECT_EQ(lists(), 3u);
  list(Json::array({entry("w1")}));
  EXPECT_EQ(lists(), 3u);
}

// An entry leads to its run through the id in its mark. An id that isn't in the list and an entry
// without a mark both give an empty result, so callers must check before using it.
TEST_F(ConductorModelTest, TheRunOfAnEntryAndThePartTasks) {
  service.answer("conductor.list", runs({run("r1"), run("r2", Json::array({part(1, "t7")}))}));
  model->tasksModel().refreshConductor();
  main.drain();
  auto marked = entry("w1");
  marked["conductor"] = {{"run", "r2"}, {"goal", "Add tests"}, {"part", 1}, {"of", 1}};
  EXPECT_EQ(model->tasksModel().run(decoded(marked))->runId, "r2");
  marked["conductor"]["run"] = "r3";
  EXPECT_FALSE(model->tasksModel().run(decoded(marked)));
  EXPECT_FALSE(model->tasksModel().run(decoded(entry("w2"))));
  // The ids are gathered over all the runs. The second part of "r1" has no task yet and adds
  // nothing, not even an empty string.
  EXPECT_EQ(model->tasksModel().partTasks(), (std::set<std::string>{"t1", "t7"}));
}

}  // namespace
}  // namespace VornKitTest
