/*
 * Checks the decoding of a started task, of the recap of a task and of the result of an undo. Each
 * test pairs replies that decode with near misses that must not, which pins down the keys that may
 * be absent and the values that are refused. The recap tests change one key at a time in a shared
 * valid reply.
 */
#include "vornshared/models/task.h"

#include "vornshared/codable/reply_decode.h"

#include <gtest/gtest.h>

using namespace VornShared;
using Json = nlohmann::json;

namespace {

// Has neither failed nor git, so its decoding shows that both may be left out.
Json recap() {
  return {{"task_id", "t1"},         {"agent", "w1"}, {"folder", "/p"}, {"state", "done"},
          {"line", "Done: 2 files"}, {"changed", 2},  {"undo", true}};
}

// Takes the reply by value, so the caller's copy stays as it was. The key is added when it is not
// there yet.
Json with(Json value, const std::string& key, Json replaced) {
  value[key] = std::move(replaced);
  return value;
}

}  // namespace

TEST(TaskModels, StartedWithItsSnapshot) {
  auto started = decode<TaskStarted>(
      Json::parse(R"({"task_id": "t1", "agent": "", "snapshot": {"task_id": "t1", "folder": "/p", "undo": true}})"));
  ASSERT_TRUE(started) << started.error().description();
  // The keys why_not and how are absent from the reply and come out as nullopt.
  EXPECT_EQ(*started, (TaskStarted{"t1", "", {"t1", "/p", true, std::nullopt}, std::nullopt}));

  auto later = decode<TaskStarted>(Json::parse(
      R"({"task_id": "t1", "agent": "w1", "how": "later", "extra": 1,
          "snapshot": {"task_id": "t1", "folder": "/p", "undo": false, "why_not": "Too big."}})"));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->how, "later");
  EXPECT_EQ(later->snapshot.whyNot, "Too big.");

  // Leaving out undo fails the whole reply, and the error path runs from the outermost object down
  // to the missing key.
  auto noUndo = decode<TaskStarted>(
      Json::parse(R"({"task_id": "t1", "agent": "", "snapshot": {"task_id": "t1", "folder": "/p"}})"));
  ASSERT_FALSE(noUndo);
  EXPECT_EQ(noUndo.error().path, "snapshot.undo");
}

TEST(TaskModels, RecapKeys) {
  // A missing or null failed reads as false, but a string is an error. An optional git must still
  // be right once it is there: a commit without its short form fails the whole recap.
  struct Case {
    Json reply;
    bool decodes;
    bool failed = false;
  } cases[] = {
      {recap(), true, false},
      {with(recap(), "failed", true), true, true},
      {with(recap(), "failed", nullptr), true, false},
      {with(recap(), "failed", "yes"), false},
      {with(recap(), "state", "needs_you"), true},
      {with(recap(), "state", "needsYou"), false},
      {with(recap(), "state", "Needs_You"), false},
      {with(recap(), "git", {{"commit", {{"commit", "abc"}}}}), false},
      {with(recap(), "git", "main"), false},
      {with(recap(), "changed", 1.5), false},
  };
  for (const auto& c : cases) {
    auto got = decode<TaskRecap>(c.reply);
    EXPECT_EQ(got.has_value(), c.decodes) << c.reply;
    // The value may be read only after a success, so cases that must fail leave their failed flag
    // unchecked.
    if (got) {
      EXPECT_EQ(got->failed, c.failed) << c.reply;
    }
  }
  EXPECT_EQ(decode<TaskRecap>(with(recap(), "state", "needs_you"))->state, TaskRecap::State::needsYou);
  EXPECT_EQ(decode<TaskRecap>(recap())->id(), "t1");
}

TEST(TaskModels, GitFacts) {
  auto empty = decode<TaskRecap>(with(recap(), "git", Json::object()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->git, TaskGit{});
  EXPECT_NE(*empty, *decode<TaskRecap>(recap())) << "an empty git is not no git";

  auto full = decode<TaskRecap>(with(recap(), "git",
                                     {{"commit", {{"commit", "abcdef1234"}, {"short", "abcdef1"}}},
                                      {"pull_request", {{"url", "https://example.invalid/pr/3"}}},
                                      {"waiting", "push"},
                                      {"waiting_since", 1700000000}}));
  ASSERT_TRUE(full) << full.error().description();
  // The commit's last two fields and the pull request's second one are not in the reply, so they
  // take their defaults: nullopt, false and nullopt.
  EXPECT_EQ(full->git, (TaskGit{TaskGit::Commit{"abcdef1234", "abcdef1", std::nullopt, false},
                                TaskGit::Pull{"https://example.invalid/pr/3", std::nullopt}, "push", 1700000000}));
  EXPECT_EQ(fromRawValue<TaskRecap::State>("done"), TaskRecap::State::done);
  EXPECT_EQ(fromRawValue<TaskRecap::State>("Done"), std::nullopt);
}

TEST(TaskModels, Restored) {
  auto empty = decode<Restored>(Json::parse(R"({"restored": [], "cannot_undo": []})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Restored{});
  // Both lists are required even when there is nothing to report, and an entry that cannot be
  // undone needs its reason.
  EXPECT_FALSE(decode<Restored>(Json::parse(R"({"restored": []})")));
  EXPECT_FALSE(decode<Restored>(Json::parse(R"({"restored": [1], "cannot_undo": []})")));
  EXPECT_FALSE(decode<Restored>(Json::parse(R"({"restored": [], "cannot_undo": [{"what": "x"}]})")));

  auto some = decode<Restored>(
      Json::parse(R"({"restored": ["a", "b"], "cannot_undo": [{"what": "git push", "why": "It left the Mac."}]})"));
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, (Restored{{"a", "b"}, {{"git push", "It left the Mac."}}}));
  // The order of the restored names is part of equality.
  EXPECT_NE(*some, (Restored{{"b", "a"}, {{"git push", "It left the Mac."}}}));
}
