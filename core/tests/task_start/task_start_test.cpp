// task.start and its follow-ups through the dispatcher with a scripted
// launcher: the refusals in order (and that they leave no task), giving the
// request to an idle agent, the ready agent or a new one, the idle ranking,
// and task.recap, task.list, task.retry, task.changes, task.dismiss and
// task.review.
#include <gtest/gtest.h>

#include <filesystem>

#include "git/marks.h"
#include "task_start/task_start.h"
#include "support/ops_service.h"
#include "task/task.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launch_test::eventually;
using Json = nlohmann::json;

// A service with a scripted launcher plus a project folder it may start tasks in. The tests send
// requests through call() and check the reply, the launcher's recorded calls and the task::
// records, which live outside the fixture.
struct TaskStart : ::testing::Test, launch_test::OpsService {
  fs::path project = home() / "src/app";
  // The service's environment; outlives the start threads a test leaves running.
  env::Fixed& given = forever::make<env::Fixed>(env::process());
  // README is on disk before any task starts, so it belongs to the state a task's changes are
  // measured against and doesn't turn up in them. VORN_TASK_ROOT is unset because the environment
  // begins as a copy of the process's own, and a value from the developer's shell would change
  // which folders are accepted.
  TaskStart() {
    fs::create_directories(project / ".git");
    fs::create_directories(project / "web");
    panex_test::write_file(project / "README", "hi\n");
    given.unset("VORN_TASK_ROOT");
    service.use_env(given);
  }
  // Task records are reached through free functions, so they'd outlast the test that made them.
  // Leftovers would break the tests that expect task::ids() to be empty.
  ~TaskStart() override {
    for (const auto& id : task::ids()) task::forget(id);
  }
  // Fills in only the keys that are absent. An empty folder or a misspelt kind that a test passes
  // on purpose reaches the dispatcher unchanged, and the whole reply comes back, errors included.
  Json start(Json params) {
    if (!params.contains("folder")) params["folder"] = project.string();
    if (!params.contains("prompt")) params["prompt"] = "add a dark mode";
    if (!params.contains("agent_kind")) params["agent_kind"] = "claude";
    return call("task.start", params);
  }
  // A reply without an error gives "(none)", so a refusal that didn't happen shows up as a plain
  // mismatch.
  std::string error(const Json& reply) {
    return reply.value(Json::json_pointer("/error/message"), std::string("(none)"));
  }
};

// The first case breaks two rules at once, an unknown kind and an empty folder, and gets the
// sentence about the kind: the kind is checked before the folder. Kinds must match exactly, so "
// claude" is refused with its space quoted back.
TEST_F(TaskStart, RefusalsInOrderLeaveNoTask) {
  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"agent_kind", "Claude"}, {"folder", ""}}, "Vorn can't start a \"Claude\" agent."},
      {{{"agent_kind", " claude"}}, "Vorn can't start a \" claude\" agent."},
      {{{"folder", "relative"}}, "Pick a folder for the task."},
      {{{"folder", "/tmp"}}, "Vorn won't start a task in /tmp itself. Pick a folder inside it."},
      {{{"model", "gpt 5"}}, "That model's name isn't one Vorn can pass on."},
      {{{"reuse", "gone"}}, "gone isn't free in app any more. Start a new agent instead."},
  };
  for (const auto& c : cases) {
    Json got = start(c.params);
    EXPECT_EQ(got["error"]["code"], "not_built") << c.params;
    EXPECT_EQ(error(got), c.message) << c.params;
  }
  // Checked once after all the cases: a refusal that had already recorded its task would be seen
  // here.
  EXPECT_TRUE(task::ids().empty());
}

TEST_F(TaskStart, TheRootAndTheTerminals) {
  fs::create_directories(home() / "other");
  given.set("VORN_TASK_ROOT", (home() / "src").string());
  // "other" is inside home but beside "src", so with the root narrowed to "src" it is refused. The
  // same folder is accepted below, once the variable is empty.
  EXPECT_EQ(error(start({{"folder", (home() / "other").string()}})),
            "Vorn starts tasks in folders inside your home folder. Pick one there.");
  given.set("VORN_TASK_ROOT", "");
  EXPECT_FALSE(start({{"folder", (home() / "other").string()}}).contains("error")) << "empty: HOME is the root";
  given.unset("VORN_TASK_ROOT");
  // The accepted start above left a task. It has to go before the last check, which expects none.
  for (auto& id : task::ids()) task::forget(id);

  // Without a message of its own, a setup still working gets the general "aren't ready yet"
  // sentence. A failed setup's message is passed on word for word.
  setup->with([](vorn::Setup& s) {
    s.state = vorn::SetupState::working;
    s.message = "";
  });
  EXPECT_EQ(error(start({})), "Vorn's terminals aren't ready yet. Try again in a moment.");
  setup->with([](vorn::Setup& s) {
    s.state = vorn::SetupState::failed;
    s.message = "panex isn't installed.";
  });
  EXPECT_EQ(error(start({})), "panex isn't installed.");
  EXPECT_TRUE(task::ids().empty());
}

// The model is sent as " opus " and arrives trimmed, both in the launcher's start call and in the
// wish for the next ready agent. The agent is named after the project folder's last part.
TEST_F(TaskStart, ANewAgentWhenNoneIsReady) {
  Json got = start({{"model", " opus "}});
  ASSERT_FALSE(got.contains("error")) << got;
  EXPECT_EQ(got["how"], "new");
  EXPECT_EQ(got["agent"], "app");
  EXPECT_EQ(got["snapshot"]["task_id"], got["task_id"]);
  // The reply comes before the new agent has its prompt, so the test waits for that call.
  ASSERT_TRUE(launcher->until_called("prompt app add a dark mode"));
  EXPECT_TRUE(launcher->called("start app claude %1 opus"));
  auto record = task::find(got["task_id"].get<std::string>());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->agent, "app");
  EXPECT_FALSE(record->started) << "a fresh agent's work begins when it is up";
  // Remembered: tasks.json, and the wish for the next ready agent.
  EXPECT_EQ(panex_test::read_file(task::Prefs::path()),
            R"({"last_folder":")" + project.string() + R"(","kinds":{"claude":1}})");
  EXPECT_EQ(service.ready().state().wish, (ready::Wish{project.string(), "claude", "opus"}));
}

TEST_F(TaskStart, TheReadyAgentTakesAMatchingTask) {
  service.ready().want(project.string(), "codex", std::nullopt);
  // The ready agent is prepared in the background. Starting before readiness reaches 0 could find
  // none to take, and the reply would say "new".
  ASSERT_TRUE(eventually([&] { return service.ready().readiness(project.string(), "codex", std::nullopt) == 0; }));
  Json got = start({{"agent_kind", "codex"}});
  ASSERT_FALSE(got.contains("error")) << got;
  EXPECT_EQ(got["how"], "ready");
  EXPECT_EQ(got["agent"], "app");
  // No wait is needed here, unlike with a new agent: the prompt has been given by the time the
  // reply is back, and the record already counts as started.
  EXPECT_TRUE(launcher->called("prompt app add a dark mode"));
  auto record = task::find(got["task_id"].get<std::string>());
  ASSERT_TRUE(record && record->started);
}

// Of four agents, two qualify: the busy one and the codex one drop out, while Done counts as free
// just as Idle does. Vorn's own agent comes before the user's, though it was added later and sits
// in a subfolder. Asking through a symlink shows that folders are compared by where they really
// are.
TEST_F(TaskStart, IdleAgentsRankedAndReused) {
  add_agent(panex::Origin::Yours, "mine-here", "%3", panex::AgentState::Idle, "claude", project.string());
  add_agent(panex::Origin::Vorn, "ours-below", "%4", panex::AgentState::Done, "claude", (project / "web").string());
  add_agent(panex::Origin::Vorn, "ours-busy", "%5", panex::AgentState::Working, "claude", project.string());
  add_agent(panex::Origin::Vorn, "ours-codex", "%6", panex::AgentState::Idle, "codex", project.string());
  fs::create_directory_symlink(project, home() / "app-link");
  auto idle = task_start::idle_agents_in(service, (home() / "app-link").string(), "claude");
  EXPECT_EQ(idle,
            (std::vector<task_start::Idle>{{"ours-below", panex::Origin::Vorn}, {"mine-here", panex::Origin::Yours}}));
  EXPECT_EQ(error(start({{"reuse", "ours-busy"}})), "ours-busy isn't free in app any more. Start a new agent instead.");
  // The name to reuse is trimmed too, so " ours-below " finds the agent.
  Json got = start({{"reuse", " ours-below "}});
  ASSERT_FALSE(got.contains("error")) << got;
  EXPECT_EQ(got["how"], "reused");
  EXPECT_EQ(got["agent"], "ours-below");
  EXPECT_TRUE(launcher->called("prompt ours-below add a dark mode"));
  EXPECT_EQ(task_start::project_roots(service, project.string()), std::vector<std::string>{});
}

// "app" is taken by an agent in an unrelated folder, "app-2" and "app-3" by launches that are
// still starting. Names must therefore be free among both, whatever the folder, and the first one
// left is "app-4".
TEST_F(TaskStart, TheNewAgentGetsAFreeName) {
  add_agent(panex::Origin::Yours, "app", "%3", panex::AgentState::Working, "claude", "/elsewhere");
  service.launches().with([](vorn::Launches& l) {
    for (std::string n : {"app-2", "app-3"}) l.push_back({.name = n, .state = vorn::LaunchState::starting});
  });
  Json got = start({});
  ASSERT_FALSE(got.contains("error")) << got;
  EXPECT_EQ(got["agent"], "app-4");
}

TEST_F(TaskStart, RecapListRetryAndChanges) {
  launcher->fail("wait", "gone");
  Json got = start({});
  const std::string id = got["task_id"];
  // The launch fails on its own thread, after task.start has replied. The first half of the
  // condition covers the time before a launch of that name is listed.
  ASSERT_TRUE(eventually([&] { return launch("app") && launch("app")->state == vorn::LaunchState::failed; }));
  Json recap = call("task.recap", {{"task_id", id}});
  // A failed task counts as "done"; the separate "failed" flag tells it from one that went well.
  EXPECT_EQ(recap["state"], "done");
  EXPECT_EQ(recap["failed"], true);
  EXPECT_EQ(recap["line"], "It didn't become ready (panex failed: gone). Closed its terminal.");
  EXPECT_EQ(call("task.list", Json::object())["tasks"][0]["task_id"], id);

  panex_test::write_file(project / "new.txt", "x");
  Json changes = call("task.changes", {{"task_id", id}});
  EXPECT_EQ(changes["folder"], project.string());
  EXPECT_EQ(changes["changes"], Json::parse(R"([{"path":"new.txt","how":"added"}])"));

  // The launcher has to work again first, or the retried task's agent would fail the same way.
  launcher->heal("wait");
  Json retried = call("task.retry", {{"task_id", id}});
  ASSERT_FALSE(retried.contains("error")) << retried;
  EXPECT_NE(retried["task_id"], id);
  EXPECT_FALSE(task::find(id)) << "the old task goes once the new one started";
  const std::string unknown = "Vorn has no task " + id + ". It may have been cleared, or Vorn restarted.";
  for (std::string method : {"task.recap", "task.retry", "task.changes"})
    EXPECT_EQ(error(call(method, {{"task_id", id}})), unknown) << method;
  EXPECT_EQ(error(call("task.diff", {{"task_id", id}, {"path", "new.txt"}})), unknown);
}

TEST_F(TaskStart, AFinishedTasksChangesAreThoseItFinishedWith) {
  Json got = start({});
  const std::string id = got["task_id"];
  panex_test::write_file(project / "new.txt", "x");
  // Sets by hand what a finished task keeps: the list of changes and their count. later.txt is
  // written afterwards and must stay out of the answer.
  task::update(id, [](task::Task& t) { t.finished = task::Finished{.changes = {{"new.txt", "added"}}, .changed = 1}; });
  panex_test::write_file(project / "later.txt", "by someone else, afterwards");
  EXPECT_EQ(call("task.changes", {{"task_id", id}})["changes"], Json::parse(R"([{"path":"new.txt","how":"added"}])"));

  // Changes not known at the finish are looked at again.
  task::update(id, [](task::Task& t) { t.finished = task::Finished{.changed = 4}; });
  // With a count but no list, the folder is read again. It now holds new.txt and later.txt, so the
  // answer has 2 entries, not the 4 that were counted.
  EXPECT_EQ(call("task.changes", {{"task_id", id}})["changes"].size(), 2u);
}

// A reused agent has its request at once, so the recap says "working". The refused retry must
// leave the task in place.
TEST_F(TaskStart, ATaskThatDidNotFailIsNotRetried) {
  add_agent(panex::Origin::Vorn, "ours", "%4", panex::AgentState::Idle, "claude", project.string());
  Json got = start({{"reuse", "ours"}});
  const std::string id = got["task_id"];
  ASSERT_EQ(call("task.recap", {{"task_id", id}})["state"], "working");
  EXPECT_EQ(error(call("task.retry", {{"task_id", id}})), "That task didn't fail, so there's nothing to retry.");
  EXPECT_TRUE(task::find(id));
}

TEST_F(TaskStart, DismissingForgetsTheTaskAndItsCommitMarks) {
  add_agent(panex::Origin::Vorn, "ours", "%4", panex::AgentState::Idle, "claude", project.string());
  const std::string id = start({{"reuse", "ours"}})["task_id"];
  const std::string kept = start({})["task_id"];
  // Both tasks get a commit mark, so the test can tell dropping one task's mark from dropping them
  // all.
  commit::note_committed(id, {"c0ffee", "c0ffee", "main", false});
  commit::note_committed(kept, {"beef", "beef", "main", false});
  EXPECT_EQ(call("task.dismiss", {{"task_id", id}}), Json::object());
  EXPECT_FALSE(task::find(id));
  EXPECT_EQ(commit::mark(id).committed, std::nullopt);
  EXPECT_EQ(error(call("task.recap", {{"task_id", id}})),
            "Vorn has no task " + id + ". It may have been cleared, or Vorn restarted.");
  EXPECT_TRUE(task::find(kept)) << "only the dismissed task goes";
  EXPECT_TRUE(commit::mark(kept).committed);
  EXPECT_EQ(call("task.dismiss", {{"task_id", id}}), Json::object()) << "an unknown id is no failure";
  // The fixture's cleanup goes through task::forget only, so this test drops the remaining mark
  // itself.
  commit::forget(kept);
}

// The first start passes because VORN_TASK_ROOT still covers the project. The retry of that same
// task is refused once HOME points elsewhere, so the task root alone isn't enough for a retry.
TEST_F(TaskStart, ARetryChecksTheFolderAgainstHome) {
  given.set("VORN_TASK_ROOT", (home() / "src").string());
  panex_test::TempHome elsewhere;
  given.set("HOME", elsewhere.dir().string());  // HOME now lies elsewhere; the task root stays
  launcher->fail("wait", "gone");
  Json got = start({});
  ASSERT_FALSE(got.contains("error")) << got;
  ASSERT_TRUE(eventually([&] { return launch("app") && launch("app")->state == vorn::LaunchState::failed; }));
  EXPECT_EQ(error(call("task.retry", {{"task_id", got["task_id"]}})),
            "Vorn starts tasks in folders inside your home folder. Pick one there.");
}

}  // namespace

namespace {

// A folder inside home comes back unchanged. One outside gets a sentence about pull requests,
// while "~" is expanded to HOME and refused in the words task.start uses for a folder that can't
// be used itself.
TEST_F(TaskStart, BranchFolders) {
  panex_test::TempHome other;  // a project outside the home folder
  fs::create_directories(other.dir() / "repo/.git");
  const std::string outside = (other.dir() / "repo").string();
  given.set("HOME", home().string());
  EXPECT_EQ(task_start::branch_folder(project.string(), given), project.string());
  EXPECT_EQ(task_start::branch_folder(outside, given),
            std::unexpected(
                service::Failure{"bad_folder", "Vorn opens pull requests only for projects inside your home folder."}));
  EXPECT_EQ(task_start::branch_folder("~", given),
            std::unexpected(service::Failure{
                "bad_folder", "Vorn won't start a task in " + home().string() + " itself. Pick a folder inside it."}));
}

}  // namespace

// A comment carries the version of the diff it was written against. If that no longer fits the
// file, the reply is an ordinary result with outcome "changed" and the paths concerned, not an
// error.
TEST_F(TaskStart, ReviewCommentsGoToTheTasksAgentUnlessTheirFileChanged) {
  add_agent(panex::Origin::Vorn, "ours", "%4", panex::AgentState::Idle, "claude", project.string());
  const std::string id = start({{"reuse", "ours"}})["task_id"];
  panex_test::write_file(project / "new.txt", "one\ntwo\n");
  const Json diff = call("task.diff", {{"task_id", id}, {"path", "new.txt"}});
  ASSERT_EQ(diff["state"], "lines") << diff;
  auto review = [&](std::string version) {
    return call(
        "task.review",
        {{"task_id", id},
         {"comments", Json::array({{{"path", "new.txt"}, {"version", version}, {"line", 2}, {"text", "say three"}}})}});
  };
  EXPECT_EQ(review("an older version"), Json::parse(R"({"outcome":"changed","paths":["new.txt"]})"));
  // A comment that fits the diff is typed into the agent: here there is no
  // pane server, so the typing's own failure comes back.
  const Json typed = review(diff["version"]);
  EXPECT_EQ(typed.value(Json::json_pointer("/error/code"), ""), "panex_failed") << typed;

  // The second case has an unknown task as well as no comments, and hears about the task: the task
  // is looked up before the comments are counted.
  struct Case {
    Json params;
    std::string sentence;
  } cases[] = {
      {{{"task_id", id}, {"comments", Json::array()}}, "There are no comments to send."},
      {{{"task_id", "t0-0"}, {"comments", Json::array()}},
       "Vorn has no task t0-0. It may have been cleared, or Vorn restarted."},
  };
  for (const auto& c : cases) {
    const Json got = call("task.review", c.params);
    EXPECT_EQ(got.value(Json::json_pointer("/error/code"), ""), "bad_review") << got;
    EXPECT_EQ(error(got), c.sentence);
  }
}
