// The live line of a working agent: what it is doing now and for how long
// ("Editing main.c · 2m 10s"). Step words carry file names and commands, so
// they are built in English and translated whole by CoreWords::say.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"

#include <optional>
#include <string>

namespace VornShared::LiveStep {

// Nothing unless the agent is working and doesn't need the person, and
// there is a step or a turn start to speak of.
std::optional<std::string> line(const Entry& entry, Date at, bool coarse);
// "Editing main.c", "Reading 3 files", "Running a command", …
std::string english(const Step& step);
// Coarse: "%lld min" from a minute on, else nothing. Fine: "1h 05m", "5m 3s", "42s".
std::optional<std::string> clock(double seconds, bool coarse);

}  // namespace VornShared::LiveStep
