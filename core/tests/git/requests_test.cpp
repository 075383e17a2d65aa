/*
 * Sends git.* and task.* requests through the service's dispatch and compares the answers, or the
 * refusals, with what git itself reports. The task lookup answers from two maps in the fixture, so
 * a test changes a task by editing them between requests. What is recorded about a task's commit
 * and pull request lives outside the service and lasts from one request to the next, though each
 * request gets a new Service. The last test compares a snapshot directly, without a request.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commit_call/commit_call.h"
#include "git/marks.h"
#include "git_fixture.h"
#include "service/git_requests.h"
#include "service/task_commit.h"
#include "service/service.h"
#include "snapshot/snapshot.h"

namespace {

using git_test::GitTest;
namespace fs = std::filesystem;
using Json = nlohmann::json;
namespace call = commit_call;

class RequestsTest : public GitTest {
 protected:
  void SetUp() override {
    GitTest::SetUp();
    // Both callbacks capture this and read the maps when called, so an entry changed after SetUp
    // is seen by the next request. An id without an entry gives nullopt, which the service reports
    // as no_task.
    call::use_task_lookup({[this](const std::string& id) -> std::optional<call::TaskRecord> {
                             auto found = tasks.find(id);
                             if (found == tasks.end()) return std::nullopt;
                             return found->second;
                           },
                           [this](const std::string& id) -> std::optional<std::vector<task::Change>> {
                             auto found = changes.find(id);
                             if (found == changes.end()) return std::nullopt;
                             return found->second;
                           }});
  }
  void TearDown() override {
    // The callbacks from SetUp point into this object, so the lookup has to be replaced before the
    // object goes; a later call would otherwise read destroyed maps.
    call::use_task_lookup(call::task_records());
    // What commit records is kept by task id outside the fixture. Another test reusing t1-1 in the
    // same process could otherwise start with this test's commit or pull request.
    for (const auto& [id, task] : tasks) commit::forget(id);
    GitTest::TearDown();
  }

  // Builds a new Service for each request, so nothing held inside one can carry over to the next.
  // The fixture's environment is handed in before dispatch, so that the request works with it.
  service::Outcome ask(const std::string& method, const Json& params) {
    service::Service service(locks::shared<inbox::Inbox>("inbox lock"), {}, locks::shared<vorn::Setup>("setup lock"),
                             locks::shared<panex::Size>("size lock"), std::make_shared<service::Secret>(),
                             locks::shared<talk::Talk>("talk lock"));
    service.use_env(env());
    return service.dispatch(method, params);
  }
  // A finished task in owner/app on vorn/work that edited login.ts.
  fs::path finished_task(const std::string& id = "t1-1") {
    auto root = github_repo();
    write(root / "login.ts", "old\n");
    sh(root, "git add login.ts && git commit -qm login && git push -q && git checkout -q -b vorn/work");
    // Noted while login.ts is still as committed; the edit has to come after it, as in a real
    // task.
    commit::note_start(id, root.string(), env());
    write(root / "login.ts", "new\n");
    tasks[id] = {id, root.string(), "fix the login page", "Fixed the redirect.", {}};
    changes[id] = {{"login.ts", "edited"}};
    return root;
  }

  // TearDown takes the ids to forget from tasks, so an id that gets something recorded needs an
  // entry here.
  std::map<std::string, call::TaskRecord> tasks;
  std::map<std::string, std::vector<task::Change>> changes;
};

TEST_F(RequestsTest, BadInputIsRefusedBeforeGitIsTouched) {
  auto root = finished_task();
  auto outside = dir / "outside";
  fs::create_directories(outside);
  // Refs of the project and of the bare repository, plus the state of the working tree. Taking the
  // same reading after the refusals shows that none of them made a branch, a commit or a push.
  // login.ts is already listed as modified, so committing it would show too.
  auto before = sh(root, "git for-each-ref; git status --porcelain") + sh(bare(), "git for-each-ref");
  const std::string folder = root.string();
  struct Case {
    const char* method;
    Json params;
    service::Failure want;
  };
  // Each case is wrong in one way, so that the failure can be told apart. The folder outside
  // exists and is refused for where it lies, while home()/none is refused for being missing. The
  // message for ~/app/README.md holds the full path, so ~ is expanded before the check. README.md
  // does exist in the project, but changes has only login.ts for t1-1, hence not_the_tasks. A name
  // such as --force must be stopped early, since git would read it as an option.
  const Case cases[] = {
      {"git.branch_state",
       {{"folder", folder}, {"branch", "-x"}},
       {"bad_branch", "\"-x\" can't be a branch's name. Pick another."}},
      {"git.branch_state",
       {{"folder", folder}, {"branch", "a b"}},
       {"bad_branch", "\"a b\" can't be a branch's name. Pick another."}},
      {"git.pr_preview",
       {{"folder", folder}, {"branch", "-x"}},
       {"bad_branch", "\"-x\" can't be a branch's name. Pick another."}},
      {"git.pr",
       {{"folder", folder}, {"branch", "--force"}, {"title", "T"}, {"way", "browser"}},
       {"bad_branch", "\"--force\" can't be a branch's name. Pick another."}},
      {"git.pr",
       {{"folder", folder}, {"branch", "vorn/work"}, {"title", "T"}, {"way", "mail"}},
       {"bad_params", "no way \"mail\""}},
      {"task.pr", {{"task_id", "t1-1"}, {"title", "T"}, {"way", "mail"}}, {"bad_params", "no way \"mail\""}},
      {"git.pr_preview",
       {{"folder", outside.string()}, {"branch", "vorn/work"}},
       {"bad_folder", "Vorn opens pull requests only for projects inside your home folder."}},
      {"git.pr",
       {{"folder", outside.string()}, {"branch", "vorn/work"}, {"title", "T"}, {"way", "gh"}},
       {"bad_folder", "Vorn opens pull requests only for projects inside your home folder."}},
      {"git.branch_state",
       {{"folder", (home() / "none").string()}, {"branch", "main"}},
       {"bad_folder", "There's no folder " + (home() / "none").string() + "."}},
      {"git.branch_state",
       {{"folder", "relative/app"}, {"branch", "main"}},
       {"bad_folder", "Pick a folder for the task."}},
      {"git.branch_state",
       {{"folder", "~/app/README.md"}, {"branch", "main"}},
       {"bad_folder", folder + "/README.md isn't a folder."}},
      {"task.commit",
       {{"task_id", "t1-1"}, {"paths", {"README.md"}}, {"subject", "S"}},
       {"not_the_tasks", "Vorn only commits the files this task changed, and README.md isn't one."}},
      {"task.commit_preview",
       {{"task_id", "t9-9"}},
       {"no_task", "Vorn has no task t9-9. It may have been cleared, or Vorn restarted."}},
      {"task.pr_preview",
       {{"task_id", "t9-9"}},
       {"no_task", "Vorn has no task t9-9. It may have been cleared, or Vorn restarted."}},
  };
  for (const auto& c : cases) {
    auto got = ask(c.method, c.params);
    ASSERT_FALSE(got) << c.method << " " << c.params;
    EXPECT_EQ(got.error(), c.want) << c.method << " " << c.params;
  }
  EXPECT_EQ(sh(root, "git for-each-ref; git status --porcelain") + sh(bare(), "git for-each-ref"), before);
}

TEST_F(RequestsTest, AnUnfinishedTaskIsNotCommittedFor) {
  finished_task();
  // An empty finished is what makes the task count as still running. The rest of the record stays
  // valid, so not_done can come from nothing else.
  tasks["t1-1"].finished.reset();
  for (const char* method : {"task.commit_preview", "task.pr_preview"}) {
    auto got = ask(method, {{"task_id", "t1-1"}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), (service::Failure{"not_done", "This task isn't finished yet. Commit once it's done."}));
  }
}

TEST_F(RequestsTest, PreviewCommitAndFacts) {
  auto root = finished_task();
  auto shown = ask("task.commit_preview", {{"task_id", "t1-1"}, {"lang", "fr"}});
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ((*shown)["state"], "ready");
  EXPECT_EQ((*shown)["branch"], "vorn/work");
  EXPECT_EQ((*shown)["default_branch"], "main");
  EXPECT_EQ((*shown)["subject"], "Fix the login page");
  // The language changes the word for the edit in the body, but not the task's own sentence, nor
  // how in files below, which stays "edited". There is no request line, because the subject
  // already holds the whole request.
  EXPECT_EQ((*shown)["body"], "Fixed the redirect.\n\n- login.ts (modifié)");
  EXPECT_EQ((*shown)["files"], Json::parse(R"([{"path":"login.ts","how":"edited","state":"ready","ticked":true}])"));

  auto made = ask("task.commit", {{"task_id", "t1-1"}, {"paths", {"login.ts"}}, {"subject", "Fix the login page"}});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ((*made)["branch"], "vorn/work");
  EXPECT_EQ((*made)["github"], true);
  // Compared with the full hash, so a shortened one would fail here.
  EXPECT_EQ((*made)["commit"], sh(root, "git rev-parse HEAD"));
  // The task's facts now say it waits for a push.
  auto facts = commit::facts("t1-1", root.string(), changes["t1-1"], clocks::real(), env());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->commit->branch, "vorn/work");
  // The commit exists only on the local vorn/work, which was never pushed.
  EXPECT_EQ(facts->waiting, commit::waiting::Waiting::push);

  auto state = ask("git.branch_state", {{"folder", "~/app"}, {"branch", "vorn/work"}});
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, Json::parse(R"({"exists":true,"pushed":false,"merged":false})"));
  auto loose = home() / "loose";
  fs::create_directories(loose);
  // loose lies inside the home folder and exists, so it passes the folder checks and is refused
  // only for having no repository.
  auto not_git = ask("git.branch_state", {{"folder", loose.string()}, {"branch", "main"}});
  ASSERT_FALSE(not_git);
  EXPECT_EQ(not_git.error(), (service::Failure{"not_git", "That folder isn't in a git project."}));
}

TEST_F(RequestsTest, TaskPullRequests) {
  auto root = finished_task();
  sh(root, "git commit -qam 'Fix the login page'");
  // The commit above was made with plain git, not through task.commit, so its branch is recorded
  // by hand for the preview to find.
  commit::note_committed("t1-1", {"c", "s", "vorn/work", true});
  sh(root, "git checkout -q main");  // the recorded branch is used, not the current one
  gh_installed();
  gh_answers("auth", "");
  // An empty list means that the branch has no pull request yet.
  gh_answers("pr-list", "[]");
  auto shown = ask("task.pr_preview", {{"task_id", "t1-1"}});
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ((*shown)["state"], "ready");
  EXPECT_EQ((*shown)["branch"], "vorn/work");
  EXPECT_EQ((*shown)["title"], "Fix the login page");
  // Unlike the commit's body, this one repeats the request even though the title holds all of it,
  // and it sets paths in backticks.
  EXPECT_EQ((*shown)["body"],
            "Fixed the redirect.\n\n**Request**: fix the login page\n\n**Files**\n- `login.ts` (edited)");
  EXPECT_EQ((*shown)["gh"], "ready");

  // The browser way records nothing with the task; gh's way records the pull request.
  auto form = ask("task.pr", {{"task_id", "t1-1"}, {"title", "Fix it"}, {"way", "browser"}});
  ASSERT_TRUE(form) << form.error().message;
  EXPECT_EQ((*form)["browser"], true);
  EXPECT_FALSE(commit::mark("t1-1").pull_request);
  gh_answers("pr-create", "https://forge.example/owner/app/pull/5\n");
  auto made = ask("task.pr", {{"task_id", "t1-1"}, {"title", "Fix it"}, {"body", "B"}, {"way", "gh"}});
  ASSERT_TRUE(made) << made.error().message;
  // gh's answer is only an address and a line feed, so the number 5 is read from the end of the
  // address.
  EXPECT_EQ(*made, Json::parse(R"({"url":"https://forge.example/owner/app/pull/5","number":5,"browser":false})"));
  EXPECT_EQ(commit::mark("t1-1").pull_request, (commit::Opened{"https://forge.example/owner/app/pull/5", 5}));

  // Without a recorded commit (a restart) the current branch is meant.
  commit::forget("t1-1");
  auto current = ask("task.pr_preview", {{"task_id", "t1-1"}});
  ASSERT_TRUE(current);
  // main is still checked out from above, and it is the default branch. That comes back as an
  // answer with a code, not as a failure.
  EXPECT_EQ((*current)["code"], "on_default");
  EXPECT_EQ((*current)["branch"], "");
}

TEST_F(RequestsTest, APullRequestListsTheFilesTheCommitTook) {
  auto root = finished_task();
  write(root / "api.ts", "new\n");
  write(root / "notes.md", "mine\n");
  changes["t1-1"] = {{"login.ts", "edited"}, {"api.ts", "added"}, {"notes.md", "added"}};
  // Three files changed but one path is given, so login.ts and notes.md stay uncommitted.
  auto made = ask("task.commit", {{"task_id", "t1-1"}, {"paths", {"api.ts"}}, {"subject", "Add the api"}});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(sh(root, "git show --name-only --format= HEAD"), "api.ts");
  gh_installed();
  gh_answers("auth", "");
  gh_answers("pr-list", "[]");
  auto shown = ask("task.pr_preview", {{"task_id", "t1-1"}});
  ASSERT_TRUE(shown) << shown.error().message;
  // changes still holds three files; only the one the commit took is listed.
  EXPECT_EQ((*shown)["body"],
            "Fixed the redirect.\n\n**Request**: fix the login page\n\n**Files**\n- `api.ts` (added)");
}

TEST_F(RequestsTest, BranchPullRequests) {
  auto root = github_repo();
  sh(root, "git checkout -q -b vorn/add-login_form");
  commits(root, 3);
  gh_installed();
  gh_answers("auth", "");
  gh_answers("pr-list", "[]");
  // An empty branch means the one checked out, here vorn/add-login_form.
  auto three = ask("git.pr_preview", {{"folder", root.string()}, {"branch", ""}});
  ASSERT_TRUE(three) << three.error().message;
  // With several commits the title comes from the branch's name: vorn/ is dropped, "-" and "_"
  // become spaces and the first letter is raised. The body lists the newest commit first.
  EXPECT_EQ((*three)["title"], "Add login form");
  EXPECT_EQ((*three)["body"], "- Add f 3\n- Add f 2\n- Add f 1");
  // Started from main, so the three commits above aren't part of it. Its single commit gives the
  // title, in place of the branch's name.
  sh(root, "git checkout -q -b one main");
  commits(root, 1, "g");
  auto one = ask("git.pr_preview", {{"folder", "~/app/"}, {"branch", "one"}});
  ASSERT_TRUE(one);
  EXPECT_EQ((*one)["title"], "Add g 1");
  EXPECT_EQ((*one)["body"], "- Add g 1");

  gh_answers("pr-create", "https://forge.example/owner/app/pull/8\n");
  auto made = ask("git.pr", {{"folder", root.string()}, {"branch", "one"}, {"title", "Add g"}, {"way", "gh"}});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ((*made)["number"], 8);
}

TEST_F(RequestsTest, ChangesFromTheTasksSnapshot) {
  auto root = repo();
  write(root / "old.txt", "old\n");
  write(root / "gone.txt", "gone\n");
  sh(root, "git add -A && git commit -qm base");
  auto taken = snapshot::before_task("t1-3", root.string(), env());
  ASSERT_TRUE(taken.undo) << taken.why_not.value_or("");
  write(root / "old.txt", "new\n");
  fs::remove(root / "gone.txt");
  write(root / "dir/new.txt", "new\n");
  // Moves HEAD past the snapshot. Compared with HEAD, dir/new.txt would look unchanged; only a
  // comparison with the snapshot reports it as added. The other two changes stay uncommitted.
  sh(root, "git add dir && git commit -qm 'moves .git'");
  auto got = call::snapshot_changes("t1-3", env());
  ASSERT_TRUE(got);
  std::map<std::string, std::string> seen;
  for (const auto& change : *got) seen[change.path] = change.how;
  EXPECT_EQ(seen, (std::map<std::string, std::string>{
                      {"dir/new.txt", "added"}, {"gone.txt", "deleted"}, {"old.txt", "edited"}}));
  // No snapshot gives nullopt, which stays distinct from an empty list of changes.
  EXPECT_EQ(call::snapshot_changes("t9-9", env()), std::nullopt);
}

}  // namespace
