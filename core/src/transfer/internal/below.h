// Opening what lies below a folder one component at a time from the opened
// folder (openat, O_NOFOLLOW), so that a link put in place of a folder or
// a file while we walk leads nowhere else. No state; any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "process/process.h"

namespace transfer::internal {

// The folder as it was named (a link there is followed: naming it was the
// person's choice); -1 with errno when it isn't a folder.
process::Fd open_folder(const std::filesystem::path& folder);

// The entry named by `rel` ("/"-joined, plain components) below the
// opened folder: each folder on the way opened without following a link,
// the last component with `flags` and O_NOFOLLOW. -1 with errno when any
// part fails.
process::Fd open_below(int folder, std::string_view rel, int flags);

}  // namespace transfer::internal
