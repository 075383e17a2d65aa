/*
 * Polls the simulated cloud and says its status as one line when it differs from the last one
 * said. The first read is posted at once, so it does not wait for the first tick.
 */
#include "fake_cloud.h"

#include <fmt/format.h>

namespace VornApp {

std::string cloudLine(const VornKit::CloudStatus& status) {
  auto line = fmt::format("Di duver: {} · {} · {} projects · {} going · {} marks",
                          VornShared::rawValue(status.machine), status.paired ? "paired" : "not paired",
                          status.projects.size(), status.going().size(), status.marks.size());
  if (status.signIn && !status.signIn->finished())
    line += fmt::format(" · signing in {} ({})", status.signIn->kind, VornShared::rawValue(status.signIn->state));
  return line;
}

void FakeCloudWatch::start(VornShared::MainQueue& main, VornKit::Clock& clock, VornKit::Duration every) {
  main.post([this] { read(); });
  timer_ = clock.every(every, [this, &main] { main.post([this] { read(); }); });
}

FakeCloudWatch::~FakeCloudWatch() {
  if (timer_) timer_->cancel();
}

void FakeCloudWatch::read() {
  VornKit::FakeCloud::forThisApp()->status(false, [this](VornKit::CloudResult<VornKit::CloudStatus> status) {
    // A failed read leaves last_ alone, so the same status coming back after a failure is not said
    // twice. The first successful read is always said, as last_ is still empty.
    if (!status || *status == last_) return;
    last_ = *status;
    say(cloudLine(*status));
  });
}

}  // namespace VornApp
