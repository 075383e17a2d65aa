/*
 * Runs the functions that write the config, size, start and stop Vorn's own panex server, with a
 * FakePanex standing in for the real program. The fake plays scripted replies and records the
 * calls it gets, so a test builds a handle with `own_in`, acts on it, then compares both the
 * result and the recorded calls in order. Unscripted calls succeed, which the code under test
 * takes for a running server. Where a wait or a time limit matters, the test hands in a clock of
 * its own.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "panex/server.h"
#include "support/panex_fake.h"

namespace {

using namespace std::chrono_literals;
using panex_test::FakePanex;
using panex_test::read_file;
using Calls = std::vector<std::vector<std::string>>;

// Folds success and failure into one string so that a table can hold either; the value inside a
// success is dropped.
template <class T>
std::string server_outcome(const std::expected<T, panex::Error>& r) {
  return r ? "ok" : r.error().text();
}

// The own instance's handle on a config file in the fake's home.
panex::Owned own_in(const FakePanex& fake) {
  return panex::Owned::vorn(fake.dir() / "config" / "wendle" / "panex.toml");
}

// The calls with the session words dropped.
Calls verbs(const FakePanex& fake) {
  Calls out;
  // Each call is copied because the erase changes it. `--session vorn config check` becomes
  // `config check`; a call that doesn't begin with the session words is kept whole.
  for (auto call : fake.calls()) {
    if (call.size() >= 2 && call[0] == "--session") call.erase(call.begin(), call.begin() + 2);
    out.push_back(call);
  }
  return out;
}

TEST(PanexServer, ConfigText) {
  // A size of 0 by 0 is raised to 1 by 1. The whole text is compared, so a changed key, order or
  // blank line fails here.
  EXPECT_EQ(panex::server::config_text(0, 0),
            "# Written by Vorn. Changes here are overwritten.\n"
            "onboarding = false\n"
            "\n"
            "[update]\n"
            "version_check = false\n"
            "manifest_check = false\n"
            "\n"
            "[server]\n"
            "headless_cols = 1\n"
            "headless_rows = 1\n"
            "\n"
            "[ui]\n"
            "sidebar_start_collapsed = true\n"
            "sidebar_collapsed_mode = \"hidden\"\n"
            "hide_tab_bar_when_single_tab = true\n"
            "pane_outer_borders = false\n"
            "pane_borders = \"off\"\n"
            "pane_scrollbars = false\n"
            "pane_gaps = false\n"
            "mouse_capture = false\n"
            "\n"
            "[keys]\n"
            "prefix = \"ctrl+alt+b\"\n");
  EXPECT_NE(panex::server::config_text(65535, 40).find("headless_cols = 65535\nheadless_rows = 40\n"),
            std::string::npos);
}

TEST(PanexServer, OwnHandle) {
  panex_test::TempHome home;
  auto own = panex::Owned::vorn("/c/panex.toml");
  EXPECT_EQ(own.session_name, "vorn");
  EXPECT_EQ(own.config_path, "/c/panex.toml");
  EXPECT_FALSE(own.outside);
  EXPECT_EQ(own.socket_path(), home.dir() / "config/panex/sessions/vorn/panex.sock");
  // A profile gets a session name of its own, and so a server apart from the default one.
  EXPECT_EQ(panex::Owned::vorn("/c/panex.toml", env::Fixed{{"VORN_PROFILE", "work"}}).session_name, "vorn-work");
}

TEST(PanexServer, ConfigIsWrittenAndCheckedOnlyWhenItChanges) {
  FakePanex fake;
  auto own = own_in(fake);
  EXPECT_EQ(panex::server::write_config(own, 120, 40), true);
  // The result tells whether the file was written. The second call finds the same text and returns
  // false without another check, hence the single recorded call below.
  EXPECT_EQ(panex::server::write_config(own, 120, 40), false);
  EXPECT_EQ(read_file(*own.config_path), panex::server::config_text(120, 40));
  EXPECT_FALSE(std::filesystem::exists(own.config_path->string() + ".new"));
  EXPECT_EQ(fake.calls(), (Calls{{"--session", "vorn", "config", "check"}}));
  EXPECT_EQ(fake.config_env(0), own.config_path->string());

  // A hand edit is overwritten.
  panex_test::write_file(*own.config_path, "onboarding = true\n");
  // The size is the same as before, so the difference can only be found by comparing with what is
  // on disk.
  EXPECT_EQ(panex::server::write_config(own, 120, 40), true);
  EXPECT_EQ(read_file(*own.config_path), panex::server::config_text(120, 40));
}

TEST(PanexServer, RejectedConfigStaysWritten) {
  FakePanex fake;
  // The heading line of panex's output is left out of the error, and the lines after it are joined
  // with "; ".
  fake.on("config check").says("Config errors in panex.toml:\nunknown key `x`\nbad value\n").fails(1, "");
  auto own = own_in(fake);
  EXPECT_EQ(server_outcome(panex::server::write_config(own, 80, 24)),
            "panex failed: panex can't read Vorn's config: unknown key `x`; bad value");
  EXPECT_EQ(read_file(*own.config_path), panex::server::config_text(80, 24));
  // The rejected text is still on disk, so writing it again counts as no change: the same bad
  // config is reported once, not at each call.
  EXPECT_EQ(panex::server::write_config(own, 80, 24), false);
}

TEST(PanexServer, ResizeReloadsOnlyARunningServerWhenChanged) {
  FakePanex fake;
  auto own = own_in(fake);
  ASSERT_TRUE(panex::server::resize(own, 100, 30));
  // The second resize finds the config unchanged and makes no call at all, not even to ask whether
  // a server runs.
  ASSERT_TRUE(panex::server::resize(own, 100, 30));
  EXPECT_EQ(verbs(fake), (Calls{{"config", "check"}, {"agent", "list"}, {"server", "reload-config"}}));
}

TEST(PanexServer, EnsureUpAdoptsARunningServer) {
  FakePanex fake;
  auto own = own_in(fake);
  ASSERT_TRUE(panex::server::write_config(own, 120, 40));
  // False means that no server had to be started. The config was already current, so nothing is
  // checked again, yet the adopted server is still told to reload.
  EXPECT_EQ(panex::server::ensure_up(own, 120, 40), false);
  EXPECT_EQ(verbs(fake), (Calls{{"config", "check"}, {"agent", "list"}, {"server", "reload-config"}}));
}

TEST(PanexServer, EnsureUpStartsAServer) {
  FakePanex fake;
  auto up = fake.dir() / "up";
  // The file `up` is the switch between the two scripts for `agent list`: until the started server
  // touches it, the second one answers.
  fake.on("agent list").while_file(up).says(R"({"result":{"agents":[]}})");
  fake.on("agent list").fails(1, R"({"error":{"code":"no_server","message":"not running"}})");
  // The pid is written before `up` is touched, so it can be read as soon as the server counts as
  // up. `exec` keeps that pid for the sleep.
  fake.on("server").does("echo $$ > '" + (fake.dir() / "pid").string() + "'; touch '" + up.string() +
                         "'; exec sleep 30");
  clocks::Manual clock;
  auto own = own_in(fake);
  EXPECT_EQ(panex::server::ensure_up(own, 120, 40, clock), true);
  auto pid = std::stoi(read_file(fake.dir() / "pid"));
  EXPECT_EQ(::getpgid(pid), pid);  // a process group of its own
  ::kill(pid, SIGKILL);
  auto calls = verbs(fake);
  // The number of polls before the server answers isn't fixed, so only the least count, the first
  // two calls and the last are pinned.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"config", "check"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"agent", "list"}));
  EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"server"}), calls.end());
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"agent", "list"}));
}

TEST(PanexServer, StartFailures) {
  FakePanex fake;
  fake.on("agent list").fails(1, "no server");
  fake.on("server").once().fails(3, "");
  fake.on("server").does("echo $$ > '" + (fake.dir() / "pid").string() + "'; exec sleep 30");
  panex_test::LeapingClock clock(10);
  auto own = own_in(fake);
  auto exited = panex::server::start(own, clock);
  EXPECT_EQ(server_outcome(exited), "panex failed: Vorn's panex exited as it started (exit status: 3)");

  auto silent = panex::server::start(own, clock);
  EXPECT_EQ(server_outcome(silent), "panex failed: Vorn's panex didn't answer within 10 seconds");
  auto pid = std::stoi(read_file(fake.dir() / "pid"));
  // Signal 0 only asks whether the process exists. A killed child that nobody has waited for would
  // still be found, so a failure here proves both steps.
  EXPECT_NE(::kill(pid, 0), 0);  // killed and collected
}

TEST(PanexServer, Stop) {
  const char* running = R"({"result":{"agents":[]}})";
  const char* refused = R"({"error":{"code":"not_running","message":"no server"}})";
  // The outcome hangs on whether the server still answers afterwards. A refused stop with nothing
  // running is a success; a refusal is passed on only if the server is still there.
  struct Case {
    bool stop_ok;
    bool still_running;
    const char* outcome;
  } cases[] = {
      {true, false, "ok"},
      {false, false, "ok"},
      {false, true, "panex refused (not_running): no server"},
      {true, true, "panex failed: Vorn's panex was still running 5 seconds after being told to stop"},
  };
  for (const auto& c : cases) {
    FakePanex fake;
    if (!c.stop_ok) fake.on("server stop").fails(1, refused);
    if (c.still_running)
      fake.on("agent list").says(running);
    else
      fake.on("agent list").fails(1, refused);
    panex_test::LeapingClock clock(10);
    EXPECT_EQ(server_outcome(panex::server::stop(own_in(fake), clock)), c.outcome);
    EXPECT_EQ(verbs(fake)[0], (std::vector<std::string>{"server", "stop"}));
  }
}

}  // namespace
