// What the app says about agents marked to keep going on Di duver and about
// their automatic moves: the mark switch and its explanation, "I'm leaving"
// and its outcome, the settings list of marks, the month's hours left and
// the notices of moves. Each text is looked up under its English key;
// the service's own sentences go through CoreWords::say, and a relative
// date comes from ICU in the shown language. Pure functions, any thread.
#pragma once

#include "vornkit/cloud_kit/cloud_marks.h"
#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/codable/date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornKit::CloudAutoWords {

std::string leavingNow();
std::string keepGoing();
std::string leaveButton();
std::string moveOne();
std::string movedState();
std::string movedHere();
std::string movingHere();
std::string settingsTitle();
std::string settingsRule();
std::string noneMarked();
// The month's hours are used up, so only "I'm leaving" moves anything.
std::string over();

std::string marked(const std::string& name);
std::string unmarked(const std::string& name);
// What "I'm leaving" did, by the number of agents moving.
std::string left(std::int64_t count, const std::optional<std::string>& name);
// What "I'm leaving" would do, by the number of agents that would move.
std::string leaving(std::int64_t count);
// The explanation beside an agent's mark switch; none: the agent isn't marked.
std::string detail(const std::optional<CloudAgentMark>& mark, CloudAway::Gate gate, VornShared::Date now);
std::string notice(const CloudAutoNotice& notice);
std::string hoursLeft(const CloudHours& hours);
// One line of the settings list of marks.
std::string row(const CloudAgentMark& mark, VornShared::Date now);
// How long ago a moment (seconds since 1970) was: "just now" under a
// minute (or in the future), else "5 min. ago", "2 hr. ago"...
std::string ago(std::int64_t at, VornShared::Date now);

}  // namespace VornKit::CloudAutoWords
