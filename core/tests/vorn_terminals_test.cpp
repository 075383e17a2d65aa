/*
 * Calls the agents and stop_terminals commands in-process against a scripted panex and compares
 * exit status, both output streams and the commands panex was given. The agents command lists
 * first, prints its table, then reads the screen of each blocked agent. An error from panex in
 * JSON comes out as "refused" with its code, other text as "failed".
 */
#include <gtest/gtest.h>

#include "panex_fake.h"
#include "terminals/terminals.h"

namespace {

using panex_test::FakePanex;
using Calls = std::vector<std::vector<std::string>>;

struct Ran {
  int status;
  std::string out, err;
};

Ran ran(int (*mode)()) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The command has to finish before the captures are read, so its status is kept in a variable
  // first.
  int status = mode();
  return {status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

TEST(WendleTerminals, AgentsWithNone) {
  FakePanex fake;
  // A pane without an "agent" field is a plain terminal and isn't listed.
  fake.on("agent list").says(R"({"result":{"agents":[{"pane_id":"%1"}]}})");
  auto r = ran(wendle::agents);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No agents running.\n");
  EXPECT_EQ(fake.calls(), (Calls{{"agent", "list"}}));
}

TEST(WendleTerminals, AgentsTableAndWaitingScreens) {
  FakePanex fake;
  // An agent without a name goes by its pane id. The name column fits the longest name, here 4
  // plus 2 spaces.
  fake.on("agent list").says(R"({"result":{"agents":[
      {"name":"abcd","pane_id":"%1","agent":"claude","agent_status":"blocked"},
      {"pane_id":"%2","agent":"opencode","agent_status":"working"},
      {"name":"xy","pane_id":"%3","agent":"codex","agent_status":"unknown"},
      {"name":"q","pane_id":"%4","agent":"vibe","agent_status":"blocked"}]}})");
  // Spaces, tabs and carriage returns are cut at line ends, leading ones stay, and two spaces go
  // in front: " Bash command" prints with three, the empty line as two.
  fake.on("read abcd").says(" Bash command   \r\n\n   rm -rf build\t\n");
  fake.on("read q").says("Allow?");
  auto r = ran(wendle::agents);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "abcd  claude    Needs you\n"
            "%2    opencode  Working\n"
            "xy    codex     Can't tell\n"
            "q     vibe      Needs you\n"
            "\n"
            "abcd needs you:\n"
            "\n"
            "   Bash command\n"
            "  \n"
            "     rm -rf build\n"
            "\n"
            "q needs you:\n"
            "\n"
            "  Allow?\n");
  EXPECT_EQ(fake.calls()[1], (std::vector<std::string>{"agent", "read", "abcd", "--source", "visible", "--format",
                                                       "text", "--lines", "40"}));
}

TEST(WendleTerminals, AgentsFailures) {
  {
    FakePanex fake;
    fake.on("agent list").fails(1, R"({"error":{"code":"server_not_running","message":"no server"}})");
    auto r = ran(wendle::agents);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "panex refused (server_not_running): no server\n");
  }
  {
    FakePanex fake;
    fake.on("agent list")
        .says(R"({"result":{"agents":[{"name":"a","pane_id":"%1","agent":"claude","agent_status":"blocked"}]}})");
    // The table is out before any screen is read, so it stays on stdout although the command
    // fails.
    fake.on("agent read").fails(1, "gone");
    auto r = ran(wendle::agents);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a  claude    Needs you\n");
    EXPECT_EQ(r.err, "panex failed: gone\n");
  }
}

TEST(WendleTerminals, StopTerminals) {
  {
    FakePanex fake;
    // Plays an instance that is gone. The stop is the first call made, so no listing comes before
    // it.
    fake.on("agent list").fails(1, "not running");
    auto r = ran(wendle::stop_terminals);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Vorn's terminals are stopped.\n");
    EXPECT_EQ(fake.calls()[0], (std::vector<std::string>{"--session", "vorn", "server", "stop"}));
    EXPECT_EQ(fake.config_env(0), (fake.dir() / "config/wendle/panex.toml").string());
  }
  {
    FakePanex fake;
    fake.on("server stop").fails(1, R"({"error":{"code":"busy","message":"not now"}})");
    auto r = ran(wendle::stop_terminals);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "panex refused (busy): not now\n");
  }
}

}  // namespace
