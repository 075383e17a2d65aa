#include "pane.h"

#include <gtest/gtest.h>
#include <poll.h>

namespace panex {
namespace {

// Whatever takes the program's output in, the server's loop or a client's
// read of the screen, leaves it marked for the agent's state to be read
// from: a dialog drawn while a client reads the screen still brings its
// state change.
TEST(PanexPane, OutputTakenInByAnyReadIsMarkedUnread) {
  auto pane = Pane::start({.cwd = "/", .argv = {"/bin/sh", "-c", "printf 'Do you want to proceed?'; exec sleep 60"}});
  ASSERT_TRUE(pane) << pane.error().message;
  Pane& p = **pane;
  const auto before = std::chrono::steady_clock::now();
  while (p.screen.read(Source::Visible, std::nullopt, false).find("proceed") == std::string::npos) {
    pollfd fd{p.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 10'000), 1) << "the program never drew";
    p.unread = false;
    ASSERT_TRUE(p.pump());  // as a read request takes it in
    EXPECT_TRUE(p.unread);
    EXPECT_GE(p.last_output, before);
  }
  p.end(true);
}

}  // namespace
}  // namespace panex
