// A file's diff as a person reads one in a terminal: the file's header with
// its counts, each hunk's "@@" line, then its lines with their numbers,
// "+" and "-" lines in their own looks, and the review comments left on a
// line right under it. A plain function of the service's diff.
#pragma once

#include "say.h"

#include "vornkit/tasks/review.h"
#include "vornshared/models/task_diff.h"

#include <vector>

namespace VornApp {

std::vector<Line> diffPage(const VornShared::TaskFileDiff& diff, const std::vector<VornKit::ReviewComment>& comments);

}  // namespace VornApp
