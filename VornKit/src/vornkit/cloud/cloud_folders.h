// Folders of this Mac worth bringing over to the cloud machine: those its
// agents work in, then those of its recent tasks, each once, never "/", the
// home folder or a folder of the machine itself. A plain value, any thread.
#pragma once

#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/task.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

struct CloudFolderSuggestion {
  std::string path;  // absolute, without a trailing "/"
  std::string why;
  bool onCloud = false;  // a project made from it is on the machine already

  const std::string& id() const { return path; }
  std::string name() const;

  // Agents' folders in inbox order, then tasks' in task order; at most `limit`.
  static std::vector<CloudFolderSuggestion> from(const std::vector<VornShared::Entry>& entries,
                                                 const std::vector<VornShared::TaskRecap>& tasks,
                                                 const std::optional<CloudStatus>& status, const std::string& home,
                                                 std::size_t limit);
  bool operator==(const CloudFolderSuggestion&) const = default;
};

}  // namespace VornKit
