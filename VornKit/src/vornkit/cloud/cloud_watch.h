// When the app reads the cloud machine's status again: 2 seconds after the
// last read began while the person looks at the cloud or the cloud is busy,
// else 30 seconds after it. Reads happen only at the poll's step, so they
// never come more often than the polls. A plain value, any thread.
#pragma once

#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/codable/date.h"

#include <optional>

namespace VornKit {

struct CloudWatch {
  static constexpr double busyEvery = 2;   // seconds
  static constexpr double idleEvery = 30;  // seconds

  // When the last read began; none before the first and after the person began looking.
  std::optional<VornShared::Date> last;

  bool due(VornShared::Date now, const std::optional<CloudStatus>& status, bool looking) const;
  // Something is under way: the machine changes, a transfer runs or a sign-in waits.
  static bool busy(const std::optional<CloudStatus>& status);
  bool operator==(const CloudWatch&) const = default;
};

}  // namespace VornKit
