/*
 * Checks review comments on task diffs from three sides: where a comment sits, the words shown
 * about it, and the tasks model that stores, drops and sends it. The model tests store comments,
 * script a reply to task.review, send, drain the main queue, and then look at the comments left,
 * the open editor and what was announced. Comments are kept per task; their spot and file version
 * decide whether one is replaced or dropped. The main queue must be drained before a reply is
 * looked at, which also lets a test edit comments while a send is out.
 */
#include "model_world.h"

#include "language_bundle.h"
#include "vornkit/tasks/review.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::ReviewComment;
using VornKit::ReviewOutcome;
using VornKit::ReviewSpot;
namespace ReviewWords = VornKit::ReviewWords;

// Added and context lines are placed by the last number, removed lines by the one before it. The
// context row carries 3 and 5 and must give 5; the removed row carries 7 and gives 7 with the
// removed flag set. The last two rows have a number, but not the one their kind needs, so there is
// no spot.
TEST(ReviewSpotTest, FromADiffLine) {
  using Line = VornShared::TaskFileDiff::Line;
  struct Row {
    Line line;
    std::optional<ReviewSpot> spot;
  } rows[] = {
      {{"added", "x", std::nullopt, 4}, ReviewSpot{"a.c", 4, false}},
      {{"context", "x", 3, 5}, ReviewSpot{"a.c", 5, false}},
      {{"removed", "x", 7, std::nullopt}, ReviewSpot{"a.c", 7, true}},
      {{"removed", "x", std::nullopt, 7}, std::nullopt},
      {{"added", "x", 4, std::nullopt}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(ReviewSpot::of(row.line, "a.c"), row.spot) << row.line.kind;
}

TEST(ReviewWordsTest, English) {
  // The named local keeps the bundle alive until the test ends; a temporary would be gone before
  // the first lookup.
  auto english = VornSharedTest::LanguageBundle::english();
  // The singular is for exactly 1, so 0 takes the plural form.
  EXPECT_EQ(ReviewWords::count(1), "1 comment");
  EXPECT_EQ(ReviewWords::count(0), "0 comments");
  EXPECT_EQ(ReviewWords::count(3), "3 comments");
  EXPECT_EQ(ReviewWords::sendTo("api"), "Send to api");
  EXPECT_EQ(ReviewWords::place({"src/a.c", 12, true}), "src/a.c, removed line 12");
  EXPECT_EQ(ReviewWords::place({"src/a.c", 12, false}), "src/a.c:12");
  EXPECT_EQ(ReviewWords::sent(1, "api"), "1 comment sent to api");
  EXPECT_EQ(ReviewWords::sent(3, "api"), "3 comments sent to api");
  // A single path is cut to its last component, so src/a.c reads a.c. With two paths the sentence
  // gives their number and no names.
  EXPECT_EQ(ReviewWords::changed({"src/a.c"}),
            "a.c changed since you commented, so its comments were taken off. Nothing was sent.");
  EXPECT_EQ(ReviewWords::changed({"src/a.c", "b.c"}),
            "2 files changed since you commented, so their comments were taken off. Nothing was sent.");
  // One dropped comment is mentioned without a number, two with it.
  EXPECT_EQ(ReviewWords::dropped(1), "This file changed since you commented, so its comment was taken off.");
  EXPECT_EQ(ReviewWords::dropped(2), "This file changed since you commented, so its 2 comments were taken off.");
}

TEST(ReviewWordsTest, French) {
  // The keys are whole English formats, placeholders included, and arguments are filled in after
  // the lookup. A change to an English sentence therefore changes its key, and a table entry under
  // the old key would no longer be found.
  auto french = VornSharedTest::LanguageBundle::french({
      {"%lld comments", "%lld commentaires"},
      {"%@, removed line %lld", "%@, ligne supprimée %lld"},
      {"%lld comments sent to %@", "%lld commentaires envoyés à %@"},
      {"%@ changed since you commented, so its comments were taken off. Nothing was sent.",
       "%@ a changé depuis votre commentaire : ses commentaires ont été retirés. Rien n’a été envoyé."},
  });
  EXPECT_EQ(ReviewWords::count(2), "2 commentaires");
  EXPECT_EQ(ReviewWords::place({"src/a.c", 12, true}), "src/a.c, ligne supprimée 12");
  EXPECT_EQ(ReviewWords::place({"src/a.c", 12, false}), "src/a.c:12") << "the plain place is not looked up";
  EXPECT_EQ(ReviewWords::sent(3, "api"), "3 commentaires envoyés à api");
  EXPECT_EQ(ReviewWords::changed({"src/a.c"}),
            "a.c a changé depuis votre commentaire : ses commentaires ont été retirés. Rien n’a été envoyé.");
  EXPECT_EQ(ReviewWords::sendTo("api"), "Send to api") << "no entry: the English form";
}

// Joins the test fixture to ModelWorld, so tests reach the model, the scripted service, the main
// queue and the announced texts as members. Helpers default to task t1; t2 serves to show that
// another task's comments are left alone.
class ReviewModelTest : public ::testing::Test, public ModelWorld {
 protected:
  std::vector<ReviewComment> of(const std::string& task = "t1") const { return model->tasksModel().comments(task); }
  // Runs one send to its end: starts it with the target name api, drains the queue so the callback
  // can fill the local, and returns a copy. It throws when the callback hasn't run by then, so a
  // reply that never comes fails the test instead of passing for an outcome.
  ReviewOutcome send(bool confirm = false, const std::string& task = "t1") {
    std::optional<ReviewOutcome> got;
    model->tasksModel().sendReview(task, "api", confirm, [&](ReviewOutcome o) { got = std::move(o); });
    main.drain();
    if (!got) throw std::runtime_error("sendReview handed nothing back");
    return *got;
  }
  // Path, version and state are what the tests vary. The counts stay fixed and the hunks empty,
  // since dropping comments is decided without looking at the lines themselves.
  static VornShared::TaskFileDiff diff(const std::string& path, std::optional<std::string> version,
                                       std::string state = "lines") {
    return {path, std::move(state), 1, 0, false, {}, std::move(version)};
  }
  // a1 and a2 share a file and b1 lies in another, so a test can tell dropping a whole file's
  // comments from dropping one spot's.
  ReviewSpot a1{"src/a.c", 1, false};
  ReviewSpot a2{"src/a.c", 2, true};
  ReviewSpot b1{"b.c", 1, false};
  // Announced texts are compared in English, so the bundle is a member and lasts through the whole
  // test body.
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

// Four saves leave three comments. The second save at a1 replaces the words but keeps the first
// place in the list, ahead of b1, and the 600 characters at a2 are cut to 500.
TEST_F(ReviewModelTest, CommentTrimsCutsReplacesInPlaceAndRemoves) {
  model->tasksModel().comment("  first\n", a1, "v1", "t1");
  model->tasksModel().comment("second", b1, "v1", "t1");
  model->tasksModel().comment(std::string(600, 'x'), a2, "v1", "t1");
  model->tasksModel().comment("first again", a1, "v1", "t1");
  EXPECT_EQ(of(), (std::vector<ReviewComment>{
                      {a1, "v1", "first again"}, {b1, "v1", "second"}, {a2, "v1", std::string(500, 'x')}}));
  model->tasksModel().comment(" \n\t", a2, "v1", "t1");
  EXPECT_EQ(of().size(), 2u) << "words of white space remove the comment";
  model->tasksModel().comment(" \n", ReviewSpot{"c.c", 9, false}, "v1", "t1");
  EXPECT_EQ(of().size(), 2u) << "and change nothing where there is none";
  // "é" written as e and a combining accent is one character.
  std::string accented;
  // Each round adds three bytes in UTF-8, one for the e and two for the accent. The 501 characters
  // are cut to 500, which is 1500 bytes; counting code points instead would keep 250 pairs, or 750
  // bytes.
  for (int i = 0; i < 501; ++i) accented += "e\u0301";
  model->tasksModel().comment(accented, a2, "v1", "t1");
  // The blank save above removed a2, so this save appended it again and it is the last one.
  EXPECT_EQ(of().back().words.size(), 500u * 3);
}

TEST_F(ReviewModelTest, DismissingATaskForgetsItsComments) {
  model->tasksModel().comment("one", a1, "v1", "t1");
  model->tasksModel().comment("kept", a1, "v1", "t2");
  // The editor is open at b1, where t1 has no comment. It must close because its task goes, not
  // because a comment at its spot was removed.
  model->tasksModel().reviewEditing.set(VornKit::ReviewEditing{"t1", b1});
  model->tasksModel().dismissTask("t1");
  main.drain();
  EXPECT_TRUE(of("t1").empty());
  EXPECT_FALSE(model->tasksModel().reviewEditing.get());
  EXPECT_EQ(of("t2").size(), 1u);
}

// Saving at a1 with v2 drops both v1 comments on src/a.c, the one at a2 included. Versions are
// compared within one file, so b.c keeps its v0 comment, and the new comment goes to the end
// instead of taking the old place of a1.
TEST_F(ReviewModelTest, ANewVersionOfAFileDropsItsOlderComments) {
  model->tasksModel().comment("one", a1, "v1", "t1");
  model->tasksModel().comment("two", a2, "v1", "t1");
  model->tasksModel().comment("other file", b1, "v0", "t1");
  model->tasksModel().comment("newer", a1, "v2", "t1");
  EXPECT_EQ(of(), (std::vector<ReviewComment>{{b1, "v0", "other file"}, {a1, "v2", "newer"}}));
}

TEST_F(ReviewModelTest, RemovingTheLastCommentRemovesTheTasksEntryAndClosesItsEditor) {
  model->tasksModel().comment("one", a1, "v1", "t1");
  model->tasksModel().comment("elsewhere", a1, "v1", "t2");
  model->tasksModel().reviewEditing.set(VornKit::ReviewEditing{"t1", a1});
  model->tasksModel().uncomment(a1, "t1");
  // The map entry itself must go, not just become an empty list, so that contains() tells whether
  // a task has comments.
  EXPECT_FALSE(model->tasksModel().reviews.get().contains("t1"));
  EXPECT_TRUE(of("t1").empty());
  EXPECT_FALSE(model->tasksModel().reviewEditing.get());
  EXPECT_EQ(of("t2").size(), 1u);

  model->tasksModel().reviewEditing.set(VornKit::ReviewEditing{"t2", b1});
  model->tasksModel().comment("saved elsewhere", a1, "v1", "t2");
  EXPECT_TRUE(model->tasksModel().reviewEditing.get()) << "an editor at another spot stays open";
  model->tasksModel().comment("saved here", b1, "v1", "t2");
  EXPECT_FALSE(model->tasksModel().reviewEditing.get());

  model->tasksModel().reviewEditing.set(VornKit::ReviewEditing{"t2", ReviewSpot{"z", 1, false}});
  // No comment was ever stored at z, yet clearing closes the editor there: it goes by the task,
  // not by the spot.
  model->tasksModel().clearReview("t2");
  EXPECT_TRUE(model->tasksModel().reviews.get().empty());
  EXPECT_FALSE(model->tasksModel().reviewEditing.get());
  // The result tells whether an editor was open: false here, because clearing has just closed it,
  // and true after the next set.
  EXPECT_FALSE(model->tasksModel().stopCommenting());
  model->tasksModel().reviewEditing.set(VornKit::ReviewEditing{"t2", b1});
  EXPECT_TRUE(model->tasksModel().stopCommenting());
  EXPECT_FALSE(model->tasksModel().reviewEditing.get());
}

// Every row starts from two comments on src/a.c and one on b.c, all at v1, and hands in a freshly
// read diff. The src/a.c comments stay only if the version is the same and the diff has lines; a
// new version, no version or too_big drops both and leaves 3 - 2 = 1. A diff of c.c touches
// nothing.
TEST_F(ReviewModelTest, AFreshlyReadDiffDropsCommentsOfAnotherVersion) {
  struct Row {
    VornShared::TaskFileDiff read;
    std::int64_t dropped;
  } rows[] = {
      {diff("src/a.c", "v1"), 0},
      {diff("src/a.c", "v2"), 2},
      {diff("src/a.c", std::nullopt), 2},
      {diff("src/a.c", "v1", "too_big"), 2},
      {diff("c.c", "v9"), 0},
  };
  for (const auto& row : rows) {
    // Without this, comments and drops from one row would carry over into the counts of the next.
    model->tasksModel().clearReview("t1");
    model->tasksModel().comment("one", a1, "v1", "t1");
    model->tasksModel().comment("two", a2, "v1", "t1");
    model->tasksModel().comment("three", b1, "v1", "t1");
    model->tasksModel().reviewEditing.set(VornKit::ReviewEditing{"t1", a2});
    EXPECT_EQ(model->tasksModel().reviewRead(row.read, "t1"), row.dropped) << row.read.path;
    EXPECT_EQ(of().size(), 3u - static_cast<std::size_t>(row.dropped));
    EXPECT_EQ(model->tasksModel().reviewEditing.get().has_value(), row.dropped == 0)
        << "its editor closes when comments went";
  }
  model->tasksModel().clearReview("t1");
  model->tasksModel().comment("three", b1, "v1", "t1");
  EXPECT_EQ(model->tasksModel().reviewRead(diff("b.c", "v2"), "t1"), 1);
  EXPECT_FALSE(model->tasksModel().reviews.get().contains("t1"));
  // Reading the same diff again finds nothing left to drop, so the count is 0 and not 1 once more.
  EXPECT_EQ(model->tasksModel().reviewRead(diff("b.c", "v2"), "t1"), 0);
}

TEST_F(ReviewModelTest, NothingToSendMakesNoRequest) {
  EXPECT_EQ(send().outcome, "empty");
  EXPECT_TRUE(service.calls("task.review").empty());
}

TEST_F(ReviewModelTest, SentCommentsGoAndTheNoticeCountsThem) {
  model->tasksModel().comment("one", a1, "v1", "t1");
  model->tasksModel().comment("two", a2, "v1", "t1");
  model->tasksModel().comment("three", b1, "v0", "t1");
  // This reply has no count, so the notice has to count the comments that went out, which are
  // three.
  service.answer("task.review", {{"outcome", "sent"}, {"target", "api"}});
  auto got = send(true);
  EXPECT_EQ(got.outcome, "sent");
  // Comments go out in the order they were stored, and each carries its own version, so v0 for b.c
  // can travel beside v1 for src/a.c.
  EXPECT_EQ(
      service.calls("task.review").at(0),
      (Json{{"task_id", "t1"},
            {"confirm", true},
            {"comments", Json::array({
                             {{"path", "src/a.c"}, {"version", "v1"}, {"line", 1}, {"removed", false}, {"text", "one"}},
                             {{"path", "src/a.c"}, {"version", "v1"}, {"line", 2}, {"removed", true}, {"text", "two"}},
                             {{"path", "b.c"}, {"version", "v0"}, {"line", 1}, {"removed", false}, {"text", "three"}},
                         })}}));
  EXPECT_FALSE(model->tasksModel().reviews.get().contains("t1"));
  EXPECT_EQ(announced, (std::vector<std::string>{"3 comments sent to api"}));
  EXPECT_EQ(model->inboxModel().notice.get(), "3 comments sent to api");

  model->tasksModel().comment("again", a1, "v1", "t1");
  // This reply names no target, so the notice takes the name that was passed to sendReview.
  service.answer("task.review", {{"outcome", "sent"}, {"comments", 1}});
  send();
  EXPECT_EQ(announced.back(), "1 comment sent to api") << "the reply's count when it has one";
}

TEST_F(ReviewModelTest, ACommentEditedWhileTheSendWasOutStays) {
  model->tasksModel().comment("one", a1, "v1", "t1");
  model->tasksModel().comment("two", b1, "v1", "t1");
  service.answer("task.review", {{"outcome", "sent"}});
  std::optional<ReviewOutcome> got;
  // Called directly and not through send(), which would drain the queue before the edits below
  // could happen.
  model->tasksModel().sendReview("t1", "api", false, [&](ReviewOutcome o) { got = o; });
  model->tasksModel().comment("one, better", a1, "v1", "t1");
  model->tasksModel().comment("new", a2, "v1", "t1");
  main.drain();
  ASSERT_TRUE(got);
  // After the reply a comment goes only if it is still as it was sent. The one at b1 is, so it
  // goes; a1 has new words and a2 was not part of the request, so both stay. Clearing the whole
  // task here would lose unsent words.
  EXPECT_EQ(of(), (std::vector<ReviewComment>{{a1, "v1", "one, better"}, {a2, "v1", "new"}}));
}

TEST_F(ReviewModelTest, ChangedFilesLoseTheirCommentsAndNothingIsAnnounced) {
  model->tasksModel().comment("one", a1, "v1", "t1");
  model->tasksModel().comment("two", b1, "v1", "t1");
  // Only the paths in the reply lose their comments, so b.c keeps its own and can be sent again.
  service.answer("task.review", {{"outcome", "changed"}, {"paths", {"src/a.c"}}});
  auto got = send();
  EXPECT_EQ(got.outcome, "changed");
  EXPECT_EQ(got.paths, (std::vector<std::string>{"src/a.c"}));
  EXPECT_EQ(of(), (std::vector<ReviewComment>{{b1, "v1", "two"}}));
  EXPECT_TRUE(announced.empty());

  service.answer("task.review", {{"outcome", "changed"}});
  send();
  EXPECT_EQ(of().size(), 1u) << "without paths nothing goes";
}

TEST_F(ReviewModelTest, OtherOutcomesAndFailuresKeepTheComments) {
  // One comment is stored for three sends in a row. Each reply has to leave it in place, or the
  // next send would end as empty without asking the service.
  model->tasksModel().comment("one", a1, "v1", "t1");
  service.answer("task.review", {{"outcome", "needs_confirm"}, {"message", "api is busy."}});
  auto busy = send();
  EXPECT_EQ(busy.outcome, "needs_confirm");
  EXPECT_EQ(busy.message, "api is busy.");
  service.refuse("task.review", "bad_params", "There are more than 50 comments.");
  auto refused = send();
  // A refusal becomes the outcome failed with the service's message; its code, bad_params, is not
  // part of the result.
  EXPECT_EQ(refused, ReviewOutcome("failed", "There are more than 50 comments."));
  service.answer("task.review", {{"message", "no outcome"}});
  auto undecodable = send();
  EXPECT_EQ(undecodable.outcome, "failed") << "a reply without an outcome doesn't decode";
  EXPECT_EQ(of().size(), 1u);
  EXPECT_TRUE(announced.empty());
}

}  // namespace
}  // namespace VornKitTest
