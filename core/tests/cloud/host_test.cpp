/*
 * Checks the host's core against real files in temporary folders, with its local service played by
 * a script, a fake or the real `wendle serve`. Most tests get their core from core_at, which puts
 * the socket, data folder and home under one temporary folder, so a test sets the scene by writing
 * files there and reads back what the core saved. Shared state, such as the inbox and the sign-in,
 * sits behind locks that the tests take too. A service has to be listening on local.sock before a
 * request that should reach it.
 */
#include "cloud/host/host.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/json/read.h"
#include "support/host_local.h"
#include "support/temp_tree.h"
#include "support/wendle_run.h"
#include "host_scripted.h"

namespace {

using host_test::Scripted;
namespace fs = std::filesystem;
using cloud::host::HostCore;
using cloud::room::CallError;
using Json = nlohmann::json;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// Nothing has to exist at these paths yet: tests make a core first and bring up local.sock or the
// data folder later. The settings keep env and clock as pointers, so both have to outlive the core
// and are declared before it.
std::shared_ptr<HostCore> core_at(const fs::path& dir, const env::Env* env = nullptr,
                                  clocks::Clock* clock = &clocks::real(),
                                  std::chrono::milliseconds limit = cloud::host::local_limit) {
  cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                 panex::Owned::vorn(dir / "panex.toml")};
  settings.env = env;
  settings.clock = clock;
  settings.local_limit = limit;
  return HostCore::make(std::move(settings));
}

TEST(HostCore, StartsWithItsValuesAndSharesItself) {
  TempDir dir;
  auto core = core_at(dir.path());
  EXPECT_EQ(core->self(), core);
  EXPECT_FALSE(core->resumed);
  // The moved flag starts raised although the book is empty, so a test that wants to see it raised
  // has to lower it first.
  EXPECT_TRUE(core->moved_changed.load());
  EXPECT_FALSE(core->agents_changed.load());
  EXPECT_EQ(core->running_jobs.load(), 0u);
  EXPECT_EQ(core->inbox.with([](const Json& v) { return v; }), Json::parse(R"({"entries":[]})"));
  EXPECT_EQ(core->signed_.with([](const auto& s) { return s; })[1], cloud::sign_in::Status{});
  EXPECT_EQ(core->moved.with([](const cloud::moved::Book& b) { return b; }), cloud::moved::Book{});
}

TEST(HostCore, WithMovedSavesThenRaisesTheFlag) {
  TempDir dir;
  auto core = core_at(dir.path());
  core->moved_changed = false;
  core->with_moved([](cloud::moved::Book& book) { book.aways.push_back({.away_id = "a1", .state = "taking"}); });
  EXPECT_TRUE(core->moved_changed.load());
  EXPECT_EQ(cloud::moved::Book::load(dir / "data/moved.json").aways.size(), 1u);

  // A save that fails keeps the change and says so.
  fs::remove_all(dir / "data");
  // With a plain file at data, moved.json can't be created under it, so the next save has to fail.
  write(dir / "data", "a file where the folder goes");
  core->moved_changed = false;
  testing::internal::CaptureStderr();
  core->with_moved([](cloud::moved::Book& book) { book.aways[0].state = "failed"; });
  EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("host: moved.json: "));
  EXPECT_TRUE(core->moved_changed.load());
  EXPECT_EQ(core->moved.with([](const cloud::moved::Book& b) { return b.aways[0].state; }), "failed");
}

TEST(HostCoreLocal, OneLinePerRequestAndWhatComesBack) {
  TempDir dir;
  struct Case {
    std::optional<std::string> reply;
    std::expected<Json, CallError> want;
  };
  // A result comes back as it is, and a reply with neither result nor error reads as null. The
  // third reply has the id "x" where the request says "h" and is still taken. An error whose code
  // isn't text, such as 7, becomes "refused" with no message, while "stale" keeps both its code
  // and its words.
  const std::vector<Case> cases = {
      {R"({"id":"h","result":{"a":[1,2]}})"
       "\n",
       Json::parse(R"({"a":[1,2]})")},
      {R"({"id":"h"})"
       "\n",
       Json(nullptr)},
      {R"({"id":"x","result":7})", Json(7)},  // the stream's end closes the line too
      {R"({"id":"h","error":{"code":7}})"
       "\n",
       std::unexpected(CallError{"refused", ""})},
      {R"({"id":"h","error":{"code":"stale","message":"That question is gone."}})"
       "\n",
       std::unexpected(CallError{"stale", "That question is gone."})},
  };
  std::vector<std::optional<std::string>> replies;
  for (const auto& c : cases) replies.push_back(c.reply);
  // The core is made before any service listens. It connects anew for each request, so the same
  // core fails first and succeeds once the script is up.
  auto core = core_at(dir.path());
  // Nothing there: "busy" with the system's words.
  EXPECT_EQ(core->local("m.x", Json::object()),
            std::unexpected(CallError{"busy", "Vorn on Di duver isn't answering (No such file or directory)."}));
  {
    Scripted service(dir / "local.sock", replies);
    for (const auto& c : cases) {
      EXPECT_EQ(core->local("m.x", Json{{"b", "/"}, {"a", 1}}), c.want) << *c.reply;
    }
    // Scripted notes a line before it writes the reply, so once the last call has returned its
    // line is already there.
    auto lines = service.lines();
    ASSERT_EQ(lines.size(), cases.size());
    // nlohmann::json keeps object keys sorted, so params given as b then a go out as a then b. The
    // slash isn't escaped.
    EXPECT_EQ(lines[0], R"({"id":"h","method":"m.x","params":{"a":1,"b":"/"},"secret":"s3cret"})");
  }
}

TEST(HostCoreLocal, ClosedOrSilentServiceIsBusy) {
  TempDir dir;
  // The third reply never comes, so only this limit ends that call; with the default the test
  // would wait out local_limit.
  auto core = core_at(dir.path(), nullptr, &clocks::real(), std::chrono::milliseconds(200));
  Scripted service(dir / "local.sock", {"", "not json\n", std::nullopt});
  for (int i = 0; i < 3; ++i) {
    auto refused = core->local("inbox.list", Json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "busy");
    EXPECT_FALSE(refused.error().message.empty());
  }
}

// Requests asked before either reply is read each get their own reply,
// whichever is read first; one that couldn't be asked reads as "busy".
TEST(HostCoreLocal, RequestsAskedTogetherGetTheirOwnReplies) {
  TempDir dir;
  auto core = core_at(dir.path());
  // Nothing listens yet, so this request can't be sent, but ask still returns a value and the
  // error shows only when reply takes it.
  auto unasked = core->ask("inbox.list", Json::object());
  EXPECT_EQ(core->reply(std::move(unasked)),
            std::unexpected(CallError{"busy", "Vorn on Di duver isn't answering (No such file or directory)."}));
  // The fake echoes the method and params, so a reply handed to the wrong request would differ
  // from what is expected below.
  host_test::LocalFake local(dir / "local.sock", [](const std::string& method, const Json& params) {
    return host_test::Answer(Json{{"entries", {method}}, {"params", params}});
  });
  auto inbox = core->ask("inbox.list", Json::object());
  auto tasks = core->ask("task.list", Json{{"all", true}});
  EXPECT_EQ(core->reply(std::move(tasks)), (Json{{"entries", {"task.list"}}, {"params", {{"all", true}}}}));
  EXPECT_EQ(core->inbox_list(std::move(inbox)), (Json{{"entries", {"inbox.list"}}, {"params", Json::object()}}));
  EXPECT_EQ(local.requests().size(), 2u);
}

TEST(HostCoreLocal, InboxListHidesTheSignInPane) {
  TempDir dir;
  auto core = core_at(dir.path());
  const std::string entries = R"({"id":"h","result":{"entries":[{"pane_id":"%1"},{"pane_id":"%2"},{"x":1},)"
                              R"({"pane_id":"%3"}],"n":1}})"
                              "\n";
  Scripted service(dir / "local.sock", {entries, entries,
                                        R"({"id":"h","result":null})"
                                        "\n"});
  {
    // The guard lives only in this block: inbox_list has to look at the same sign-in, so the lock
    // must be free again before it runs.
    auto running = core->sign_in->lock();
    running->current = cloud::sign_in::SignIn{.state = "waiting_for_user", .kind = cloud::sign_in::Kind::codex};
    running->pane = "%2";
  }
  // Only %2, the pane of the running sign-in, is left out. The entry without a pane_id and the
  // field n stay.
  EXPECT_EQ(core->inbox_list(), Json::parse(R"({"entries":[{"pane_id":"%1"},{"x":1},{"pane_id":"%3"}],"n":1})"));
  // pane still says %2, but a finished sign-in hides nothing, so all four entries come back.
  core->sign_in->lock()->current->state = "done";
  EXPECT_EQ((*core->inbox_list())["entries"].size(), 4u);
  EXPECT_EQ(core->inbox_list(), Json::parse(R"({"entries":null})"));
}

TEST(HostCoreLocal, RealServiceAnswersAndRefuses) {
  TempDir dir;
  char tmpl[] = "/tmp/host-serve-XXXXXX";
  fs::path home = mkdtemp(tmpl);
  {
    wendle_test::Wendle served(home, {"serve"});
    served.write_stdin(wendle_test::kSecret + "\n");
    ASSERT_TRUE(served.ready()) << served.err();
    cloud::host::Settings settings{served.socket().string(), wendle_test::kSecret, dir / "data", dir / "home",
                                   panex::Owned::vorn(dir / "panex.toml")};
    auto core = HostCore::make(std::move(settings));
    // A default-made expected would hold a value and pass the assert after the loop, so this one
    // starts as an error.
    std::expected<Json, CallError> listed = std::unexpected(CallError{"", ""});
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
      listed = core->local("inbox.list", Json::object());
      if (listed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(listed) << listed.error().code << ": " << listed.error().message;
    EXPECT_TRUE((*listed)["entries"].is_array());
    auto unknown = core->call("no.such_method", Json::object());
    ASSERT_FALSE(unknown);
    EXPECT_FALSE(unknown.error().code.empty());
    // "busy" is what the core reports when it gets no usable reply, so another code shows that the
    // service itself refused the method.
    EXPECT_NE(unknown.error().code, "busy");

    auto wrong = HostCore::make({served.socket().string(), "not the secret", dir / "data", dir / "home",
                                 panex::Owned::vorn(dir / "panex.toml")});
    auto refused = wrong->local("inbox.list", Json::object());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().code, "busy");
  }
  fs::remove_all(home);
}

TEST(HostCore, SignInShownForItsWindow) {
  TempDir dir;
  clocks::Manual clock;
  auto core = core_at(dir.path(), nullptr, &clock);
  EXPECT_EQ(core->sign_in_now(), std::nullopt);
  EXPECT_FALSE(core->signing_in());
  const int64_t now = core->now();
  struct Case {
    std::string state;
    int64_t ended_ago;
    bool shown;
  };
  // A failed sign-in shows for less than 600 seconds after its end and a done one for less than
  // 30: at 599 and 29 it is still there, at 600 and 30 it is gone.
  for (const auto& c : {Case{"failed", 599, true}, Case{"failed", 600, false}, Case{"done", 29, true},
                        Case{"done", 30, false}, Case{"cancelled", 29, true}}) {
    core->sign_in->lock()->current = cloud::sign_in::SignIn{.ended_at = now - c.ended_ago, .state = c.state};
    EXPECT_EQ(core->sign_in_now().has_value(), c.shown) << c.state << " " << c.ended_ago;
    EXPECT_FALSE(core->signing_in());
  }
  core->sign_in->lock()->current = cloud::sign_in::SignIn{.state = "checking"};
  EXPECT_TRUE(core->sign_in_now());
  EXPECT_TRUE(core->signing_in());
}

TEST(HostCore, ProjectsOfTheWorkspace) {
  TempDir dir;
  const fs::path ws = dir / "workspace";
  // A and a are two folders, which needs a file system that tells case apart. The hidden folder,
  // the plain file and the linked folder don't become projects.
  for (const char* name : {"b", "a", "A", ".hidden"}) fs::create_directories(ws / name);
  write(ws / "plain-file", "x");
  fs::create_directories(dir / "elsewhere");
  write(dir / "elsewhere/big", std::string(10000, 'x'));
  fs::create_directory_symlink(dir / "elsewhere", ws / "linked");
  write(ws / "a/one", "12345");
  write(ws / "a/sub/two", "123");
  fs::create_directory_symlink(dir / "elsewhere", ws / "a/link");
  write(ws / "b/.git", "gitdir: /somewhere");
  write(dir / "data/projects/a.json", R"({"origin":{"mac_name":"Studio","path":"~/a"},"base":{"commit":"c1"}})");
  write(dir / "data/back/b.json", R"({"state":"on_the_mac"})");
  write(dir / "data/projects/b.json", "not json");
  env::Fixed given{{"VORN_WORKSPACE", ws.string()}};
  auto core = core_at(dir.path(), &given);
  // In a: one working, one asking, one idle and one done; then a sibling's
  // working agent and one without a folder.
  const auto in = [&](const fs::path& folder, const std::string& rest) {
    return R"({"cwd":")" + folder.string() + "\"" + rest + "}";
  };
  *core->inbox.lock() = Json::parse(R"({"entries":[)" + in(ws / "a", R"(,"reported":"working")") + "," +
                                    in(ws / "a/sub", R"(,"reported":"blocked","needs_you":true)") + "," +
                                    in(ws / "a", R"(,"reported":"idle")") + "," +
                                    in(ws / "a/sub", R"(,"reported":"done","needs_you":false)") + "," +
                                    in(ws / "ab", R"(,"reported":"working")") + R"(,{"cwd":7}]})");

  auto projects = core->projects();
  ASSERT_EQ(projects.size(), 3u);
  EXPECT_EQ(projects[0]["name"], "A");
  EXPECT_EQ(projects[1]["name"], "a");
  EXPECT_EQ(projects[2]["name"], "b");
  const Json& a = projects[1];
  EXPECT_EQ(a["kind"], "folder");
  // The working agent counts and so does the blocked one that needs the user; idle and done don't.
  // ws/ab shares the letters of ws/a but isn't inside it, and a cwd of 7 is no path.
  EXPECT_EQ(a["agents"], 2);
  // The link adds only the length of its own target path, not the 10000 bytes of the file behind
  // it.
  EXPECT_EQ(a["size_bytes"], 5 + 3 + fs::read_symlink(ws / "a/link").string().size());
  EXPECT_EQ(a["origin"], Json::parse(R"({"mac_name":"Studio","path":"~/a"})"));
  EXPECT_EQ(a["base"], Json::parse(R"({"commit":"c1"})"));
  EXPECT_TRUE(a["back"].is_null());
  EXPECT_TRUE(a["updated_at"].is_number_integer());
  EXPECT_EQ(projects[2]["kind"], "git");
  EXPECT_EQ(projects[2]["back"], Json::parse(R"({"state":"on_the_mac"})"));
  EXPECT_TRUE(projects[2]["origin"].is_null());

  env::Fixed nowhere{{"VORN_WORKSPACE", (dir / "missing").string()}};
  EXPECT_TRUE(core_at(dir.path(), &nowhere)->projects().empty());
}

TEST(HostCore, AgentsRefreshAndRemember) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  for (const char* name : {"claude", "codex"}) {
    fs::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent", dir / "bin" / name);
  }
  write(dir / "home/.fixture-sign-in/claude", "subscription\n");
  env::Fixed given{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}};
  auto core = core_at(dir.path(), &given);

  auto before = core->agents();
  EXPECT_EQ(before["claude"]["state"], "signed_out");
  EXPECT_EQ(before["claude"]["installed"], true);

  core->refresh_agents();
  auto after = core->agents();
  EXPECT_EQ(after["claude"], Json::parse(R"({"installed":true,"lapsed":false,"method":"subscription",)"
                                         R"("signed_in":true,"state":"ready"})"));
  EXPECT_EQ(after["codex"]["state"], "signed_out");
  EXPECT_EQ(read(dir / "data/sign-ins.json"),
            R"({"claude":{"signed_in_before":true},"codex":{"signed_in_before":false},"v":1})");

  // Remembered already: not written again.
  const std::string kept = "{\"claude\": {\"signed_in_before\": true}}";
  // This text has other spacing than the core's and neither codex nor v, so a second write would
  // change it and the comparison would fail.
  write(dir / "data/sign-ins.json", kept);
  core->refresh_agents();
  EXPECT_EQ(read(dir / "data/sign-ins.json"), kept);

  // Signed out elsewhere: the agent has lapsed.
  fs::remove(dir / "home/.fixture-sign-in/claude");
  core->refresh_agents();
  // Lapsed takes both halves: the file remembers an earlier sign-in, and the agent is no longer
  // signed in.
  EXPECT_EQ(core->agents()["claude"]["lapsed"], true);
}

TEST(HostFunctions, WhichVersionAndNames) {
  TempDir dir;
  write(dir / "bin/tool", "");
  write(dir / "here/only-here", "");
  // The current folder belongs to the whole process, so it is put back before the temporary folder
  // goes and other tests run.
  const fs::path was = fs::current_path();
  fs::current_path(dir / "here");
  // The first entry doesn't exist and is passed over. The empty one between the two colons means
  // the current folder, so only-here is found as a relative path.
  env::Fixed given{{"PATH", (dir / "none").string() + "::" + (dir / "bin").string()}};
  EXPECT_EQ(cloud::host::which("only-here", given), fs::path("only-here"));
  EXPECT_EQ(cloud::host::which("tool", given), dir / "bin/tool");
  EXPECT_EQ(cloud::host::which("tool", env::Fixed{}), std::nullopt);
  fs::current_path(was);

  EXPECT_EQ(cloud::host::version(env::Fixed{}), "0.0.0");
  EXPECT_EQ(cloud::host::version(env::Fixed{{"VORN_IMAGE_VERSION", "1.4.2"}}), "1.4.2");
  EXPECT_EQ(cloud::host::version(env::Fixed{{"VORN_IMAGE_VERSION", "\xff"}}), "0.0.0");

  for (const char* bad : {"", "../x", "a/b", ".git", ".", "x\0y"}) {
    // strlen would stop at the zero byte and test a plain x, so that case gets its length of 3 by
    // hand.
    EXPECT_FALSE(cloud::host::plain_name(std::string_view(bad, bad[0] == 'x' ? 3 : std::strlen(bad)))) << bad;
  }
  EXPECT_TRUE(cloud::host::plain_name("api-server"));

  EXPECT_TRUE(cloud::host::inside("/w/a", "/w/a"));
  EXPECT_TRUE(cloud::host::inside("/w/a/b/c", "/w/a"));
  // The comparison goes by whole path parts: /w/ab begins with the text /w/a but is another
  // folder.
  EXPECT_FALSE(cloud::host::inside("/w/ab", "/w/a"));
  EXPECT_FALSE(cloud::host::inside("/w", "/w/a"));

  EXPECT_EQ(cloud::host::session_of(panex::Owned::vorn(dir / "panex.toml"), "claude", "%9", dir.path().string()),
            std::nullopt);
}

}  // namespace
