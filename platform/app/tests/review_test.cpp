// Review comments on a task's diff, sent together to its agent, over a
// scripted service.
#include "task_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Types review commands into the app and checks both what it says back and what reaches the
// scripted service. Comments gather in the app until review sends them in one task.review call,
// and the scripted outcome (sent, needs_confirm or changed) decides the words that follow. The
// steps build on each other: the comments saved first are the ones sent later.
class VornAppReview : public TaskCommands {};

TEST_F(VornAppReview, ReviewCommentsGoTogetherToTheTasksAgent) {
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
  EXPECT_EQ(
      sent[0],
      (Json{{"task_id", "t1"},
            {"confirm", false},
            {"comments",
             Json::array(
                 {{{"path", "a.txt"}, {"version", "v1"}, {"line", 2}, {"removed", false}, {"text", "why new?"}},
                  {{"path", "a.txt"}, {"version", "v1"}, {"line", 2}, {"removed", true}, {"text", "keep old"}}})}}));
  EXPECT_EQ(last(announced), "2 comments sent to w1");
  type("review 1");
  EXPECT_EQ(heard(), "No comments on t1 to send.\n");

  // The sent review emptied the list, so the outcomes below need a new comment. Its reply is
  // drained here to keep it out of the next check.
  type("comment 1 a.txt 2 again");
  heard();
  service.answer("task.review", {{"outcome", "needs_confirm"}, {"message", "w1 is working."}});
  type("review 1");
  EXPECT_EQ(heard(), "w1 is working. review t1 yes sends it all the same.\n");
  service.answer("task.review", {{"outcome", "changed"}, {"paths", {"a.txt"}}});
  type("review 1 yes");
  EXPECT_EQ(last(service.calls("task.review"))["confirm"], true);
  EXPECT_EQ(heard(), "a.txt changed since you commented, so its comments were taken off. Nothing was sent.\n");
}

}  // namespace
}  // namespace VornKitTest
