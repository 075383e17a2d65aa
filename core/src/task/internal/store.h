// The "tasks lock": the task records and the preferences file are changed
// only under it.
#pragma once

#include <mutex>

namespace task::internal {

std::mutex& tasks_lock();

}  // namespace task::internal
