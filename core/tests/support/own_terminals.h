// A service over our own pane-server stand-in, for the tests that start
// real terminals: its home, inbox and setup, with the pane server up and
// the setup ready once `start` has run (call it from SetUp).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "panex/server.h"
#include "service/service.h"
#include "support/inbox_fixture.h"
#include "support/standin_home.h"

namespace panex_test {

struct OwnTerminals {
  StandinHome home{"claude"};
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clocks::real(), inbox_fixture::rules());
  locks::Shared<vorn::Setup> setup = locks::shared<vorn::Setup>("setup lock");
  service::Service service{inbox,
                           {{}, home.own()},
                           setup,
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock")};

  void start() {
    ASSERT_TRUE(panex::server::ensure_up(home.own(), 100, 30));
    setup->with([](vorn::Setup& s) { s.state = vorn::SetupState::ready; });
  }
};

}  // namespace panex_test
