// The id of one run of the service, the prefix of every question and
// allowance id: 16 lowercase hexadecimal digits that differ on every start,
// so ids of an earlier run never match ids of this one.
#pragma once

#include <string>

#include "base/clock/clock.h"

namespace inbox {

// The keyed hash of the creation time, with a key drawn once per process.
std::string make_run_id(clocks::Wall created);

}  // namespace inbox
