#include "cloud/sign_in/sign_in.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "base/json/read.h"
#include "panex/verbs.h"
#include "support/standin_home.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::sign_in::Kind;
using cloud::sign_in::Machine;
using cloud::sign_in::Saw;
using cloud::sign_in::SignIn;
using cloud::sign_in::Status;
using Json = nlohmann::json;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

bool eventually(const std::function<bool()>& done, std::chrono::seconds within = std::chrono::seconds(60)) {
  for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(SignInText, ScreensAndInput) {
  EXPECT_EQ(cloud::sign_in::plain("a\r\x1b[31mb\x1b[0m\x1b]0;title\x07"
                                  "c\x1b]8;;x\x1b\\d\x1b(Be\x1b"),
            "abcdBe");

  EXPECT_EQ(cloud::sign_in::find_link("1. Open\n   https://auth.openai.com/codex/device).\n"),
            "https://auth.openai.com/codex/device");
  EXPECT_EQ(cloud::sign_in::find_link("at \"https://x.example/a'b"), "https://x.example/a");
  EXPECT_EQ(cloud::sign_in::find_link("no link"), std::nullopt);

  EXPECT_EQ(
      cloud::sign_in::find_claude_link("visit https://claude.ai/other then\nhttps://claude.ai/oauth/authorize?a=1)."),
      "https://claude.ai/oauth/authorize?a=1");
  EXPECT_EQ(cloud::sign_in::find_claude_link("(https://claude.ai/oauth/authorize"), std::nullopt);

  const std::pair<std::string, std::optional<std::string>> codes[] = {
      {"   ABCD-12345\n", "ABCD-12345"},
      {"code: \"WXYZ-9876-AB12\".", "WXYZ-9876-AB12"},
      {"ABC-12345 then QRST-7777", "QRST-7777"},
      {"abcd-12345", std::nullopt},
      {"ABCD", std::nullopt},
      {"2026-12-19", std::nullopt},
  };
  for (const auto& [screen, want] : codes) EXPECT_EQ(cloud::sign_in::find_device_code(screen), want) << screen;

  const std::string echoed = "$ claude auth login; echo \"vorn-sign-in-end:$?\"\n";
  EXPECT_EQ(cloud::sign_in::ended(echoed), std::nullopt);
  EXPECT_EQ(cloud::sign_in::ended(echoed + "Login successful.\nvorn-sign-in-end:0\n$ "), 0);
  EXPECT_EQ(cloud::sign_in::ended(echoed + "vorn-sign-in-end: 130 \n"), 130);
  EXPECT_EQ(cloud::sign_in::ended(echoed + "vorn-sign-in-end:+7\n"), 7);
  EXPECT_EQ(cloud::sign_in::ended(echoed + "vorn-sign-in-end:+-7\n"), std::nullopt);

  EXPECT_EQ(cloud::sign_in::clean_input("  abc#def \n"), "abc#def");
  for (std::string bad : {"", "   ", "abc def", "a\x7f", "a\u00a0b", "a\u0085b", "a\tb"}) {
    EXPECT_EQ(cloud::sign_in::clean_input(bad), std::nullopt) << bad;
  }
  EXPECT_TRUE(cloud::sign_in::clean_input(std::string(512, 'k')));
  EXPECT_FALSE(cloud::sign_in::clean_input(std::string(513, 'k')));

  EXPECT_EQ(cloud::sign_in::login_line(Kind::claude, "/opt/it's/claude"),
            "BROWSER=/usr/bin/true '/opt/it'\\''s/claude' 'auth' 'login' '--claudeai'; echo \"vorn-sign-in-end:$?\"");
  EXPECT_EQ(cloud::sign_in::login_line(Kind::codex, "/bin/codex"),
            "'/bin/codex' 'login' '--device-auth'; echo \"vorn-sign-in-end:$?\"");
}

TEST(SignInText, WhichTakesTheFirstFolderHoldingAFile) {
  TempDir dir;
  write(dir / "b/claude", "");
  fs::create_directories(dir / "a/claude");  // a folder is no program
  env::Fixed given{{"PATH", (dir / "a").string() + "::" + (dir / "b").string()}};
  EXPECT_EQ(cloud::sign_in::which("claude", given), dir / "b/claude");
  EXPECT_EQ(cloud::sign_in::which("codex", given), std::nullopt);
  EXPECT_EQ(cloud::sign_in::which("claude", env::Fixed{}), std::nullopt);
}

SignIn made(Kind kind) {
  SignIn s;
  s.job = std::string(32, 'a');
  s.state = "opening";
  s.expires_at = 1900;
  s.kind = kind;
  return s;
}

TEST(SignInScreen, CodexNeedsLinkAndDeviceCodeThenSucceeds) {
  SignIn s = made(Kind::codex);
  EXPECT_EQ(s.saw("Open https://auth.openai.com/codex/device\n", 1000), Saw::go_on);
  EXPECT_EQ(s.state, "opening");
  EXPECT_FALSE(s.url);
  EXPECT_EQ(s.saw("Open https://auth.openai.com/codex/device\n   ABCD-12345\n", 1000), Saw::go_on);
  EXPECT_EQ(s.state, "waiting_for_user");
  EXPECT_EQ(s.url, "https://auth.openai.com/codex/device");
  EXPECT_EQ(s.code, "ABCD-12345");
  EXPECT_EQ(s.saw("Successfully logged in\n", 1000), Saw::succeeded);
  EXPECT_EQ(s.json(), Json::parse(R"({"asks_code":false,"code":"ABCD-12345","error":null,"expires_at":1900,
    "job":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","kind":"codex","state":"waiting_for_user",
    "url":"https://auth.openai.com/codex/device"})"));
}

TEST(SignInScreen, ClaudeComplaintsRefusalEndAndExpiry) {
  const std::string link = "https://claude.ai/oauth/authorize?x=1\n";
  SignIn s = made(Kind::claude);
  EXPECT_EQ(s.saw(link + "That doesn't look like the full code.\n", 1000), Saw::go_on);
  EXPECT_EQ(s.state, "waiting_for_user");
  EXPECT_EQ(s.complaints, 1u);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->first, "wrong_code");

  s.typed();
  EXPECT_EQ(s.state, "checking");
  EXPECT_FALSE(s.error);
  const std::string twice = link + "That doesn't look like the full code.\nThat's a web address, not the code.\n";
  EXPECT_EQ(s.saw(twice, 1000), Saw::go_on);
  EXPECT_EQ(s.state, "waiting_for_user");
  EXPECT_EQ(s.complaints, 2u);
  s.typed();
  EXPECT_EQ(s.saw(twice, 1000), Saw::go_on);  // the same screen again: nothing new
  EXPECT_EQ(s.state, "checking");
  EXPECT_FALSE(s.error);

  SignIn refused = s;
  EXPECT_EQ(refused.saw(link + "Couldn't log in\n", 1001), Saw::stop);
  EXPECT_EQ(refused.state, "failed");
  EXPECT_EQ(refused.error->first, "code_refused");
  EXPECT_EQ(refused.ended_at, 1001);
  EXPECT_EQ(refused.saw(link, 1002), Saw::stop);

  SignIn interrupted = s;
  EXPECT_EQ(interrupted.saw(link + "vorn-sign-in-end:130\n", 1000), Saw::stop);
  EXPECT_EQ(interrupted.error->first, "sign_in_failed");
  SignIn marked = s;
  EXPECT_EQ(marked.saw(link + "vorn-sign-in-end:0\n", 1000), Saw::succeeded);

  SignIn late = s;
  EXPECT_EQ(late.saw(link, 1900), Saw::go_on);
  EXPECT_EQ(late.saw(link, 1901), Saw::stop);
  EXPECT_EQ(late.state, "failed");
  EXPECT_EQ(late.error->first, "expired");
}

TEST(SignInState, AgentJsonAndRemembered) {
  SignIn running = made(Kind::claude);
  SignIn failed = made(Kind::claude);
  failed.end("failed", std::pair<std::string, std::string>{"expired", "x"}, 5);
  const Status in{true, "subscription"};
  const Status out{};
  EXPECT_EQ(cloud::sign_in::agent_json(true, in, &running, false)["state"], "signing_in");
  EXPECT_EQ(cloud::sign_in::agent_json(true, in, &failed, false)["state"], "ready");
  EXPECT_EQ(cloud::sign_in::agent_json(true, out, &failed, false)["state"], "failed");
  EXPECT_EQ(cloud::sign_in::agent_json(false, out, nullptr, true),
            Json::parse(R"({"installed":false,"lapsed":true,"method":null,"signed_in":false,"state":"signed_out"})"));
  EXPECT_EQ(cloud::sign_in::agent_json(true, in, nullptr, true)["lapsed"], false);

  TempDir dir;
  auto none = cloud::sign_in::Remembered::load(dir.path());
  EXPECT_FALSE(none.claude || none.codex);
  ASSERT_TRUE(cloud::sign_in::Remembered::signed_in(none, dir.path(), Kind::codex, true));
  EXPECT_EQ(read(dir / "sign-ins.json"),
            R"({"claude":{"signed_in_before":false},"codex":{"signed_in_before":true},"v":1})");
  EXPECT_EQ(mode_of(dir / "sign-ins.json"), 0600u);
  EXPECT_TRUE(cloud::sign_in::Remembered::load(dir.path()).codex);
  write(dir / "sign-ins.json", "not json");
  EXPECT_FALSE(cloud::sign_in::Remembered::load(dir.path()).codex);
}

TEST(SignInState, ClaudeSettingsApproveAndWithdrawTheKeysMark) {
  TempDir dir;
  const std::string key = "sk-ant-api03-0123456789abcdefghijKLMNOPQRST";
  const std::string mark = "0123456789abcdefghijKLMNOPQRST";
  write(dir / ".claude.json", R"({"zeta": 1, "customApiKeyResponses": {"approved": [")" + mark.substr(10) +
                                  R"(", "old"], "rejected": [")" + mark.substr(10) + R"("]}, "alpha": true})");
  env::Fixed given;
  ASSERT_TRUE(cloud::sign_in::approve_claude_key(dir.path(), key, true, given));
  EXPECT_EQ(read(dir / ".claude.json"), R"({
  "zeta": 1,
  "customApiKeyResponses": {
    "approved": [
      "old",
      "abcdefghijKLMNOPQRST"
    ],
    "rejected": []
  },
  "alpha": true
}
)");
  ASSERT_TRUE(cloud::sign_in::approve_claude_key(dir.path(), key, false, given));
  EXPECT_EQ(Json::parse(read(dir / ".claude.json"))["customApiKeyResponses"]["approved"], Json::array({"old"}));

  write(dir / "config/.claude.json", "[1, 2");
  env::Fixed elsewhere{{"CLAUDE_CONFIG_DIR", (dir / "config").string()}};
  EXPECT_FALSE(cloud::sign_in::approve_claude_key(dir.path(), key, true, elsewhere));
  write(dir / "config/.claude.json", "[1]");
  ASSERT_TRUE(cloud::sign_in::approve_claude_key(dir.path(), key, true, elsewhere));
  EXPECT_EQ(Json::parse(read(dir / "config/.claude.json")),
            Json::parse(R"({"customApiKeyResponses":{"approved":["abcdefghijKLMNOPQRST"],"rejected":[]}})"));
}

// The agents' programs are the fixture agent as claude and codex, the
// login running in a pane of our own pane server.
class SignInPane : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(panex::server::ensure_up(home.own(), 120, 40)); }
  // A follower ends at its next look once its sign-in has; none may
  // outlive the test's environment.
  void TearDown() override {
    {
      auto running = slot->lock();
      EXPECT_FALSE(running->current && running->current->running());
    }
    EXPECT_TRUE(eventually([&] { return slot.use_count() == 1; }));
  }

  fs::path agents_home() const { return home.bin().parent_path(); }
  Machine machine() const { return Machine{agents_home(), agents_home() / "data", home.own()}; }
  Json now(const std::string& job) {
    auto running = slot->lock();
    return running->current && running->current->job == job ? running->current->json() : Json();
  }
  bool reaches(const std::string& job, const std::string& state) {
    return eventually([&] { return now(job)["state"] == state; });
  }
  std::string pane() { return slot->lock()->pane.value_or(""); }

  panex_test::StandinHome home{"claude", "codex"};
  std::shared_ptr<cloud::sign_in::Slot> slot = std::make_shared<cloud::sign_in::Slot>("sign-in lock");
};

TEST_F(SignInPane, ClaudeLinkThenCodeThenSignedIn) {
  Machine m = machine();
  EXPECT_EQ(m.status(Kind::claude), Status{});
  auto started = m.start(slot, Kind::claude);
  ASSERT_TRUE(started) << started.error().message;
  const std::string job = (*started)["job"];
  EXPECT_EQ(job.size(), 32u);
  EXPECT_EQ((*started)["state"], "opening");
  EXPECT_EQ((*started)["asks_code"], true);
  ASSERT_TRUE(reaches(job, "waiting_for_user")) << now(job);
  EXPECT_EQ(now(job)["url"],
            "https://claude.ai/oauth/authorize?code=true&client_id=fixture&response_type=code&state=fixture");

  // A second start of the same kind is the same sign-in.
  auto again = m.start(slot, Kind::claude);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["job"], job);

  // Words with a space are not typed; a code without its "#" is complained about.
  auto spaced = m.input(*slot, job, "two words");
  ASSERT_TRUE(spaced);
  EXPECT_EQ((*spaced)["error"]["code"], "wrong_code");
  EXPECT_EQ((*spaced)["state"], "waiting_for_user");
  auto partial = m.input(*slot, job, "fixture-code");
  ASSERT_TRUE(partial);
  EXPECT_EQ((*partial)["state"], "checking");
  ASSERT_TRUE(eventually([&] { return now(job)["error"].is_object(); })) << now(job);
  EXPECT_EQ(now(job)["state"], "waiting_for_user");

  ASSERT_TRUE(m.input(*slot, job, " fixture-code#fixture-state\n"));
  ASSERT_TRUE(reaches(job, "done")) << now(job);
  EXPECT_TRUE(now(job)["error"].is_null());
  EXPECT_FALSE(slot->lock()->pane);
  EXPECT_EQ(m.status(Kind::claude), (Status{true, "subscription"}));
  EXPECT_TRUE(cloud::sign_in::Remembered::load(agents_home() / "data").claude);

  // Typing after the end is refused.
  auto late = m.input(*slot, job, "fixture-code#fixture-state");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, "no_sign_in");

  auto out = m.sign_out(Kind::claude, "sign_in");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Json::parse(R"({"method":null,"signed_in":false})"));
  EXPECT_FALSE(cloud::sign_in::Remembered::load(agents_home() / "data").claude);
}

TEST_F(SignInPane, CodexDeviceCodeAndInputRefused) {
  Machine m = machine();
  auto started = m.start(slot, Kind::codex);
  ASSERT_TRUE(started) << started.error().message;
  const std::string job = (*started)["job"];
  EXPECT_EQ((*started)["asks_code"], false);
  ASSERT_TRUE(reaches(job, "waiting_for_user")) << now(job);
  EXPECT_EQ(now(job)["url"], "https://auth.openai.com/codex/device");
  EXPECT_EQ(now(job)["code"], "ABCD-12345");
  auto typed = m.input(*slot, job, "ABCD-12345");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().code, "no_sign_in");

  // The person approves on the web page.
  write(agents_home() / ".fixture-sign-in/codex-approved", "");
  ASSERT_TRUE(reaches(job, "done")) << now(job);
  EXPECT_EQ(m.status(Kind::codex), (Status{true, "subscription"}));
}

TEST_F(SignInPane, CancelAndAStartOfTheOtherKind) {
  Machine m = machine();
  auto first = m.start(slot, Kind::codex);
  ASSERT_TRUE(first) << first.error().message;
  const std::string job = (*first)["job"];
  const std::string first_pane = pane();
  ASSERT_TRUE(reaches(job, "waiting_for_user"));

  auto second = m.start(slot, Kind::claude);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE((*second)["job"], job);
  EXPECT_NE(pane(), first_pane);
  // The codex sign-in was replaced: its job is no longer the slot's.
  EXPECT_TRUE(now(job).is_null());
  auto old = m.cancel(*slot, job);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().code, "no_sign_in");

  const std::string claude_job = (*second)["job"];
  auto cancelled = m.cancel(*slot, claude_job);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ((*cancelled)["state"], "cancelled");
  EXPECT_EQ((*cancelled)["error"], Json::parse(R"({"code":"cancelled","message":"Sign-in cancelled."})"));
  EXPECT_FALSE(slot->lock()->pane);
  EXPECT_FALSE(slot->lock()->workspace);
  // Cancelling again answers the final state.
  auto twice = m.cancel(*slot, claude_job);
  ASSERT_TRUE(twice);
  EXPECT_EQ((*twice)["state"], "cancelled");
}

TEST_F(SignInPane, ApiKeysAndSignOut) {
  Machine m = machine();
  const fs::path data = agents_home() / "data";
  const std::string claude_key = "sk-ant-api03-" + std::string(30, 'x');
  struct Bad {
    Kind kind;
    std::string key;
  };
  for (const auto& bad : {Bad{Kind::claude, "sk-ant-short"}, Bad{Kind::claude, "sk-xyz-" + std::string(30, 'x')},
                          Bad{Kind::claude, "sk-ant-" + std::string(20, 'x') + " " + std::string(10, 'x')},
                          Bad{Kind::codex, "sk-short"}, Bad{Kind::codex, "pk-" + std::string(30, 'x')}}) {
    auto refused = m.set_api_key(bad.kind, bad.key);
    ASSERT_FALSE(refused) << bad.key;
    EXPECT_EQ(refused.error().code, "bad_key");
  }
  auto codex_refused = m.set_api_key(Kind::codex, "sk-bad-" + std::string(30, 'x'));
  ASSERT_FALSE(codex_refused);
  EXPECT_EQ(codex_refused.error(), (cloud::room::CallError{"sign_in_failed", "Codex didn't take that key."}));

  auto claude = m.set_api_key(Kind::claude, "  " + claude_key + "\n");
  ASSERT_TRUE(claude) << claude.error().message;
  EXPECT_EQ(*claude, Json::parse(R"({"job":null,"kind":"claude","method":"api_key","state":"done"})"));
  EXPECT_EQ(read(data / "secrets/anthropic-api-key"), claude_key);
  EXPECT_EQ(mode_of(data / "secrets/anthropic-api-key"), 0600u);
  EXPECT_EQ(m.status(Kind::claude), (Status{true, "api_key"}));

  auto codex = m.set_api_key(Kind::codex, "sk-proj-" + std::string(30, 'y'));
  ASSERT_TRUE(codex) << codex.error().message;
  EXPECT_EQ(m.status(Kind::codex), (Status{true, "api_key"}));

  // Signing Claude Code out of its sign-in leaves the key; "api_key" takes it.
  ASSERT_TRUE(m.sign_out(Kind::claude, "sign_in"));
  EXPECT_TRUE(fs::exists(data / "secrets/anthropic-api-key"));
  auto out = m.sign_out(Kind::claude, "api_key");
  ASSERT_TRUE(out);
  EXPECT_FALSE(fs::exists(data / "secrets/anthropic-api-key"));
  EXPECT_EQ((*out)["signed_in"], false);
  EXPECT_EQ(Json::parse(read(agents_home() / ".claude.json"))["customApiKeyResponses"]["approved"], Json::array());
  // An empty key file is no key.
  write(data / "secrets/anthropic-api-key", "");
  EXPECT_EQ(m.status(Kind::claude), Status{});

  // Codex keeps its key itself: "api_key" runs its logout.
  ASSERT_TRUE(m.sign_out(Kind::codex, "api_key"));
  EXPECT_EQ(m.status(Kind::codex), Status{});
  auto wrong = m.sign_out(Kind::codex, "everything");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), (cloud::room::CallError{"bad_request", "Sign out of api_key, sign_in or all."}));
}

// A pane whose program shows no prompt: the prompt is waited for 5 s, the
// line still goes in, and a sign-in nobody finishes ends "expired" at the
// follower's first look after 900 s. The clock is ours; the pane is real.
TEST(SignInMachine, NoPromptStillRunsTheLineAndAnUnfinishedSignInExpires) {
  panex_test::StandinHome home{"claude"};
  env::Fixed quiet(env::process());
  quiet.set("SHELL", "/bin/cat");
  const fs::path agents = home.bin().parent_path();
  panex::Owned panes = panex::Owned::vorn(agents / "config/wendle/panex.toml", quiet);
  ASSERT_TRUE(panex::server::ensure_up(panes, 120, 40));
  clocks::Manual clock;
  Machine m{agents, agents / "data", panes, &quiet, &clock};
  auto slot = std::make_shared<cloud::sign_in::Slot>("sign-in lock");
  auto started = m.start(slot, Kind::claude);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ((*started)["state"], "opening");
  auto sleeps = clock.sleeps();
  EXPECT_GE(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(150)), 33);

  const std::string job = (*started)["job"];
  const std::string pane = slot->lock()->pane.value_or("");
  EXPECT_TRUE(eventually([&] {
    auto shown = panex::read_pane(panes, pane, 20);
    return shown && shown->find("'auth' 'login' '--claudeai'; echo \"vorn-sign-in-end:$?\"") != std::string::npos;
  }));
  clock.advance(std::chrono::seconds(901));
  auto state = [&] { return slot->with([](const cloud::sign_in::Running& r) { return r.current->json(); }); };
  ASSERT_TRUE(eventually([&] { return state()["state"] == "failed"; })) << state();
  EXPECT_EQ(state()["error"]["code"], "expired");
  EXPECT_EQ(state()["job"], job);
  EXPECT_FALSE(slot->lock()->pane);
  EXPECT_TRUE(eventually([&] { return slot.use_count() == 1; }));
}

TEST(SignInMachine, MissingProgramsAndWorkspaceFailures) {
  TempDir dir;
  env::Fixed bare{{"PATH", (dir / "bin").string()}};
  Machine m{dir.path(), dir / "data", panex::Owned::vorn(dir / "panex.toml", bare), &bare};
  auto slot = std::make_shared<cloud::sign_in::Slot>("sign-in lock");
  auto missing = m.start(slot, Kind::claude);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (cloud::room::CallError{"not_installed", "Claude Code isn't installed on Di duver."}));
  auto key = m.set_api_key(Kind::codex, "sk-" + std::string(30, 'z'));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().code, "not_installed");
  EXPECT_EQ(m.status(Kind::codex), Status{});

  // A program there, but no pane server to open the workspace in.
  write(dir / "bin/codex", "");
  auto no_panes = m.start(slot, Kind::codex);
  ASSERT_FALSE(no_panes);
  EXPECT_EQ(no_panes.error().code, "sign_in_failed");
  EXPECT_TRUE(no_panes.error().message.starts_with("The sign-in didn't start (")) << no_panes.error().message;
  EXPECT_FALSE(slot->lock()->current);
}

}  // namespace
