// How far the making of a new cloud machine has come: the stage shown while
// it is made, started and paired with this Mac, and the run the person
// began, with its start, whether the create request is still out and how
// it failed. Plain values, any thread; the run lives in memory only.
#pragma once

#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/codable/date.h"

#include <array>
#include <optional>
#include <string>

namespace VornKit {

enum class CloudSetupStage { making = 0, starting = 1, ready = 2 };

inline constexpr std::array<CloudSetupStage, 3> cloudSetupStages{CloudSetupStage::making, CloudSetupStage::starting,
                                                                 CloudSetupStage::ready};

namespace CloudSetupStages {
// None outside 0-2.
std::optional<CloudSetupStage> made(int raw);
// The stage a status shows; always `making` while the create request is out.
CloudSetupStage of(const std::optional<CloudStatus>& status, bool asking);
}  // namespace CloudSetupStages

// In the person's language.
std::string words(CloudSetupStage stage);

struct CloudSetupRun {
  static constexpr double slowAfter = 150;  // seconds

  VornShared::Date started;
  bool asking = true;  // the create request hasn't returned
  std::optional<std::string> failed;

  explicit CloudSetupRun(VornShared::Date started) : started(started) {}
  bool slow(VornShared::Date at) const;
  // "m:ss" since the start; 0:00 before it.
  std::string elapsed(VornShared::Date at) const;
  bool operator==(const CloudSetupRun&) const = default;
};

}  // namespace VornKit
