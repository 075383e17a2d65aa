// With --fake-cloud the app tries the cloud on the simulated machine
// (VORN_FAKE_CLOUD=new starts it with none): its status is read at every
// poll, as a cloud screen would, and a line is said whenever it changed.
// Lives on the main queue; the timer only posts there.
#pragma once

#include "cloud/cloud_kit.h"
#include "helpers/clock.h"
#include "runtime/main_queue.h"
#include "say.h"

#include <memory>
#include <optional>
#include <string>

namespace VornApp {

// "Di duver: ready · paired · 2 projects · 1 going · 3 marks", and the sign-in while one runs.
std::string cloudLine(const VornKit::CloudStatus& status);

class FakeCloudWatch {
 public:
  // Reads every `every` from `clock`'s timer thread, posting to `main`.
  void start(VornShared::MainQueue& main, VornKit::Clock& clock, VornKit::Duration every);
  ~FakeCloudWatch();

 private:
  void read();

  std::shared_ptr<VornKit::Timer> timer_;
  std::optional<VornKit::CloudStatus> last_;
};

}  // namespace VornApp
