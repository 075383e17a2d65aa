// The set-up state of each kind and its jobs, against a scripted pane
// server and fake agent programs on PATH.
#include <gtest/gtest.h>

#include <thread>

#include "setup_agents_jobs/setup_agents_jobs.h"
#include "support/panex_fake.h"
#include "vibe/vibe.h"

namespace {

using namespace setup_agents;
using namespace std::chrono_literals;

// Waits on a condition with a generous limit.
template <class F>
bool eventually(F done) {
  // 3000 tries with 10 ms between them allow at least 30 s. The final call covers a change during
  // the last sleep.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Gives each test an empty job table, a scripted terminal server and a test clock. The table and
// the clock are shared by the whole process, and jobs are watched in the background, so a test
// changes the screen file or a program and then waits for the entry to follow.
class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    jobs().lock()->clear();
    use_clock(clock_);
    // Each test's terminal has its own id, so a watcher left from another test never takes its job.
    static int made = 0;
    fake_.on("workspace create")
        .says(R"({"result":{"workspace":{"workspace_id":"w)" + std::to_string(++made) +
              R"("},"root_pane":{"pane_id":"%9"}}})");
  }
  void TearDown() override {
    // Ends any watcher still running.
    jobs().lock()->clear();
    // clock_ is destroyed after TearDown, so the real clock is put back while it still exists.
    use_clock(clocks::real());
  }

  // Writing the same name again replaces the program, which is how a test changes an agent's
  // answers midway.
  void program(const std::string& name, const std::string& body) {
    panex_test::write_file(fake_.bin() / name, "#!/bin/sh\n" + body, true);
  }
  // Returns a copy, so the lock is released before the caller looks at the entry and the watcher
  // isn't held up.
  std::optional<Entry> entry(Kind kind) {
    auto table = jobs().lock();
    auto found = table->find(kind);
    if (found == table->end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::vector<std::string>> calls_with(const std::string& first, const std::string& second) {
    std::vector<std::vector<std::string>> out;
    for (auto& call : fake_.calls())
      if (call.size() > 1 && call[0] == first && call[1] == second) out.push_back(call);
    return out;
  }

  panex_test::FakePanex fake_;
  panex_test::LeapingClock clock_{1};
  panex::Flocket own_{};  // no session, so the calls start with the verb
};

TEST_F(Jobs, StatusOfEachKind) {
  program("codex", "case \"$1\" in --version) echo 'codex-cli 0.46.0';; login) exit 0;; esac\n");
  program("grok", "case \"$1\" in --version) echo 'grok v1.2.0';; models) echo 'You are not authenticated';; esac\n");
  program("claude", "case \"$1\" in --version) echo 'latest';; auth) echo 'x {\"loggedIn\": true}';; esac\n");
  // Results come in the order claude, codex, vibe, open_code, grok. Version and step are found
  // apart: "latest" holds no version number, yet claude is ready. codex is judged by the exit
  // status of login, grok by the words that models prints.
  auto all = status(std::nullopt);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].step, Step::ready);
  EXPECT_EQ(all[0].version, std::nullopt);
  EXPECT_EQ(all[1].step, Step::ready);
  EXPECT_EQ(all[1].version, "0.46.0");
  EXPECT_EQ(all[2].step, Step::missing);  // no Vibe program
  EXPECT_EQ(all[3].step, Step::missing);
  EXPECT_EQ(all[4].step, Step::signed_out);
  EXPECT_EQ(all[4].version, "1.2.0");
  auto json = to_json(all[1]);
  EXPECT_EQ(json, (nlohmann::json{{"kind", "codex"},
                                  {"name", "Codex"},
                                  {"step", "ready"},
                                  {"version", "0.46.0"},
                                  {"command", install_command(Kind::codex)},
                                  {"link", nullptr},
                                  {"line", nullptr},
                                  {"why", nullptr}}));
}

TEST_F(Jobs, OpenCodeWithNoProvidersIsReadyOnFreeModels) {
  // The script answers the provider count only when --pure comes first. A count of 0 still gives
  // ready here, with the line saying why.
  program("opencode", "case \"$1\" in --version) echo '1.0.0';; --pure) echo '0 credentials';; esac\n");
  auto got = one(Kind::open_code);
  EXPECT_EQ(got.step, Step::ready);
  EXPECT_EQ(got.line, "Free models. Add your own in OpenCode with /connect.");
}

TEST_F(Jobs, RefusalsOfSignInAndInstall) {
  auto refused = sign_in(own_, Kind::codex);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Codex isn't installed yet.");
  env::Fixed homeless_env(env::process());
  homeless_env.unset("HOME");
  auto homeless = install(own_, Kind::codex, homeless_env);
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error(), "Vorn can't find your home folder.");
  // A refusal must leave no entry, or the kind would look busy or failed afterwards.
  EXPECT_FALSE(entry(Kind::codex));
  program("opencode", "case \"$1\" in --version) echo '1.0.0';; esac\n");
  auto there = install(own_, Kind::open_code);
  ASSERT_FALSE(there);
  EXPECT_EQ(there.error(), "OpenCode is installed already.");
  EXPECT_FALSE(entry(Kind::open_code));
  EXPECT_EQ(to_json(one(Kind::open_code))["kind"], "opencode");
}

TEST(JobsWithoutTerminals, RefusedWhenNoTerminalOpens) {
  panex_test::FakePanex fake;
  fake.on("workspace create").fails(1, R"({"error":{"code":"gone","message":"no server"}})");
  auto refused = install(panex::Flocket{}, Kind::vibe);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Vorn couldn't open a terminal for it: ")) << refused.error();
}

TEST_F(Jobs, AnInstallThatFailsEndsWithWhatItSaid) {
  // The screen shows the typed line first (which never counts), then the end.
  auto screen = fake_.dir() / "screen";
  panex_test::write_file(screen, "$ installing; echo \"vorn-setup-done-1:$?\"\n");
  // Each read prints the file as it is then, so rewriting the file is how the test moves the
  // terminal on.
  fake_.on("pane read").does("cat " + screen.string());
  auto started = install(own_, Kind::claude);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->step, Step::installing);
  EXPECT_TRUE(vibe::hidden("%9")) << "its terminal is no agent's";
  // A second install while it runs starts nothing new.
  auto again = install(own_, Kind::claude);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->step, Step::installing);
  EXPECT_EQ(calls_with("workspace", "create").size(), 1u);
  auto runs = calls_with("pane", "run");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0],
            (std::vector<std::string>{"pane", "run", "%9", "--", with_done_marker(install_line(Kind::claude), 1)}));
  panex_test::write_file(screen,
                         "$ installing; echo \"vorn-setup-done-1:$?\"\nerror: disk full\nvorn-setup-done-1:1\n$ \n");
  ASSERT_TRUE(eventually([&] {
    auto e = entry(Kind::claude);
    return e && std::holds_alternative<Failure>(*e);
  }));
  EXPECT_EQ(std::get<Failure>(*entry(Kind::claude)).why,
            "Claude Code\u2019s installer stopped (status 1). It said: \u201cerror: disk full\u201d");
  // These checks follow at once, so they count on the terminal being closed and unhidden by the
  // time the failure is in the table.
  EXPECT_EQ(calls_with("workspace", "close").size(), 1u);
  EXPECT_FALSE(vibe::hidden("%9"));
  auto shown = one(Kind::claude);
  EXPECT_EQ(shown.step, Step::failed);
  // A cancel drops the failure.
  EXPECT_EQ(cancel(own_, Kind::claude).step, Step::missing);
}

TEST_F(Jobs, AClosedTerminalEndsTheJob) {
  // The job ends on the failed read itself, as there is no screen left to show a marker.
  fake_.on("pane read").fails(1, R"({"error":{"code":"no_pane","message":"no such pane"}})");
  program("codex", "exit 0\n");
  ASSERT_TRUE(sign_in(own_, Kind::codex));
  auto runs = calls_with("pane", "run");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].back(), with_done_marker(sign_in_command(Kind::codex, fake_.bin() / "codex"), 1));
  ASSERT_TRUE(eventually([&] {
    auto e = entry(Kind::codex);
    return e && std::holds_alternative<Failure>(*e);
  }));
  EXPECT_EQ(std::get<Failure>(*entry(Kind::codex)).why, "Its terminal closed before it finished.");
}

TEST_F(Jobs, ACancelledSignInGivesItsTerminalBack) {
  fake_.on("pane read").says("$\n");
  // login status exits 1, signed out, while other calls exit 0, so the program is installed but
  // needs a sign-in.
  program("codex", "case \"$1\" in login) [ \"$2\" = status ] && exit 1;; esac\nexit 0\n");
  ASSERT_TRUE(sign_in(own_, Kind::codex));
  EXPECT_TRUE(vibe::hidden("%9"));
  // The state given back is that of the kind without its job: with the program present it is
  // signed_out, where a cancel with no program gives missing.
  EXPECT_EQ(cancel(own_, Kind::codex).step, Step::signed_out);
  EXPECT_FALSE(vibe::hidden("%9"));
  EXPECT_EQ(calls_with("workspace", "close").size(), 1u);
}

TEST_F(Jobs, ASuccessfulInstallSignsInWithTheNextAttempt) {
  auto screen = fake_.dir() / "screen";
  panex_test::write_file(screen, "$\n");
  fake_.on("pane read").does("cat " + screen.string());
  // This has to come before the program is written, or the install would be refused as already
  // done.
  ASSERT_TRUE(install(own_, Kind::codex));
  // Installed, not signed in: the sign-in goes with marker 2, while marker 1 stays on screen.
  program("codex", "case \"$1\" in login) [ \"$2\" = status ] && exit 1;; esac\nexit 0\n");
  // The program is put in place before this success marker appears; the other way round the
  // watcher could see success with nothing installed.
  panex_test::write_file(screen, "vorn-setup-done-1:0\n$\n");
  ASSERT_TRUE(eventually([&] {
    auto e = entry(Kind::codex);
    // The entry is a Job during the install too, so its step tells the two apart.
    return e && std::holds_alternative<Job>(*e) && std::get<Job>(*e).step == Step::signing_in;
  }));
  EXPECT_EQ(std::get<Job>(*entry(Kind::codex)).attempt, 2u);
  auto runs = calls_with("pane", "run");
  ASSERT_GE(runs.size(), 3u);
  // Run 0 is the install, run 1 clears the screen, run 2 is the sign-in. The scripted screen
  // ignores the clear, so marker 1 with status 0 stays visible and only the number 2 keeps it from
  // ending the sign-in.
  EXPECT_EQ(runs[1].back(), "clear");
  EXPECT_EQ(runs[2].back(), with_done_marker(sign_in_command(Kind::codex, fake_.bin() / "codex"), 2));
  // The sign-in ends once the program says so.
  program("codex", "exit 0\n");
  // A finished sign-in leaves no entry behind, and one() then finds ready from the program. Marker
  // 2 is not shown on this screen, so the program's own answer ends the job.
  ASSERT_TRUE(eventually([&] { return !entry(Kind::codex); }));
  EXPECT_EQ(one(Kind::codex).step, Step::ready);
}

TEST_F(Jobs, ASignInThatEndsUnsignedFails) {
  auto screen = fake_.dir() / "screen";
  panex_test::write_file(screen, "Open https://auth.example.test/oauth/authorize?c=1\n");
  fake_.on("pane read").does("cat " + screen.string());
  program("grok", "case \"$1\" in models) echo 'You are not authenticated';; esac\n");
  ASSERT_TRUE(sign_in(own_, Kind::grok));
  ASSERT_TRUE(eventually([&] {
    auto e = entry(Kind::grok);
    return e && std::holds_alternative<Job>(*e) && std::get<Job>(*e).link;
  }));
  EXPECT_EQ(one(Kind::grok).link, "https://auth.example.test/oauth/authorize?c=1");
  // The program still says it isn't authenticated, so the marker ends the job as a failure.
  panex_test::write_file(screen, "vorn-setup-done-1:1\n");
  ASSERT_TRUE(eventually([&] {
    auto e = entry(Kind::grok);
    return e && std::holds_alternative<Failure>(*e);
  }));
  EXPECT_EQ(std::get<Failure>(*entry(Kind::grok)).why, "The sign-in stopped before it finished. Try again.");
}

}  // namespace
