#include "registry.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

namespace panex {
namespace {

using namespace std::chrono_literals;

// A pane whose program neither draws nor is typed into is not looked at
// on the server's ticks, and with nothing else to do the server needs no
// clock at all: an idle pane costs nothing. Typing into it, or its
// output, has it looked at again.
TEST(PanexRegistry, AQuietPaneIsLeftAloneUntilItIsStirred) {
  Registry registry(Settings{.socket_path = "/nonexistent/panex.sock", .shell = "/bin/sh"});
  const auto opened = Clock::now();
  auto made = registry.handle("workspace.create", {{"cwd", "/"}}, opened);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(made));
  const std::string pane = std::get<nlohmann::json>(made)["root_pane"]["pane_id"];
  EXPECT_FALSE(registry.resting()) << "a pane that just opened is looked at";
  ASSERT_EQ(registry.stirred().size(), 1u);

  registry.tick(opened + 1h);
  EXPECT_TRUE(registry.resting()) << "quiet since it opened";
  EXPECT_TRUE(registry.stirred().empty());

  registry.handle("pane.send_text", {{"pane_id", pane}, {"text", "exit"}}, opened + 1h);
  EXPECT_FALSE(registry.resting()) << "typed into";
  registry.tick(opened + 2h);
  EXPECT_TRUE(registry.resting());

  // The shell's prompt, taken in as the server's loop takes output.
  Pane& only = *registry.panes().front();
  pollfd fd{only.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 10'000), 1) << "the shell never drew";
  ASSERT_TRUE(only.pump());
  EXPECT_FALSE(registry.resting()) << "its program drew";
  registry.end_all(true);
}

}  // namespace
}  // namespace panex
