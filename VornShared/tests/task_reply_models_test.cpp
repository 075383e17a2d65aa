// The replies the app reads around tasks: planning, following, committing
// and undoing. Each required key, missing, fails the whole reply.
#include "vornshared/models/commit.h"
#include "vornshared/models/task_follow.h"
#include "vornshared/models/task_plan.h"
#include "vornshared/models/undo.h"

#include <gtest/gtest.h>

using namespace VornShared;

namespace {

// Holds the optional keys too: eachRequiredKeyIsNeeded drops and nulls only the keys its sample
// has, so a key left out here goes unchecked. Of the eleven, folder, model, models, agent and note
// may be missing.
Json planned() {
  return Json::parse(R"({"folder": "/p", "why": "this", "certain": true, "agent_kind": "codex", "model": "m2",
    "models": {"codex": [{"id": "m1", "name": "One"}, {"id": "m2", "name": "Two"}]},
    "agent": {"how": "ready", "line": "Goes to p.", "idle": "w1", "idle_line": "Goes to w1."},
    "low_risk": false, "start_without_asking": true, "folders": [{"path": "/p", "why": "this"}], "note": "n"})");
}
Json route() { return Json::parse(R"({"mode": "model", "agent_kind": "claude", "folders": [], "reason": "r"})"); }
Json changes() { return Json::parse(R"({"folder": "/p", "changes": [{"path": "a", "how": "added"}]})"); }
Json diff() {
  return Json::parse(R"({"path": "a", "state": "text", "added": 1, "removed": 0, "truncated": false,
    "hunks": [{"lines": [{"kind": "add", "text": "x", "new": 1}, {"kind": "same", "text": "y", "old": 1, "new": 2}]}],
    "version": "2-ab"})");
}
Json commitPreview() {
  return Json::parse(R"({"state": "ready", "project": "site", "branch": "main", "github": true,
    "on_new_branch": false, "subject": "Fix", "body": "", "already": 0,
    "files": [{"path": "a", "how": "edited", "state": "task", "ticked": true}]})");
}
Json pullPreview() {
  return Json::parse(R"({"state": "ready", "project": "site", "branch": "vorn/x", "repo": "me/site",
    "remote": "origin", "gh": "ready", "commits": [{"short": "abc", "subject": "Fix", "author": "Me"}], "more": 0,
    "files": 1, "title": "Fix", "body": ""})");
}
Json plan() {
  return Json::parse(R"({"by_task": [{"path": "a", "change": "edited"}], "by_others": [], "record_found": true,
    "also_by_you": ["a"]})");
}

// Every top-level key the reply can't do without, each left out in turn.
template <class T>
void eachRequiredKeyIsNeeded(const Json& whole, const std::vector<std::string>& required) {
  // The whole sample must decode first, since otherwise each needed key would seem proven by a
  // failure that had another cause.
  ASSERT_TRUE(decode<T>(whole)) << decode<T>(whole).error().description();
  for (const auto& key : whole.items()) {
    // A fresh copy for each key, as erasing from `whole` would upset the loop that walks it.
    Json without = whole;
    without.erase(key.key());
    bool needed = std::find(required.begin(), required.end(), key.key()) != required.end();
    // Checked both ways: without a listed key decoding must fail, and without an unlisted one it
    // must still succeed. A key of the sample that becomes required therefore has to be added to
    // the list.
    EXPECT_EQ(decode<T>(without).has_value(), !needed) << key.key();
    Json nulled = whole;
    // Null counts as missing: it fails a required key and is accepted for an optional one.
    nulled[key.key()] = nullptr;
    EXPECT_EQ(decode<T>(nulled).has_value(), !needed) << key.key() << " as null";
  }
}

}  // namespace

// What the lists leave out is optional: `reason` of a route, `version` of a diff, `branch` of a
// commit preview or a finished commit, `number` of a finished pull. The samples of the task's
// changes, the pull preview and the undo plan have no optional key.
TEST(TaskReplyModels, RequiredKeys) {
  eachRequiredKeyIsNeeded<TaskPlanned>(planned(),
                                       {"why", "certain", "agent_kind", "low_risk", "start_without_asking", "folders"});
  eachRequiredKeyIsNeeded<TaskRoute>(route(), {"mode", "agent_kind", "folders"});
  eachRequiredKeyIsNeeded<TaskChanges>(changes(), {"folder", "changes"});
  eachRequiredKeyIsNeeded<TaskFileDiff>(diff(), {"path", "state", "added", "removed", "truncated", "hunks"});
  eachRequiredKeyIsNeeded<CommitPreview>(
      commitPreview(), {"state", "project", "github", "on_new_branch", "subject", "body", "files", "already"});
  eachRequiredKeyIsNeeded<PullPreview>(pullPreview(), {"state", "project", "branch", "repo", "remote", "gh", "commits",
                                                       "more", "files", "title", "body"});
  eachRequiredKeyIsNeeded<UndoPlan>(plan(), {"by_task", "by_others", "record_found", "also_by_you"});
  eachRequiredKeyIsNeeded<CommitDone>(Json::parse(R"({"commit": "abcdef", "short": "abc", "github": false,
                                                      "branch": "main"})"),
                                      {"commit", "short", "github"});
  eachRequiredKeyIsNeeded<PullDone>(Json::parse(R"({"url": "u", "number": 4, "browser": false})"), {"url", "browser"});
}

TEST(TaskReplyModels, PlannedWithItsModelsAndAgent) {
  auto got = decode<TaskPlanned>(planned());
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->models);
  EXPECT_EQ(got->models->at("codex"), (std::vector<TaskModel>{{"m1", "One"}, {"m2", "Two"}}));
  EXPECT_EQ(got->agent, (TaskPlanned::Agent{"ready", "Goes to p.", "w1", "Goes to w1."}));

  // Removes the name of the second codex model. Though `models` may be missing as a whole, a fault
  // inside it fails the reply, and the error's path leads there: the map key in quotes, the index
  // 1, then the member.
  Json badModel = planned();
  badModel["models"]["codex"][1].erase("name");
  auto failed = decode<TaskPlanned>(badModel);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().path, "models[\"codex\"][1].name");
  Json notMap = planned();
  // A value of the wrong type isn't taken for a missing one: an empty array fails where no
  // `models` at all would pass.
  notMap["models"] = Json::array();
  EXPECT_FALSE(decode<TaskPlanned>(notMap));
}

TEST(TaskReplyModels, DiffLinesAndVersion) {
  auto got = decode<TaskFileDiff>(diff());
  ASSERT_TRUE(got);
  ASSERT_EQ(got->hunks.size(), 1u);
  EXPECT_EQ(got->hunks[0].lines[0], (TaskFileDiff::Line{"add", "x", std::nullopt, 1}));
  EXPECT_EQ(got->hunks[0].lines[1], (TaskFileDiff::Line{"same", "y", 1, 2}));
  Json lineWithoutText = diff();
  // A key missing two lists down fails the whole reply, not just its line.
  lineWithoutText["hunks"][0]["lines"][0].erase("text");
  EXPECT_FALSE(decode<TaskFileDiff>(lineWithoutText));
}

TEST(TaskReplyModels, FolderChangeKindsAreThreeWords) {
  for (auto [word, decodes] :
       {std::pair{"added", true}, {"edited", true}, {"deleted", true}, {"renamed", false}, {"Added", false}}) {
    // The word under test stands in the second entry behind a good one, so one unknown kind fails
    // the whole list. "Added" fails too, as upper and lower case are told apart.
    Json reply{{"changes", Json::array({{{"path", "a"}, {"change", "added"}}, {{"path", "b"}, {"change", word}}})}};
    EXPECT_EQ(decode<FolderChanges>(reply).has_value(), decodes) << word;
  }
  // No key and a null one both mean that no reason was given.
  EXPECT_EQ(decode<WhyNot>(Json::object())->whyNot, std::nullopt);
  EXPECT_EQ(decode<WhyNot>(Json{{"why_not", nullptr}})->whyNot, std::nullopt);
  EXPECT_EQ(decode<WhyNot>(Json{{"why_not", "Undo was off for this task."}})->whyNot, "Undo was off for this task.");
}

TEST(TaskReplyModels, UndoPlanDerivedValues) {
  auto got = decode<UndoPlan>(Json::parse(R"({"by_task": [{"path": "a", "change": "edited"},
    {"path": "b", "change": "added"}, {"path": "c", "change": "deleted"}], "by_others": [], "record_found": false,
    "also_by_you": ["c", "a", "z"]})"));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->needsAChoice());
  // The result follows the order of `by_task`, so "c", "a", "z" gives a and then c. The z is
  // dropped because the task didn't change it, and b because only the task did.
  EXPECT_EQ(got->alsoChanged(),
            (std::vector<FolderChange>{{"a", FolderChange::Kind::edited}, {"c", FolderChange::Kind::deleted}}));
  got->alsoByYou.clear();
  EXPECT_FALSE(got->needsAChoice()) << "no record found alone needs no choice";
  got->byOthers.push_back({"x", FolderChange::Kind::added});
  EXPECT_TRUE(got->needsAChoice());
}

// A pull takes the commit's place only when the state is "nothing", `github` is set and the branch
// is known and isn't the default one. An unknown default branch doesn't stand in the way: vorn/fix
// without one still gives true.
TEST(TaskReplyModels, PullInstead) {
  struct Case {
    const char* state;
    bool github;
    std::optional<std::string> branch, defaultBranch;
    bool pull;
  } cases[] = {
      {"nothing", true, "vorn/fix", "main", true},   {"nothing", true, "vorn/fix", std::nullopt, true},
      {"nothing", true, "main", "main", false},      {"nothing", true, std::nullopt, "main", false},
      {"nothing", false, "vorn/fix", "main", false}, {"ready", true, "vorn/fix", "main", false},
  };
  for (const auto& c : cases) {
    CommitPreview preview{.state = c.state, .branch = c.branch, .defaultBranch = c.defaultBranch, .github = c.github};
    EXPECT_EQ(preview.pullInstead(), c.pull) << c.state << " " << c.branch.value_or("-");
  }
}
