// The client against our own pane server and a fixture Claude Code.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "panex/events.h"
#include "panex/server.h"
#include "panex/socket.h"
#include "panex/verbs.h"
#include "support/panex_fake.h"
#include "terminals/terminals.h"
#include "test_paths.h"

namespace {

using namespace std::chrono_literals;
using panex::AgentState;

// A home whose PATH starts with the pane server and a fixture `claude`.
class PanexStandin : public ::testing::Test {
 protected:
  // PATH is replaced, not extended, so a panex or claude installed elsewhere can't be picked up.
  // The environment is set before any server starts, because the server and its agents inherit it.
  PanexStandin() {
    std::filesystem::create_directories(bin());
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    std::filesystem::create_symlink(test_paths::build_dir() + "/platform/panex/panex", bin() / "panex");
    // The fixture is found under the name `claude`, so it is started just as the real program
    // would be.
    std::filesystem::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent", bin() / "claude");
    std::filesystem::create_directories(work());
    setenv("SHELL", "/bin/sh", 1);
    setenv("FIXTURE_RECORD", record().c_str(), 1);
  }
  // Runs even when an assertion cut the test short, so that no server outlives it, and before
  // `home_` is destroyed. The results are ignored, as there may be nothing to stop.
  ~PanexStandin() override {
    panex::server::stop(panex::Flocket{});
    panex::server::stop(own());
    unsetenv("FIXTURE_RECORD");
  }

  panex::Owned own() const { return panex::Owned::vorn(home_.dir() / "config/wendle/panex.toml"); }
  std::filesystem::path bin() const { return home_.dir() / "bin"; }
  std::filesystem::path work() const { return home_.dir() / "work"; }
  std::filesystem::path record() const { return home_.dir() / "record"; }

  panex_test::TempHome home_;
};

// The next change of the pane's agent to `state`, skipping the others.
bool changes_to(panex::socket::Events& events, AgentState state) {
  // Only quiet spells are counted, not other changes, and they needn't follow one another. With a
  // one-second subscription, that gives up after about ten seconds of silence. What is skipped is
  // gone, so states must be awaited in the order they happen.
  for (int quiet = 0; quiet < 10;) {
    auto next = events.next_change();
    if (std::holds_alternative<panex::socket::Ended>(next)) return false;
    if (std::holds_alternative<panex::socket::Quiet>(next)) ++quiet;
    auto* change = std::get_if<panex::socket::StatusChange>(&next);
    // An event without a status holds an empty optional, which equals no state and so is skipped.
    if (change && change->agent_status == state) return true;
  }
  return false;
}

TEST_F(PanexStandin, OwnInstanceUpReloadStop) {
  auto own = this->own();
  auto started = panex::server::ensure_up(own, 100, 30);
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_TRUE(*started);
  EXPECT_TRUE(std::filesystem::exists(*own.socket_path()));
  EXPECT_EQ(panex_test::read_file(*own.config_path), panex::server::config_text(100, 30));

  // The same call on a running server returns false: it was adopted, not started.
  auto adopted = panex::server::ensure_up(own, 100, 30);
  ASSERT_TRUE(adopted) << adopted.error().text();
  EXPECT_FALSE(*adopted);
  auto resized = panex::server::resize(own, 90, 20);
  EXPECT_TRUE(resized) << resized.error().text();

  auto stopped = panex::server::stop(own);
  ASSERT_TRUE(stopped) << stopped.error().text();
  EXPECT_FALSE(panex::server::answers(own));
  // Stopping is repeatable: with no server left, it still succeeds.
  EXPECT_TRUE(panex::server::stop(own)) << "nothing left to stop";

  // Started once more so that `stop_terminals` has something to stop. It takes no handle, so it
  // has to arrive at the same instance as `own()` by itself.
  ASSERT_TRUE(panex::server::ensure_up(own, 100, 30));
  testing::internal::CaptureStdout();
  EXPECT_EQ(wendle::stop_terminals(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vorn's terminals are stopped.\n");
  EXPECT_FALSE(panex::server::answers(own));
}

// The keeper's probe keeps its connection while the server runs, sees it
// gone, and finds a server started again.
TEST_F(PanexStandin, AProbeFollowsItsServerAcrossARestart) {
  auto own = this->own();
  ASSERT_TRUE(panex::server::ensure_up(own, 100, 30));
  panex::server::Probe probe(own);
  EXPECT_TRUE(probe.answers());
  EXPECT_TRUE(probe.answers()) << "again, over the kept connection";
  ASSERT_TRUE(panex::server::stop(own));
  EXPECT_FALSE(probe.answers());
  ASSERT_TRUE(panex::server::ensure_up(own, 100, 30));
  // The same probe object is asked throughout, so it must drop the dead connection and open a new
  // one.
  EXPECT_TRUE(probe.answers());
  ASSERT_TRUE(panex::server::stop(own));
}

TEST_F(PanexStandin, AnAgentsRoad) {
  panex::Flocket yours;
  ASSERT_TRUE(panex::server::start(yours));
  auto opened = panex::open_workspace(yours, work().string(), "Road test");
  ASSERT_TRUE(opened) << opened.error().text();
  // A reference into `opened`, which therefore has to stay alive for the rest of the test.
  const auto& pane = opened->root_pane;

  // Subscribed before the agent starts, so that none of its changes can slip by in between.
  auto events = panex::socket::Events::subscribe(*yours.socket_path(), {pane}, 1s);
  ASSERT_TRUE(events) << events.error().text();

  auto started = panex::start_with(yours, "ann", "claude", pane, {"--model", "opus"});
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_FALSE(*started);

  auto agents = panex::list_agents(yours);
  ASSERT_TRUE(agents) << agents.error().text();
  ASSERT_EQ(agents->size(), 1u);
  EXPECT_EQ((*agents)[0].name, "ann");
  EXPECT_EQ((*agents)[0].agent, "claude");
  EXPECT_EQ((*agents)[0].pane_id, pane);
  EXPECT_EQ((*agents)[0].cwd, work().string());
  // The same questions are put over the socket as well, and both ways must tell of the same agent.
  panex::socket::Client socket(*yours.socket_path());
  auto listed = socket.list_agents();
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ((*listed)[0].name, "ann");
  EXPECT_EQ(panex::pane_of(yours, "ann").value(), pane);
  auto panes = panex::list_panes(yours);
  ASSERT_TRUE(panes);
  EXPECT_TRUE(std::any_of(panes->begin(), panes->end(), [&](const auto& p) { return p.pane_id == pane; }));
  EXPECT_TRUE(panex::pane_size(yours, pane).value().has_value());

  // The text begins with dashes on purpose: it must reach the agent as typed text and not be taken
  // for an option, which the record confirms below.
  ASSERT_TRUE(panex::prompt(yours, "ann", "--clean up"));
  // The screen is read only once the agent is blocked; any earlier, its question might not be
  // drawn yet.
  ASSERT_TRUE(changes_to(*events, AgentState::Blocked));
  auto screen = panex::read(yours, "ann", panex::Source::Visible, std::nullopt, false);
  ASSERT_TRUE(screen) << screen.error().text();
  EXPECT_NE(screen->find("Bash command"), std::string::npos) << *screen;
  auto by_socket = socket.read_visible("ann");
  ASSERT_TRUE(by_socket) << by_socket.error().text();
  EXPECT_NE(by_socket->find("Bash command"), std::string::npos);
  auto processes = panex::foreground_processes(yours, pane);
  ASSERT_TRUE(processes) << processes.error().text();
  EXPECT_FALSE(processes->empty());

  testing::internal::CaptureStdout();
  EXPECT_EQ(wendle::agents(), 0);
  auto printed = testing::internal::GetCapturedStdout();
  // Compares the first line with its newline. If nothing was printed, `find` gives npos, adding 1
  // wraps to 0, and the empty string fails the comparison.
  EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "ann  claude    Needs you\n");
  EXPECT_NE(printed.find("\nann needs you:\n\n"), std::string::npos) << printed;

  ASSERT_TRUE(panex::send_key_sequence(yours, "ann", {"1"}));
  ASSERT_TRUE(changes_to(*events, AgentState::Done));

  // Read after the Done state, by when the key has been received and recorded.
  auto recorded = panex_test::read_file(record());
  EXPECT_NE(recorded.find("args --model opus\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("text --clean up\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("key 1\n"), std::string::npos) << recorded;

  ASSERT_TRUE(panex::server::stop(yours));
  // With the server gone, the listing is an error, not an empty list.
  auto after = panex::list_agents(yours);
  EXPECT_FALSE(after);
}

}  // namespace
