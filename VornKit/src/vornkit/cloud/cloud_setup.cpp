/*
 * Turns a cloud status into one of three set-up stages, gives the words for a stage and measures
 * how long a run has taken. The model combines them: its run says whether the create request is
 * out, and the stage follows from that and the last status.
 */
#include "vornkit/cloud/cloud_setup.h"

#include "vornshared/words/localized.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace VornKit {

namespace CloudSetupStages {

// The range is checked before the cast, so 2 gives `ready` while 3 and -1 give none.
std::optional<CloudSetupStage> made(int raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<CloudSetupStage>(raw);
}

CloudSetupStage of(const std::optional<CloudStatus>& status, bool asking) {
  using M = CloudStatus::Machine;
  if (asking || !status) return CloudSetupStage::making;
  switch (status->machine) {
    case M::ready:
    case M::asleep:
    case M::waking:
      // A machine that is up, asleep or waking counts as ready once it is paired; unpaired it is
      // still starting.
      return status->paired ? CloudSetupStage::ready : CloudSetupStage::starting;
    case M::settingUp:
    case M::notPaired:
      return CloudSetupStage::starting;
    default:
      return CloudSetupStage::making;
  }
}

}  // namespace CloudSetupStages

std::string words(CloudSetupStage stage) {
  switch (stage) {
    case CloudSetupStage::making:
      return VornShared::L("Making your computer and its disk");
    case CloudSetupStage::starting:
      return VornShared::L("Starting it and pairing it with this Mac");
    case CloudSetupStage::ready:
      return VornShared::L("Ready");
  }
  return {};
}

bool CloudSetupRun::slow(VornShared::Date at) const {
  // Reaching the limit is enough: 150 seconds is slow, 149.9 isn't.
  return std::chrono::duration<double>(at - started).count() >= slowAfter;
}

std::string CloudSetupRun::elapsed(VornShared::Date at) const {
  auto whole = std::chrono::duration_cast<std::chrono::seconds>(at - started).count();
  if (whole < 0) whole = 0;
  char text[32];
  // Minutes don't turn into hours: 125 seconds gives 2:05 and 3725 gives 62:05.
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                static_cast<long long>(whole % 60));
  return text;
}

}  // namespace VornKit
