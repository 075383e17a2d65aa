// A task's recap: what its agent's launch record, inbox entry and session
// say of it now, stored back into the task's record. Each lock is taken
// alone and released before the next.
#pragma once

#include <expected>
#include <string>

#include "parts/parts.h"
#include "failure/failure.h"
#include "task/task.h"

namespace task_start {

// The failure of a task request that can't be done: "not_built" with the
// sentence.
service::Failure not_built(std::string message);

// "Vorn has no task {id}. It may have been cleared, or Vorn restarted."
service::Failure unknown_task(const std::string& task_id);

// The recap of a task, after looking at its agent (launch, inbox entry,
// session), stored back into the record; "not_built" for an unknown id.
std::expected<task::Recap, service::Failure> task_recap(parts::Parts& service, const std::string& task_id);
// The same without the commit facts, which ask git: for the away watch,
// which recaps every task each sweep.
std::expected<task::Recap, service::Failure> recap_seen(parts::Parts& service, const std::string& task_id);

}  // namespace task_start
