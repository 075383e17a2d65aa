// One run of the conductor, as "conductor.list" lists it. Only its identity
// is read so far: the app orders the inbox's run groups by it.
#pragma once

#include <string>

namespace VornShared {

struct ConductorRun {
  std::string runId;
  bool operator==(const ConductorRun&) const = default;
};

}  // namespace VornShared
