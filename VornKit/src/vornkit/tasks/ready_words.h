// A finished task whose changes still wait for a commit or a push is ready:
// since when, how its card and group are labelled, and the waiting line
// that reminds the person of unpushed work. Pure functions.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/models/task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornKit {

// What the changes of a done, not failed task with git facts wait for.
std::optional<std::string> waiting(const VornShared::TaskRecap& recap);
// Since when a ready task waits, when the service says.
std::optional<VornShared::Date> waitingSince(const VornShared::TaskRecap& recap);

namespace ReadyWords {

std::string group();
// "Ready to commit", "Ready to push", "Pull request #12 open", …; none before the task is done.
std::optional<std::string> state(const VornShared::TaskRecap& recap);
std::string waitingLine(std::int64_t count);
std::string reminderTitle(const std::string& name);
std::string branchTitle(const std::string& branch);
std::string branchBody(const std::string& project);

}  // namespace ReadyWords
}  // namespace VornKit
