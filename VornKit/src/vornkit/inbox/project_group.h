// The inbox grouped by project, which also fixes the order of its rows;
// the agents of a conductor run get a group of their own per run.
#pragma once

#include "vornshared/models/entry.h"

#include <optional>
#include <string>
#include <vector>

namespace VornKit {

struct ProjectGroup {
  std::optional<std::string> project;
  std::optional<std::string> root;
  std::vector<VornShared::Entry> entries;
  std::optional<std::string> conductor;  // the run the group stands for

  // The root, else the project, else "".
  std::string id() const;

  // Entries joined by their root, else project, else folder, in the order
  // of each group's first entry.
  static std::vector<ProjectGroup> grouping(std::vector<VornShared::Entry> entries);
  // Moves entries with a conductor mark out of `groups` into one group per
  // run, each sorted by part; run groups follow in `order` (runs not in it
  // last) after the project groups that still have entries.
  static std::vector<ProjectGroup> conducting(std::vector<ProjectGroup> groups, const std::vector<std::string>& order);

  bool operator==(const ProjectGroup&) const = default;
};

}  // namespace VornKit
