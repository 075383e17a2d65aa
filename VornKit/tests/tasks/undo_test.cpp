// Undo against the scripted service: the phase each step ends in, what
// the restore sends, and the texts of every step in English and French.
#include "model_world.h"

#include "language_bundle.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::UndoPhase;
namespace UndoWords = VornKit::UndoWords;
using VornShared::FolderChange;
using VornShared::Restored;
using VornShared::UndoPlan;

// The task's own changes are fixed, a.txt edited and b.txt added, so tests vary just what others
// did. Entries of by_others are objects with a path and a change, while also_by_you holds bare
// paths that point into by_task.
Json planJson(Json byOthers, Json alsoByYou, bool recordFound = true) {
  return Json{
      {"by_task", Json::array({{{"path", "a.txt"}, {"change", "edited"}}, {{"path", "b.txt"}, {"change", "added"}}})},
      {"by_others", std::move(byOthers)},
      {"record_found", recordFound},
      {"also_by_you", std::move(alsoByYou)}};
}

class UndoTest : public ::testing::Test, public ModelWorld {
 protected:
  // Runs one press of the undo button to its end and returns the phase. A missing callback throws,
  // so it can't be mistaken for a phase.
  UndoPhase pressed() {
    std::optional<UndoPhase> got;
    model->tasksModel().undoPressed("t1", [&](UndoPhase phase) { got = std::move(phase); });
    main.drain();
    if (!got) throw std::runtime_error("undoPressed handed nothing back");
    return *got;
  }
  // The first list holds paths to undo although others changed them, the second the paths to leave
  // alone. They are separate because only the first reaches the service.
  UndoPhase undone(std::vector<std::string> anyway, std::vector<std::string> kept) {
    std::optional<UndoPhase> got;
    model->tasksModel().undoTask("t1", anyway, kept, [&](UndoPhase phase) { got = std::move(phase); });
    main.drain();
    if (!got) throw std::runtime_error("undoTask handed nothing back");
    return *got;
  }
  // No test refers to it again: holding it for the life of the fixture is enough for the exact
  // English texts compared below.
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(UndoTest, PressedGivesTheNextPhase) {
  // A missing record doesn't by itself call for a warning. With both lists empty there is nothing
  // of anyone else's to lose, so the phase is a plain confirmation.
  service.answer("snapshot.plan", planJson(Json::array(), Json::array(), false));
  EXPECT_EQ(pressed(), UndoPhase{UndoPhase::confirming{}}) << "without the record but nothing else changed";
  EXPECT_EQ(service.calls("snapshot.plan"), (std::vector<Json>{{{"task_id", "t1"}}}));

  // Here by_others is empty, so the one path in also_by_you is what leads to othersChanged.
  service.answer("snapshot.plan", planJson(Json::array(), Json::array({"b.txt"})));
  auto phase = pressed();
  auto* others = std::get_if<UndoPhase::othersChanged>(&phase.value);
  ASSERT_TRUE(others);
  // The reply gave just the path b.txt. Its kind, added, was looked up among the task's own
  // changes.
  EXPECT_EQ(others->plan.alsoChanged(), (std::vector<FolderChange>{{"b.txt", FolderChange::Kind::added}}));

  // The opposite case: nothing was changed twice, but someone else deleted c.txt, and that alone
  // is enough to ask first.
  service.answer("snapshot.plan", planJson(Json::array({{{"path", "c.txt"}, {"change", "deleted"}}}), Json::array()));
  EXPECT_TRUE(std::holds_alternative<UndoPhase::othersChanged>(pressed().value));

  // A refusal for a missing snapshot shows the service's own sentence. A reply that can't be
  // decoded, whether from the unknown change "moved" or from missing keys, has no sentence to show
  // and gets the general one.
  struct Case {
    std::function<void()> script;
    std::string text;
  } failures[] = {
      {[&] {
         service.refuse("snapshot.plan", "no_snapshot",
                        "There's no snapshot for this task, so there's nothing to undo.");
       },
       "There's no snapshot for this task, so there's nothing to undo."},
      {[&] {
         service.answer("snapshot.plan", planJson(Json::array({{{"path", "c"}, {"change", "moved"}}}), Json::array()));
       },
       "Vorn couldn't reach its core to undo."},
      {[&] {
         service.answer("snapshot.plan", Json{{"by_task", Json::array()}});
       },
       "Vorn couldn't reach its core to undo."},
  };
  for (const auto& c : failures) {
    // The script runs just before its press, since each one replaces the snapshot.plan reply of
    // the one before.
    c.script();
    EXPECT_EQ(pressed(), UndoPhase{UndoPhase::failed{c.text}});
  }
}

TEST_F(UndoTest, RestoreSendsTheChoiceAndKeepsWhatWasKept) {
  // One reply serves the three restores below. It also holds something that couldn't be undone,
  // which must arrive in the done phase beside the restored paths.
  service.answer("snapshot.restore", {{"restored", Json::array({"a.txt"})},
                                      {"cannot_undo", Json::array({{{"what", "A push"}, {"why", "Pushed."}}})}});
  EXPECT_EQ(undone({}, {}), (UndoPhase{UndoPhase::done{Restored{{"a.txt"}, {{"A push", "Pushed."}}}, {}}}));
  // Compares the alternative alone, not its contents; what matters for this call is the request,
  // checked further down.
  EXPECT_EQ(undone({"c.txt"}, {}).value.index(), UndoPhase{UndoPhase::done{}}.value.index());
  // Kept paths travel only on this side: they come back in the done phase for the closing text,
  // while the third request is the same as the first.
  auto kept = undone({}, {"b.txt", "c.txt"});
  ASSERT_TRUE(std::holds_alternative<UndoPhase::done>(kept.value));
  EXPECT_EQ(std::get<UndoPhase::done>(kept.value).kept, (std::vector<std::string>{"b.txt", "c.txt"}));
  EXPECT_EQ(service.calls("snapshot.restore"), (std::vector<Json>{{{"task_id", "t1"}, {"undo_anyway", Json::array()}},
                                                                  {{"task_id", "t1"}, {"undo_anyway", {"c.txt"}}},
                                                                  {{"task_id", "t1"}, {"undo_anyway", Json::array()}}}))
      << "kept paths are never sent";

  service.refuse("snapshot.restore", "undo_off", "Undo was off for this task.");
  EXPECT_EQ(undone({}, {}), UndoPhase{UndoPhase::failed{"Undo was off for this task."}}) << "the refusal word for word";
  // Without cannot_undo the reply can't be decoded, so the phase is failed even though the service
  // did answer.
  service.answer("snapshot.restore", Json{{"restored", Json::array()}});
  EXPECT_EQ(undone({}, {}), UndoPhase{UndoPhase::failed{"Vorn couldn't reach its core to undo."}});
}

TEST_F(UndoTest, WhyNotAndChanges) {
  VornShared::TaskRecap recap;
  recap.taskId = "t1";
  recap.folder = "/src/site";
  // Asks with the same recap each time. If the callback never ran, value() throws, which keeps
  // that apart from an empty reason.
  auto whyNot = [&] {
    std::optional<std::optional<std::string>> got;
    model->tasksModel().undoWhyNot(recap, [&](auto text) { got = text; });
    main.drain();
    return got.value();
  };
  service.answer("snapshot.why_not", {{"why_not", nullptr}});
  // A null reason means that undo is possible, so there is no text to show.
  EXPECT_EQ(whyNot(), std::nullopt);
  service.answer("snapshot.why_not", {{"why_not", "Undo was off for this task."}});
  EXPECT_EQ(whyNot(), "Undo was off for this task.");
  service.refuse("snapshot.why_not", "internal", "No.");
  // The refusal's own "No." isn't shown. The caller gets the general sentence, so a failed
  // question also counts as a reason why undo isn't offered.
  EXPECT_EQ(whyNot(), "Vorn couldn't reach its core to undo.");
  EXPECT_EQ(service.calls("snapshot.why_not").front(), (Json{{"task_id", "t1"}, {"folder", "/src/site"}}));

  service.answer("snapshot.changes", {{"changes", Json::array({{{"path", "a"}, {"change", "deleted"}}})}});
  auto changes = outcome<std::vector<FolderChange>>([&](auto done) { model->tasksModel().undoChanges("t1", done); });
  ASSERT_TRUE(changes);
  EXPECT_EQ(*changes, (std::vector<FolderChange>{{"a", FolderChange::Kind::deleted}}));
  service.refuse("snapshot.changes", "no_snapshot", "None.");
  // A refusal stays an error and doesn't turn into an empty list, which would read as "nothing
  // changed".
  EXPECT_FALSE(outcome<std::vector<FolderChange>>([&](auto done) { model->tasksModel().undoChanges("t1", done); }));
}

// Sets just the two fields the confirming question is made from: the number of changes and the
// folder whose last part is named.
VornShared::TaskRecap withChanges(std::int64_t changed, std::string folder) {
  VornShared::TaskRecap recap;
  recap.changed = changed;
  recap.folder = std::move(folder);
  return recap;
}

// Repeats one change byOthers times, because the sentences depend on how many there are and not on
// which paths they name.
UndoPlan planOf(std::size_t byOthers, std::vector<std::string> alsoByYou, bool recordFound) {
  UndoPlan plan;
  plan.byOthers.assign(byOthers, FolderChange{"x", FolderChange::Kind::added});
  plan.alsoByYou = std::move(alsoByYou);
  plan.recordFound = recordFound;
  return plan;
}

TEST_F(UndoTest, Words) {
  EXPECT_EQ(UndoWords::button(), "Undo");
  EXPECT_EQ(UndoWords::off(), "No undo");
  EXPECT_EQ(UndoWords::whileWorking(), "Undo is ready once the task is done.");
  EXPECT_EQ(UndoWords::keepMine(), "Keep mine");
  EXPECT_EQ(UndoWords::undoAnyway(), "Undo anyway");

  // A count of zero has its own sentence without a number, and one is singular. The second row's
  // folder ends in a slash and must still give "site", not an empty name.
  EXPECT_EQ(UndoWords::confirm(withChanges(0, "/Users/me/site")), "Put site back as it was?");
  EXPECT_EQ(UndoWords::confirm(withChanges(1, "/Users/me/site/")), "Put back 1 change in site?");
  EXPECT_EQ(UndoWords::confirm(withChanges(3, "/Users/me/site")), "Put back 3 changes in site?");

  // A single path is named and several are counted, separately for the two halves: two restored
  // and three kept give "Put back 2 changes. Kept your 3 changes." With nothing kept the second
  // half is dropped, and with nothing on either side one sentence says so.
  struct Done {
    std::vector<std::string> restored, kept;
    const char* text;
  } dones[] = {
      {{"a.txt"}, {"b.txt"}, "Put back a.txt. Kept your change to b.txt."},
      {{}, {}, "Nothing had changed in the folder."},
      {{}, {"b.txt"}, "Nothing of the agent's to put back. Kept your change to b.txt."},
      {{"a", "b"}, {"c", "d", "e"}, "Put back 2 changes. Kept your 3 changes."},
      {{"a", "b"}, {}, "Put back 2 changes."},
  };
  for (const auto& d : dones) EXPECT_EQ(UndoWords::done(Restored{d.restored, {}}, d.kept), d.text);

  // Singular or plural follows the number of paths in alsoByYou; byOthers is zero in both calls
  // and plays no part.
  EXPECT_EQ(UndoWords::alsoChanged(planOf(0, {"a"}, true)),
            "The agent changed this, and it was changed again after. Undo puts it back as it was before the task, your "
            "change too:");
  EXPECT_EQ(UndoWords::alsoChanged(planOf(0, {"a", "b"}, true)),
            "The agent changed these, and they were changed again after. Undo puts them back as they were before the "
            "task, your changes too:");
  EXPECT_EQ(UndoWords::others(planOf(1, {}, true)), "This changed while the agent worked, but not by the agent:");
  EXPECT_EQ(UndoWords::others(planOf(4, {}, true)), "These 4 changed while the agent worked, but not by the agent:");
  // Without the record the agent's changes can't be told from anyone else's, so a count would
  // claim too much. One and four therefore give the same sentence.
  EXPECT_EQ(UndoWords::others(planOf(1, {}, false)),
            "Vorn can't find the agent's record of what it changed, so it can't tell its changes from yours:");
  EXPECT_EQ(UndoWords::others(planOf(4, {}, false)), UndoWords::others(planOf(1, {}, false)));
  EXPECT_EQ(UndoWords::change({"src/x.c", FolderChange::Kind::edited}, true), "src/x.c, edited · also changed by you");
  EXPECT_EQ(UndoWords::change({"src/x.c", FolderChange::Kind::deleted}, false), "src/x.c, deleted");
  EXPECT_EQ(UndoWords::cannot({"The commit", "It was pushed."}), "Not undone: The commit. It was pushed.");
}

TEST_F(UndoTest, FrenchWords) {
  // Holds just the texts this test needs, keyed by their English format. A text that isn't in the
  // table comes back in English, which the last two checks rely on.
  VornSharedTest::LanguageBundle french = VornSharedTest::LanguageBundle::french({
      {"Put back %lld changes in %@?", "Remettre %lld changements dans %@ ?"},
      {"Put back %@.", "%@ remis."},
      {"%@ Kept your change to %@.", "%@ Votre changement de %@ est gardé."},
      {" · also changed by you", " · changé aussi par vous"},
      {"Not undone: %@. %@", "Pas défait : %@. %@"},
  });
  EXPECT_EQ(UndoWords::confirm(withChanges(3, "/Users/me/site")), "Remettre 3 changements dans site ?");
  // Built in two steps: "%@ remis." becomes "a.txt remis.", and that whole sentence then fills the
  // first %@ of the kept text, with b.txt in the second. Swapping the placeholders in a
  // translation would put the file name where the sentence belongs.
  EXPECT_EQ(UndoWords::done(Restored{{"a.txt"}, {}}, {"b.txt"}), "a.txt remis. Votre changement de b.txt est gardé.");
  EXPECT_EQ(UndoWords::change({"x", FolderChange::Kind::added}, true), "x, added · changé aussi par vous")
      << "the kind's word stays as the service wrote it";
  EXPECT_EQ(UndoWords::cannot({"Le commit", "Already gone."}), "Pas défait : Le commit. Already gone.")
      << "a reason with no translation stays in English";
}

}  // namespace
}  // namespace VornKitTest
