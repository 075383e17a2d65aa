// The sentences shown for a conductor run, a part, a project and an
// agent's place in a run.
#pragma once

#include "vornshared/models/conductor_mark.h"
#include "vornshared/models/conductor_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared::ConductorWords {

// The numbers as one list phrase: "1, 2, and 3".
std::string numbers(const std::vector<std::int64_t>& numbers);
// "All 3 parts done · 4 files changed", or its counts: "1 needs you · 2 working".
std::string summary(const ConductorRun& run);
// What a part is at: waiting for others, held on a conflict, or the service's line.
std::string line(const ConductorRun::Part& part);
// How the project's branches came together; nothing before they did.
std::optional<std::string> together(const ConductorRun::Project& project);
// "Part 2 of 3".
std::string tag(const ConductorMark& mark);

}  // namespace VornShared::ConductorWords
