// The commit draft, the commit action offered for a task, the sentences
// around committing, and the six calls against the scripted service.
#include "model_world.h"

#include "language_bundle.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::CommitDraft;
using VornKit::CommitOffer;
namespace CommitWords = VornKit::CommitWords;
using VornShared::CommitFile;
using VornShared::CommitPreview;
using VornShared::PullPreview;
using VornShared::TaskRecap;

CommitPreview preview() {
  CommitPreview p;
  p.state = "ready";
  p.project = "site";
  p.branch = "main";
  p.github = true;
  p.subject = "Fix the login page";
  p.files = {{"b.c", "edited", "task", true},
             {"a.c", "added", "task", true},
             {"old.c", "edited", "yours_too", false},
             {"build.o", "added", "ignored", false}};
  return p;
}

// The starting ticks and the new branch name both come from the preview, and a preview without a
// branch name gives an empty string. write takes the subject and the body as optionals, where a
// null leaves that field as it was.
TEST(CommitDraftTest, MadeFromThePreview) {
  auto p = preview();
  p.newBranch = "vorn/fix-login";
  auto draft = CommitDraft::init(p);
  EXPECT_EQ(draft.ticked, (std::set<std::string>{"a.c", "b.c"}));
  EXPECT_EQ(draft.newBranch, "vorn/fix-login");
  EXPECT_EQ(CommitDraft::init(preview()).newBranch, "");
  draft.write(std::nullopt, "Body");
  EXPECT_EQ(draft.subject, "Fix the login page");
  EXPECT_EQ(draft.body, "Body");
  draft.write("New", std::nullopt);
  EXPECT_EQ(draft.subject, "New");
}

// Starting from the ticked pair a.c and b.c, a toggle of an ignored file or of a path the preview
// doesn't list changes nothing, so the size is still 2 after both. For the other files it flips
// membership either way.
TEST(CommitDraftTest, Toggle) {
  auto draft = CommitDraft::init(preview());
  draft.toggle("build.o");
  EXPECT_FALSE(draft.ticked.contains("build.o")) << "git ignores it";
  draft.toggle("nowhere.c");
  EXPECT_EQ(draft.ticked.size(), 2u);
  draft.toggle("b.c");
  EXPECT_FALSE(draft.ticked.contains("b.c"));
  draft.toggle("b.c");
  EXPECT_TRUE(draft.ticked.contains("b.c"));
  draft.toggle("old.c");
  EXPECT_TRUE(draft.ticked.contains("old.c"));
}

// The file list at the end of the body follows the ticks. A line has the form "- path (how)", and
// init already drops the lines of files that start unticked, so the body can differ from the
// preview's text before any edit.
TEST(CommitDraftTest, TheBodyListsTheTickedFiles) {
  auto p = preview();
  p.body = "Fixed it.\n\n- b.c (edited)\n- a.c (added)\n- old.c (edited)";
  auto draft = CommitDraft::init(p);
  EXPECT_EQ(draft.body, "Fixed it.\n\n- b.c (edited)\n- a.c (added)") << "old.c isn't ticked";
  draft.toggle("b.c");
  EXPECT_EQ(draft.body, "Fixed it.\n\n- a.c (added)");
  // Ticking old.c puts its line back even though init had removed it, so the line is rebuilt from
  // the preview's file entry and not from what the body still holds.
  draft.toggle("old.c");
  EXPECT_EQ(draft.body, "Fixed it.\n\n- a.c (added)\n- old.c (edited)") << "in the preview's order";
  // Unticking the last two files also removes the blank line that set the list apart, leaving
  // "Fixed it." alone. The next toggle has to put both the separator and the line back.
  draft.toggle("a.c");
  draft.toggle("old.c");
  EXPECT_EQ(draft.body, "Fixed it.") << "no list is left of no file";
  draft.toggle("b.c");
  EXPECT_EQ(draft.body, "Fixed it.\n\n- b.c (edited)");
  EXPECT_EQ(draft.params("t1")["body"], "Fixed it.\n\n- b.c (edited)");

  // A body the person wrote keeps their words; an unticked file's line still goes.
  draft.toggle("a.c");
  // a.c is ticked again at this point, so the toggle that follows unticks it. The line for
  // a.c.orig begins with the same characters as a.c, so removal has to match the whole path:
  // matching only the prefix "- a.c" would take the person's own line too.
  draft.write(std::nullopt, "Mine.\n\n- b.c (edited)\n- a.c (added)\n- a.c.orig (kept)");
  draft.toggle("a.c");
  EXPECT_EQ(draft.body, "Mine.\n\n- b.c (edited)\n- a.c.orig (kept)");
  // This ticks a.c again, and here the two kinds of body part ways: a body still as generated
  // regains the line, while a written one stays as it is. The commit's paths come from the ticks,
  // not from this text.
  draft.toggle("a.c");
  EXPECT_EQ(draft.body, "Mine.\n\n- b.c (edited)\n- a.c.orig (kept)") << "nothing is put into their words";
}

// Each row breaks or restores one condition: the state is "ready", the subject isn't blank, at
// least one file is ticked, and a branch name is given where a new branch is needed. A subject of
// only spaces, tabs and line breaks counts as blank, while for a branch name only the spaces row
// does.
TEST(CommitDraftTest, CanCommit) {
  struct Case {
    std::string state, subject;
    bool onNewBranch;
    std::string newBranch;
    bool detached, unticked, can;
  } cases[] = {
      {"ready", "Fix", false, "", false, false, true},    {"ready", " \n\t", false, "", false, false, false},
      {"nothing", "Fix", false, "", false, false, false}, {"ready", "Fix", false, "", false, true, false},
      {"ready", "Fix", true, "  ", false, false, false},  {"ready", "Fix", true, " fix ", false, false, true},
      {"ready", "Fix", true, "\n", false, false, true},  // line breaks aren't trimmed from a branch name
      {"ready", "Fix", false, "", true, false, false},    {"ready", "Fix", false, "x", true, false, true},
  };
  for (const auto& c : cases) {
    auto p = preview();
    p.state = c.state;
    // A preview without a branch stands for a detached HEAD. The draft then needs a branch name
    // even with onNewBranch false, which is why the row with an empty name can't commit and the
    // one with "x" can.
    if (c.detached) p.branch.reset();
    auto draft = CommitDraft::init(p);
    draft.subject = c.subject;
    draft.onNewBranch = c.onNewBranch;
    draft.newBranch = c.newBranch;
    // The ticks are cleared directly, without toggle, so the row tests only the empty set.
    if (c.unticked) draft.ticked.clear();
    EXPECT_EQ(draft.canCommit(), c.can) << c.state << " '" << c.subject << "' '" << c.newBranch << "'";
  }
}

// The first comparison covers the whole object, so it also proves that new_branch is left out
// while the draft commits to the current branch. The body keeps its outer spaces, but the branch
// name is trimmed: " fix " is sent as "fix".
TEST(CommitDraftTest, Params) {
  auto draft = CommitDraft::init(preview());
  // Unticks a.c, ticks old.c, then ticks a.c again, so a.c was ticked last. The expected b.c, a.c,
  // old.c matches neither that order nor the set's sorted a.c, b.c, old.c.
  draft.toggle("a.c");
  draft.toggle("old.c");
  draft.toggle("a.c");
  // Set after the toggles, because a toggle can rewrite the body's file list.
  draft.body = " body ";
  EXPECT_EQ(Json(draft.params("t1")), (Json{{"task_id", "t1"},
                                            {"paths", {"b.c", "a.c", "old.c"}},
                                            {"subject", "Fix the login page"},
                                            {"body", " body "}}))
      << "the preview's order, whatever the ticking order";
  draft.onNewBranch = true;
  draft.newBranch = " fix ";
  EXPECT_EQ(Json(draft.params("t1"))["new_branch"], "fix");

  // With no current branch, mustBranch holds without onNewBranch being set. params then carries
  // new_branch even when it is empty, so the key's presence can't be taken as proof that a name
  // was typed; canCommit is what rejects the empty name.
  auto detached = preview();
  detached.branch.reset();
  auto onDetached = CommitDraft::init(detached);
  EXPECT_TRUE(onDetached.mustBranch());
  EXPECT_EQ(Json(onDetached.params("t1"))["new_branch"], "") << "always carried on a detached HEAD";
}

// The defaults describe a finished task that didn't fail and changed something, which is the state
// in which an offer is possible. A case therefore names only what it changes from that.
TaskRecap recap(const std::string& id, const std::string& folder, std::optional<VornShared::TaskGit> git,
                TaskRecap::State state = TaskRecap::State::done, bool failed = false, std::int64_t changed = 1) {
  TaskRecap r;
  r.taskId = id;
  r.changed = changed;
  r.folder = folder;
  r.state = state;
  r.failed = failed;
  r.git = std::move(git);
  return r;
}

// The rows show which rule wins. A failed or still working task gets no offer, even with a pull
// request on record. After that an existing pull request is shown, a commit on GitHub leads to a
// pull request, and a task with changes but no commit leads to a commit.
TEST(CommitOfferTest, LocalTasks) {
  using VornShared::TaskGit;
  // Three stages of git state for the cases. Two further ones are written inline and must not be
  // confused: an empty TaskGit has no commit yet and can offer one, while a null has no git state
  // at all and offers nothing.
  TaskGit pulled{TaskGit::Commit{"abc", "abc", "main", true}, TaskGit::Pull{"https://example.invalid/pr/1", 1}};
  TaskGit onGithub{TaskGit::Commit{"abc", "abc", "main", true}, std::nullopt};
  TaskGit notGithub{TaskGit::Commit{"abc", "abc", "main", false}, std::nullopt};
  struct Case {
    TaskRecap recap;
    CommitOffer offer;
  } cases[] = {
      {recap("t1", "/src/site", pulled, TaskRecap::State::done, true), {}},
      {recap("t1", "/src/site", pulled, TaskRecap::State::working), {}},
      {recap("t1", "/src/site", pulled), {CommitOffer::viewPull{"https://example.invalid/pr/1"}}},
      {recap("t1", "/src/site", TaskGit{}), {CommitOffer::commit{}}},
      {recap("t1", "/src/site", TaskGit{}, TaskRecap::State::done, false, 0), {}},  // it changed nothing
      {recap("t1", "/src/site", onGithub), {CommitOffer::pullRequest{}}},
      {recap("t1", "/src/site", notGithub), {}},
      {recap("t1", "/src/site", std::nullopt), {}},
      {recap("t1", "/workspace/", TaskGit{}), {CommitOffer::commit{}}},
  };
  // No cloud status is passed, so the offers rest on the recap alone. The last row's folder,
  // "/workspace/", names no project below it, so that task is handled like a local one and is
  // still offered a commit.
  for (const auto& c : cases) EXPECT_EQ(CommitOffer::of(c.recap, std::nullopt, "/home/me"), c.offer) << c.recap.folder;
}

// For a cloud task the offer is to pull a branch into a folder on this Mac. It needs the project's
// name from the task's folder, that project's last transfer for the branch, and its origin for the
// folder; if one of these is missing or unsuitable, the offer is empty.
TEST(CommitOfferTest, CloudTasks) {
  // Two finished transfers of the same project are listed, with the older branch first, so taking
  // the first match would give "vorn/cloud-old". The project "other" comes before "site" and has
  // no origin, so the origin must be looked up by name.
  auto status = [](std::optional<std::string> branch, std::optional<VornKit::CloudProject::Origin> origin) {
    VornKit::CloudStatus s;
    s.transfers = {{VornKit::CloudTransfer::Direction::toMac, "site", VornKit::CloudTransfer::Phase::done,
                    VornKit::CloudTransfer::Result{"vorn/cloud-old"}},
                   {VornKit::CloudTransfer::Direction::toMac, "site", VornKit::CloudTransfer::Phase::done,
                    VornKit::CloudTransfer::Result{branch}}};
    s.projects = {{"other", std::nullopt}, {"site", origin}};
    return s;
  };
  // The origin's leading "~" is replaced by the home folder passed to of: with "/home/me",
  // "~/src/site" becomes "/home/me/src/site".
  VornKit::CloudProject::Origin fromHere{"my mac", "~/src/site"};
  auto cloudTask = recap("cloud:1", "/workspace/site/", std::nullopt);
  EXPECT_EQ(CommitOffer::of(cloudTask, status("vorn/cloud-site-2", fromHere), "/home/me"),
            (CommitOffer{CommitOffer::pullBranch{"/home/me/src/site", "vorn/cloud-site-2"}}))
      << "the latest transfer's branch";
  // An id without the "cloud:" prefix still counts when the folder lies under /workspace. The
  // doubled slash and the deeper "x" don't matter: the first name below /workspace is "site".
  EXPECT_EQ(CommitOffer::of(recap("t5", "/workspace//site/x", std::nullopt), status("vorn/cloud-site-2", fromHere),
                            "/home/me"),
            (CommitOffer{CommitOffer::pullBranch{"/home/me/src/site", "vorn/cloud-site-2"}}));
  // Each row spoils one input of the offer that succeeds above. The climbing path matters because
  // "~/../other" starts with the home folder as text, yet resolves to /home/other, so a plain
  // prefix test would let it through.
  struct Case {
    const char* why;
    std::optional<VornKit::CloudStatus> cloud;
  } none[] = {
      {"no cloud status", std::nullopt},
      {"no origin on this Mac", status("vorn/cloud-site-2", std::nullopt)},
      {"no branch", status(std::nullopt, fromHere)},
      {"a branch the system didn't make", status("main", fromHere)},
      {"a folder outside the home folder", status("vorn/cloud-x", VornKit::CloudProject::Origin{"m", "/etc"})},
      {"a folder that climbs out", status("vorn/cloud-x", VornKit::CloudProject::Origin{"m", "~/../other"})},
      {"the home folder itself", status("vorn/cloud-x", VornKit::CloudProject::Origin{"m", "~"})},
  };
  for (const auto& c : none) EXPECT_EQ(CommitOffer::of(cloudTask, c.cloud, "/home/me"), CommitOffer{}) << c.why;
  // With a "cloud:" id the folder needn't be under /workspace, and the project here is the path's
  // last name. "/workspace/" has no name after it, so the result is null and not an empty string.
  EXPECT_EQ(VornKit::cloudProject(recap("cloud:7", "/data/jobs/site/", std::nullopt)), "site");
  EXPECT_EQ(VornKit::cloudProject(recap("t7", "/workspace/", std::nullopt)), std::nullopt);
}

// The bundle is a member so that English stays in force for the whole test body; the expected
// sentences depend on it.
class CommitWordsTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

// Only the state of gh and the base branch vary between the cases, since they choose the wording.
// A null base is put into words as "its default branch".
PullPreview pull(const std::string& gh, std::optional<std::string> base) {
  PullPreview p;
  p.branch = "vorn/fix";
  p.remote = "origin";
  p.repo = "me/site";
  p.gh = gh;
  p.base = std::move(base);
  return p;
}

TEST_F(CommitWordsTest, Sentences) {
  auto draft = CommitDraft::init(preview());
  EXPECT_EQ(CommitWords::branch(draft), "On main");
  // A chosen new branch and a detached HEAD give the same words. The second needs no flag, because
  // the missing branch alone is enough.
  draft.onNewBranch = true;
  EXPECT_EQ(CommitWords::branch(draft), "On a new branch:");
  auto detached = preview();
  detached.branch.reset();
  EXPECT_EQ(CommitWords::branch(CommitDraft::init(detached)), "On a new branch:");

  // The indexes follow the order in preview(): 2 is old.c with "yours_too", 3 is build.o with
  // "ignored" and 0 is b.c with "task", which needs no explanation and so gives null.
  EXPECT_EQ(CommitWords::state(preview().files[2]),
            "Also had your own changes from before this task. Tick it to commit those too.");
  EXPECT_EQ(CommitWords::state(preview().files[3]), "Git ignores this file, so it isn't committed.");
  EXPECT_EQ(CommitWords::state(preview().files[0]), std::nullopt);
  EXPECT_EQ(CommitWords::already(0), std::nullopt);
  EXPECT_EQ(CommitWords::already(1), "1 of this task's files has nothing left to commit.");
  EXPECT_EQ(CommitWords::already(4), "4 of this task's files have nothing left to commit.");
  // The sentence uses the short hash, not the full "abcdef", and drops the "to" part when there is
  // no branch.
  EXPECT_EQ(CommitWords::committed({"abcdef", "abc", "main", true}), "Committed abc to main.");
  EXPECT_EQ(CommitWords::committed({"abcdef", "abc", std::nullopt, true}), "Committed abc.");

  EXPECT_EQ(CommitWords::pushes(pull("ready", "main")),
            "Pushes vorn/fix to origin, then opens a pull request into main on me/site.");
  EXPECT_EQ(CommitWords::pushes(pull("missing", std::nullopt)),
            "Pushes vorn/fix to origin, then opens GitHub so you can open the pull request into its default branch "
            "there.");
  EXPECT_EQ(CommitWords::push(pull("ready", "main")), "Push and open");
  EXPECT_EQ(CommitWords::push(pull("signed_out", "main")), "Push and open GitHub");
  // The browser flag is decided first: although number 42 is known here, the sentence doesn't
  // mention it, because the pull request still has to be finished on GitHub.
  EXPECT_EQ(CommitWords::opened({"u", 42, true}), "Pushed. GitHub is open to finish the pull request.");
  EXPECT_EQ(CommitWords::opened({"u", std::nullopt, false}), "Pull request opened.");
  EXPECT_EQ(CommitWords::opened({"u", 42, false}), "Pull request #42 opened.");
  auto counted = pull("ready", "main");
  EXPECT_EQ(CommitWords::commits(counted), "0 commits");
  // The count is the listed commits plus those left out of the list: 20 + 5 = 25. Cutting the list
  // to 1 with none left out reaches the singular form, while 0 takes the plural.
  counted.commits = std::vector<PullPreview::Commit>(20, {"a", "s", "me"});
  counted.more = 5;
  EXPECT_EQ(CommitWords::commits(counted), "25 commits");
  counted.commits.resize(1);
  counted.more = 0;
  EXPECT_EQ(CommitWords::commits(counted), "1 commit");
}

TEST_F(CommitWordsTest, French) {
  // Built after the fixture's English bundle, so it decides the language for the rest of this
  // test. The keys are the English sentences with their placeholders, and "its default branch" has
  // its own entry because it is translated first and then put into the longer sentence.
  VornSharedTest::LanguageBundle french = VornSharedTest::LanguageBundle::french({
      {"On %@", "Sur %@"},
      {"Committed %@ to %@.", "%@ validé sur %@."},
      {"its default branch", "sa branche par défaut"},
      {"Pushes %@ to %@, then opens GitHub so you can open the pull request into %@ there.",
       "Pousse %@ vers %@, puis ouvre GitHub pour y ouvrir la demande de fusion vers %@."},
      {"%lld commits", "%lld commits"},
      {"Pull request #%lld opened.", "Demande de fusion n° %lld ouverte."},
  });
  EXPECT_EQ(CommitWords::branch(CommitDraft::init(preview())), "Sur main");
  EXPECT_EQ(CommitWords::committed({"abcdef", "abc", "main", true}), "abc validé sur main.");
  EXPECT_EQ(CommitWords::pushes(pull("missing", std::nullopt)),
            "Pousse vorn/fix vers origin, puis ouvre GitHub pour y ouvrir la demande de fusion vers sa branche par "
            "défaut.");
  EXPECT_EQ(CommitWords::opened({"u", 7, false}), "Demande de fusion n° 7 ouverte.");
  EXPECT_EQ(CommitWords::already(1), "1 of this task's files has nothing left to commit.") << "no entry: English";
}

class CommitCallsTest : public ::testing::Test, public ModelWorld {
 protected:
  // Scripts a good reply for each call, so a test replaces only the one it is about. task.list is
  // answered as well, because a successful commit or a pull request opened for a task reads it.
  CommitCallsTest() {
    service.answer("task.list", {{"tasks", Json::array()}});
    service.answer("task.commit", {{"commit", "abcdef"}, {"short", "abc"}, {"branch", "main"}, {"github", true}});
    service.answer("task.commit_preview", {{"state", "nothing"},
                                           {"project", "site"},
                                           {"github", false},
                                           {"on_new_branch", false},
                                           {"subject", ""},
                                           {"body", ""},
                                           {"files", Json::array()},
                                           {"already", 2}});
    // Shared by the task's preview and the folder's preview, which decode into the same type. It
    // has no base and still decodes, so base is optional.
    Json pr{
        {"state", "ready"}, {"project", "site"},        {"branch", "vorn/x"}, {"repo", "me/site"}, {"remote", "origin"},
        {"gh", "ready"},    {"commits", Json::array()}, {"more", 0},          {"files", 1},        {"title", "T"},
        {"body", "B"}};
    service.answer("task.pr_preview", pr);
    service.answer("git.pr_preview", pr);
    service.answer("task.pr", {{"url", "https://example.invalid/pr/3"}, {"number", 3}, {"browser", false}});
    service.answer("git.pr", {{"url", "https://example.invalid/compare"}, {"browser", true}});
  }
};

TEST_F(CommitCallsTest, ParamsAndARefreshAfterASuccessfulCommit) {
  auto previewed = outcome<CommitPreview>([&](auto done) { model->tasksModel().commitPreview("t1", done); });
  ASSERT_TRUE(previewed);
  EXPECT_EQ(previewed->already, 2);
  EXPECT_EQ(service.calls("task.commit_preview"), (std::vector<Json>{{{"task_id", "t1"}, {"lang", "en"}}}));
  // Counted after the preview, so that only connections made from here on can raise the number.
  int before = service.connections();

  auto draft = CommitDraft::init(preview());
  auto committed = outcome<VornShared::CommitDone>([&](auto done) { model->tasksModel().commit(draft, "t1", done); });
  ASSERT_TRUE(committed);
  EXPECT_EQ(service.calls("task.commit"), std::vector<Json>{Json(draft.params("t1"))});
  EXPECT_EQ(service.methods().back(), "task.list") << "the list is read before the commit is handed back";
  EXPECT_GT(service.connections(), before) << "on a client of its own";

  service.refuse("task.commit", "not_done", "The task isn't finished yet.");
  // The successful commit has already read the list, so the check compares with this count and not
  // with zero.
  auto lists = service.calls("task.list").size();
  auto refused = outcome<VornShared::CommitDone>([&](auto done) { model->tasksModel().commit(draft, "t1", done); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().errorDescription(), "The task isn't finished yet.");
  EXPECT_EQ(service.calls("task.list").size(), lists) << "no read after a failure";
}

TEST_F(CommitCallsTest, ATasksDraftIsKeptUntilItsCommitIsMade) {
  auto& tasks = model->tasksModel();
  // Drafts are kept by task id. The second one shows that a commit clears only its own entry, and
  // the changed subject shows that a refusal keeps the edits and not just a fresh draft.
  tasks.commitDrafts.insert_or_assign("t1", CommitDraft::init(preview()));
  tasks.commitDrafts.insert_or_assign("t2", CommitDraft::init(preview()));
  tasks.commitDrafts.at("t1").subject = "Reworded";

  service.refuse("task.commit", "not_done", "The task isn't finished yet.");
  ASSERT_FALSE(
      outcome<VornShared::CommitDone>([&](auto done) { tasks.commit(tasks.commitDrafts.at("t1"), "t1", done); }));
  ASSERT_TRUE(tasks.commitDrafts.contains("t1")) << "a refused commit keeps the draft to try again";
  EXPECT_EQ(tasks.commitDrafts.at("t1").subject, "Reworded");

  service.answer("task.commit", {{"commit", "abcdef"}, {"short", "abc"}, {"branch", "main"}, {"github", true}});
  // The argument is an entry of the very map from which a successful commit erases it. Code in
  // commit that needs the draft after the erase must hold its own copy.
  ASSERT_TRUE(
      outcome<VornShared::CommitDone>([&](auto done) { tasks.commit(tasks.commitDrafts.at("t1"), "t1", done); }));
  EXPECT_FALSE(tasks.commitDrafts.contains("t1")) << "made: the draft is gone";
  EXPECT_TRUE(tasks.commitDrafts.contains("t2")) << "another task's draft stays";
}

// pullPreview and openPull each have two forms: one takes a task id and uses the task calls, the
// other takes a folder and a branch and uses the git calls. Only the task's preview sends the
// language.
TEST_F(CommitCallsTest, PullRequests) {
  ASSERT_TRUE(outcome<PullPreview>([&](auto done) { model->tasksModel().pullPreview("t1", done); }));
  ASSERT_TRUE(outcome<PullPreview>([&](auto done) { model->tasksModel().pullPreview("/src/site", "vorn/x", done); }));
  EXPECT_EQ(service.calls("task.pr_preview"), (std::vector<Json>{{{"task_id", "t1"}, {"lang", "en"}}}));
  EXPECT_EQ(service.calls("git.pr_preview"), (std::vector<Json>{{{"folder", "/src/site"}, {"branch", "vorn/x"}}}));
  EXPECT_TRUE(service.calls("task.list").empty()) << "previews read nothing more";

  // The flag before the callback picks the way: false is sent as "gh", true as "browser". The body
  // " B " goes out with its spaces.
  auto opened =
      outcome<VornShared::PullDone>([&](auto done) { model->tasksModel().openPull("t1", "T", " B ", false, done); });
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->number, 3);
  EXPECT_EQ(service.calls("task.pr"),
            (std::vector<Json>{{{"task_id", "t1"}, {"title", "T"}, {"body", " B "}, {"way", "gh"}}}));
  EXPECT_EQ(service.calls("task.list").size(), 1u) << "the task's form reads the list again";

  auto browser = outcome<VornShared::PullDone>(
      [&](auto done) { model->tasksModel().openPull("/src/site", "vorn/x", "T", "B", true, done); });
  ASSERT_TRUE(browser);
  EXPECT_TRUE(browser->browser);
  EXPECT_EQ(service.calls("git.pr"),
            (std::vector<Json>{
                {{"folder", "/src/site"}, {"branch", "vorn/x"}, {"title", "T"}, {"body", "B"}, {"way", "browser"}}}));
  EXPECT_EQ(service.calls("task.list").size(), 1u) << "the folder's form reads nothing more";

  // The refused call uses the task's form, the one that reads the list after success, so the
  // unchanged count of 1 shows that the read depends on the outcome.
  service.refuse("task.pr", "push_rejected", "The push was rejected.");
  ASSERT_FALSE(
      outcome<VornShared::PullDone>([&](auto done) { model->tasksModel().openPull("t1", "T", "B", true, done); }));
  EXPECT_EQ(service.calls("task.list").size(), 1u);

  // A reply with only the state lacks required fields. That has to come back as badReply, not as a
  // preview filled with empty values.
  service.answer("task.pr_preview", {{"state", "ready"}});
  auto bad = outcome<PullPreview>([&](auto done) { model->tasksModel().pullPreview("t1", done); });
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::holds_alternative<VornShared::CoreError::badReply>(bad.error().value));
}

}  // namespace
}  // namespace VornKitTest
