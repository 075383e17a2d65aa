// The host core's method table: what it answers itself, what it refuses,
// and what it passes to the local service.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json/read.h"
#include "cloud/host/host.h"
#include "cloud/moved/moved.h"
#include "full_disk.h"
#include "support/host_local.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::host::HostCore;
using cloud::room::CallError;
using host_test::LocalFake;
using Json = nlohmann::json;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// Builds a host core whose workspace, data, home and socket path lie in one temporary directory,
// and lets tests drive it by method name through call(). Where a call should reach the local
// service, the test starts a fake one on the socket path. Some tests set the inbox or the moved
// book directly under its lock, then check the answer, the book in memory and the files on disk. A
// moved.start call can leave a job running after it has answered, so its result is read after a
// wait. Members are declared in the order they depend on each other.
struct Host {
  TempDir dir;
  env::Fixed env;
  std::shared_ptr<HostCore> core;

  // The workspace comes from this environment, and its PATH names a place where no tools are
  // expected, so results don't hang on what the test machine has installed.
  Host() : env({{"VORN_WORKSPACE", (dir / "workspace").string()}, {"PATH", "/nowhere"}}) {
    fs::create_directories(dir / "workspace");
    cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                   panex::Owned::vorn(dir / "panex.toml")};
    // The core gets a pointer to this member, so the Host must stay where it is while the core is
    // in use. Being declared after env, core is released before it.
    settings.env = &env;
    core = HostCore::make(std::move(settings));
  }
  fs::path ws() const { return dir / "workspace"; }
  // Returns a copy taken under the lock, so checks can run on it while a job changes the real
  // book.
  cloud::moved::Book book() const {
    return core->moved.with([](const cloud::moved::Book& b) { return b; });
  }
};

// Makes a book with one started away and one waiting agent. The away's id is 32 letters "a", a
// well-formed id. An empty question leaves the agent with none to answer.
cloud::moved::Book book_with_agent(const std::string& mark, const std::string& target, const std::string& question) {
  cloud::moved::Book book;
  cloud::moved::Agent agent{.mark_id = mark, .target = target, .name = "api", .project = "api", .state = "waiting"};
  if (!question.empty()) agent.question = cloud::moved::Kept{question, Json{{"prompt", "Run it?"}}, 5};
  book.aways.push_back(cloud::moved::Away{.away_id = std::string(32, 'a'), .state = "started", .agents = {agent}});
  return book;
}

// The fake knows one method and refuses others by name, so both a value and an error can be
// followed back through the core.
TEST(HostCalls, OtherMethodsGoToTheLocalServiceUnchanged) {
  Host host;
  LocalFake local(host.dir / "local.sock", [](const std::string& method, const Json&) -> host_test::Answer {
    if (method == "task.list") return Json::array({1});
    return std::unexpected(std::pair{"unknown_method", "no method " + method});
  });
  EXPECT_EQ(host.core->call("task.list", Json::object()), Json::array({1}));
  // Names match whole: another case or a space goes on too, and its
  // refusal comes back as the service said it.
  for (const std::string method : {"Host.info", "host.info ", "no.such"}) {
    EXPECT_EQ(host.core->call(method, Json{{"a", 1}}),
              std::unexpected(CallError{"unknown_method", "no method " + method}));
  }
  auto requests = local.requests();
  // One task.list and three odd names make four requests. Index 1 is "Host.info", the first sent
  // with parameters, which must arrive as they were given.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].second, Json({{"a", 1}}));
}

// No local service runs here, so the answer has to come from the core itself. Parts that can't be
// found out are null and don't fail the call.
TEST(HostCalls, HostInfoNeverFails) {
  Host host;
  auto info = host.core->call("host.info", Json::object());
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["version"], "0.0.0");
  EXPECT_TRUE((*info)["panex"].is_null() || (*info)["panex"].is_string());
  EXPECT_TRUE((*info)["agents"].contains("claude"));
  EXPECT_TRUE((*info)["disk"]["free_bytes"].is_number_unsigned());
  EXPECT_TRUE((*info)["disk"]["used_bytes"].is_number_unsigned());

  // A second core with a workspace that doesn't exist: its disk can't be measured, so "disk" is
  // null while the call still succeeds.
  env::Fixed gone{{"VORN_WORKSPACE", (host.dir / "not-there").string()}};
  cloud::host::Settings settings{"", "", host.dir / "data", host.dir / "home", panex::Owned::vorn(host.dir / "p")};
  settings.env = &gone;
  EXPECT_TRUE((*HostCore::make(std::move(settings))->call("host.info", Json::object()))["disk"].is_null());
}

// Covers empty, hidden and path-like names, a plain file, a link to a directory, a missing name
// and values that aren't strings. They get the same refusal, and the checks at the end show that
// nothing inside or outside the workspace was removed.
TEST(HostCalls, ProjectsDeleteRefusesWhatIsNoProjectAndTouchesNothing) {
  Host host;
  fs::create_directories(host.dir / "outside/keep");
  write(host.dir / "outside/keep/file", "x");
  fs::create_directories(host.ws() / "x");
  write(host.ws() / "plain", "x");
  fs::create_directory_symlink(host.dir / "outside", host.ws() / "linked");
  for (const Json& name : {Json(""), Json("../x"), Json(".hidden"), Json("."), Json(".."), Json("a/b"), Json("plain"),
                           Json("linked"), Json("missing"), Json(7), Json(nullptr)}) {
    EXPECT_EQ(host.core->call("projects.delete", Json{{"name", name}}),
              std::unexpected(CallError{"no_such_project", "That project isn't on Di duver any more."}))
        << name;
  }
  EXPECT_TRUE(fs::exists(host.ws() / "x"));
  EXPECT_TRUE(fs::exists(host.dir / "outside/keep/file"));
  EXPECT_TRUE(fs::is_symlink(host.ws() / "linked"));
}

// The project holds a link to a directory and a link to a file, both leading outside. Deleting
// must remove the links themselves and leave their targets, or files beyond the workspace would be
// lost.
TEST(HostCalls, ProjectsDeleteWaitsForWorkingAgentsAndFollowsNoLink) {
  Host host;
  fs::create_directories(host.ws() / "api/src/deep");
  write(host.ws() / "api/src/deep/main.c", "int main;");
  write(host.dir / "data/projects/api.json", "{}");
  write(host.dir / "data/back/api.json", "{}");
  fs::create_directories(host.dir / "outside");
  write(host.dir / "outside/precious", "keep me");
  fs::create_directory_symlink(host.dir / "outside", host.ws() / "api/src/link");
  fs::create_symlink(host.dir / "outside/precious", host.ws() / "api/file-link");
  fs::create_directories(host.ws() / "api-other");

  auto inbox = [&](const std::string& cwd, const std::string& reported) {
    *host.core->inbox.lock() = Json{{"entries", Json::array({{{"cwd", cwd}, {"reported", reported}}})}};
  };
  // The agent works in a subdirectory, api/src, and that is enough to hold the whole project.
  // Nothing may be deleted before this check.
  inbox((host.ws() / "api/src").string(), "working");
  EXPECT_EQ(host.core->call("projects.delete", Json{{"name", "api"}}),
            std::unexpected(CallError{"busy", "An agent is working in that project. Stop it first."}));
  EXPECT_TRUE(fs::exists(host.ws() / "api/src/deep/main.c"));

  // A sibling whose name begins with the project's doesn't hold it.
  inbox((host.ws() / "api-other").string(), "working");
  EXPECT_EQ(host.core->call("projects.delete", Json{{"name", "api"}}), Json({{"deleted", true}}));
  EXPECT_FALSE(fs::exists(host.ws() / "api"));
  // The project's record under data/projects goes with it, while the file of the same name under
  // data/back stays.
  EXPECT_FALSE(fs::exists(host.dir / "data/projects/api.json"));
  EXPECT_TRUE(fs::exists(host.dir / "data/back/api.json"));
  EXPECT_EQ(read(host.dir / "outside/precious"), "keep me");
  EXPECT_TRUE(fs::exists(host.ws() / "api-other"));
}

// An id is 32 hex digits. The list has lengths 31 and 33, a "g" as the 32nd character, and 30
// letters plus a two-byte character, which is 32 bytes long and so passes a check on length alone.
TEST(HostCalls, MovedStartTakesOnlyAnAwayId) {
  Host host;
  for (const Json& id : {Json("x/../y"), Json(std::string(31, 'a')), Json(std::string(33, 'a')), Json(7),
                         Json(std::string(31, 'a') + "g"), Json(std::string(30, 'a') + "\xc3\xa9"), Json(nullptr)}) {
    EXPECT_EQ(host.core->call("moved.start", Json{{"away_id", id}}),
              std::unexpected(CallError{"bad_request", "That move's id isn't one."}))
        << id;
  }
  // The refusal comes before anything is recorded, so there is neither an away in memory nor a
  // file.
  EXPECT_TRUE(host.book().aways.empty());
  EXPECT_FALSE(fs::exists(host.dir / "data/moved.json"));

  // Any case is taken, and kept in lower case; without a control service
  // the take-over fails at once.
  const std::string mixed = "0123456789ABCDEFabcdef0123456789";
  // Capturing starts before the call because the job may write its message at any time after it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(host.core->call("moved.start", Json{{"away_id", mixed}}), Json({{"accepted", true}}));
  // "accepted" comes back while the job may still run. The loop polls about once a millisecond, up
  // to 10000 times, until no job is counted and the away has left "taking"; reading earlier could
  // catch a half-done state.
  for (int i = 0; i < 10000 && (host.core->running_jobs.load() > 0 || host.book().aways[0].state == "taking"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string said = testing::internal::GetCapturedStderr();
  auto book = host.book();
  ASSERT_EQ(book.aways.size(), 1u);
  EXPECT_EQ(book.aways[0].away_id, "0123456789abcdefabcdef0123456789");
  EXPECT_EQ(book.aways[0].reason, "button");
  EXPECT_EQ(book.aways[0].state, "failed");
  EXPECT_NE(said.find("host: the move 0123456789abcdefabcdef0123456789 failed: No Vorn service to ask."),
            std::string::npos)
      << said;
  // The same away again starts nothing.
  EXPECT_EQ(host.core->call("moved.start", Json{{"away_id", mixed}}), Json({{"accepted", true}}));
  EXPECT_EQ(host.book().aways.size(), 1u);
  // The first job has ended by now, so a count of 0 shows that the repeated call added none.
  EXPECT_EQ(host.core->running_jobs.load(), 0u);
}

TEST(HostCalls, MovedEndInterruptsTheAgentOnce) {
  Host host;
  *host.core->moved.lock() = book_with_agent("m1", "api-2", "");
  LocalFake local(host.dir / "local.sock", host_test::plain_answers());
  // Cleared so that the check after the next call sees that call's effect and nothing older.
  host.core->moved_changed = false;
  // An unknown mark is an answer, "ended" false, and no error. It still raises moved_changed, and
  // exchange() reads the flag and clears it in one step.
  EXPECT_EQ(host.core->call("moved.end", Json{{"mark_id", "m9"}}), Json({{"ended", false}}));
  EXPECT_TRUE(host.core->moved_changed.exchange(false));
  EXPECT_TRUE(local.params_of("agent.interrupt").empty());
  EXPECT_EQ(host.core->call("moved.end", Json{{"mark_id", "m1"}}), Json({{"ended", true}}));
  // The caller names a mark, and the core looks up that agent's target, here m1 to api-2, for the
  // local service.
  EXPECT_EQ(local.params_of("agent.interrupt"), (std::vector<Json>{Json{{"target", "api-2"}}}));
  // Loaded from the file, not from memory, to show that the new state was saved.
  auto saved = cloud::moved::Book::load(host.dir / "data/moved.json");
  EXPECT_EQ(saved.aways[0].agents[0].state, "ended");
  // An agent that has already ended is treated like an unknown one.
  EXPECT_EQ(host.core->call("moved.end", Json{{"mark_id", "m1"}}), Json({{"ended", false}}));
}

TEST(HostCalls, MovedAnswerKeepsTheAnswerOfAKeptQuestion) {
  Host host;
  *host.core->moved.lock() = book_with_agent("m1", "api-2", "q1");
  EXPECT_EQ(host.core->call("moved.answer", Json{{"question_id", "q9"}, {"key", 1}}),
            std::unexpected(CallError{"stale", "That question isn't waiting any more. Nothing was sent."}));
  // The book was put straight into memory above, so the file can only come from this call: even a
  // stale answer leaves the book saved.
  EXPECT_TRUE(fs::exists(host.dir / "data/moved.json"));
  EXPECT_EQ(host.core->call("moved.answer", Json{{"question_id", "q1"},
                                                 {"key", 2.5},
                                                 {"ticked", Json::array({1, "x", 3})},
                                                 {"label", "Yes"},
                                                 {"prompt", "Run it?"}}),
            Json({{"kept", true}}));
  auto answer = host.book().aways[0].agents[0].answer;
  ASSERT_TRUE(answer);
  // The key 2.5 isn't a whole number and is kept as -1. In the same way [1, "x", 3] loses its
  // string and becomes {1, 3}; neither makes the call fail.
  EXPECT_EQ(answer->key, -1);
  EXPECT_EQ(answer->ticked, std::vector<int64_t>({1, 3}));
  EXPECT_EQ(answer->label, "Yes");
  // The answer is kept but not yet passed on, so it has no time of telling.
  EXPECT_FALSE(answer->told_at);
}

// On a full disk the calls that change the moved book refuse and say so,
// and the book in memory and in moved.json stays as it was: no agent is
// interrupted, no answer is kept, no away is taken.
TEST(HostCalls, AFullDiskRefusesMovedChangesAndKeepsTheBookAsStored) {
  Host host;
  LocalFake local(host.dir / "local.sock", host_test::plain_answers());
  // Goes through with_moved, which also writes moved.json, unlike setting the book under its lock.
  // The test needs the file to compare with later.
  host.core->with_moved([](cloud::moved::Book& book) { book = book_with_agent("m1", "api-2", "q1"); });
  const auto before = host.book();
  const std::string stored = read(host.dir / "data/moved.json");
  {
    // Writes fail while this object lives. The block ends it before the file is read again and the
    // last call is made.
    test_support::FullDisk full;
    const auto refused =
        std::unexpected(CallError{"failed", "The moved agents couldn't be saved: " + full.said() + "."});
    EXPECT_EQ(host.core->call("moved.end", Json{{"mark_id", "m1"}}), refused);
    EXPECT_EQ(host.core->call("moved.answer", Json{{"question_id", "q1"}, {"key", 1}, {"label", "Yes"}}), refused);
    // Unlike the two calls above, moved.start still answers "accepted" when its away can't be
    // saved. The job count and the unchanged book show that nothing was begun.
    EXPECT_EQ(host.core->call("moved.start", Json{{"away_id", std::string(32, 'c')}}), Json({{"accepted", true}}));
    EXPECT_EQ(host.core->running_jobs.load(), 0u);
    EXPECT_EQ(host.book(), before);
  }
  EXPECT_EQ(read(host.dir / "data/moved.json"), stored);
  EXPECT_TRUE(local.params_of("agent.interrupt").empty());

  // The same answer is taken once there is room, so the refusal left the question open.
  EXPECT_EQ(host.core->call("moved.answer", Json{{"question_id", "q1"}, {"key", 1}, {"label", "Yes"}}),
            Json({{"kept", true}}));
  EXPECT_EQ(cloud::moved::Book::load(host.dir / "data/moved.json"), host.book());
}

// Tries an unsupported kind, no kind at all, and another unsupported kind that brings a key.
// Signing in and signing out refuse them alike.
TEST(HostCalls, SignInRefusesOtherKindsWithoutRefreshing) {
  Host host;
  for (const Json& params : {Json{{"kind", "vibe"}}, Json::object(), Json{{"kind", "opencode"}, {"api_key", "k"}}}) {
    for (const char* method : {"agents.sign_in", "agents.sign_out"}) {
      EXPECT_EQ(host.core->call(method, params),
                std::unexpected(CallError{"bad_request", "Vorn Cloud runs Claude Code and Codex."}));
    }
  }
  // The flag stays down, so a refused call doesn't mark the agents as changed.
  EXPECT_FALSE(host.core->agents_changed.load());
}

}  // namespace
