// A goal split into parts as the person edits it before starting it, and
// the conductor's list of runs as "conductor.list" sends it. A plain value
// used on the main queue; parts are addressed by position from 0 and wait
// for each other by number from 1.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/conductor_run.h"
#include "vornshared/models/conductor_split.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

struct ConductorDraft {
  static constexpr std::size_t mostParts = 6;
  static constexpr std::size_t fewestParts = 2;

  std::string goal;
  std::string name;
  std::vector<VornShared::ConductorPlan> parts;
  std::vector<VornShared::ConductorFolder> folders;
  std::vector<std::string> kinds;
  std::optional<std::string> note;
  bool proposed = false;  // the parts came from the AI service
  // Notes set from outside, such as the service's asking for a
  // confirmation; every edit empties them.
  std::vector<std::string> notes;

  ConductorDraft(std::string goal, std::string name, std::vector<VornShared::ConductorPlan> parts,
                 std::vector<VornShared::ConductorFolder> folders, std::vector<std::string> kinds,
                 std::optional<std::string> note, bool proposed);
  ConductorDraft(const VornShared::ConductorSplit& split, std::string goal);

  // A part like the last one (or the first offered kind and folder), up to mostParts.
  void add();
  // Removes the part and renumbers the waits of the others.
  void drop(std::ptrdiff_t index);
  // Makes `part` wait for `other`, or no longer.
  void toggleWait(std::ptrdiff_t part, std::ptrdiff_t other);

  bool startable() const { return !whyNot(); }
  std::optional<std::string> whyNot() const;
  // The branch of part 1 when some part works in an offered git folder.
  std::optional<std::string> firstBranch() const;

  bool operator==(const ConductorDraft&) const = default;
};

struct ConductorList {
  std::vector<VornShared::ConductorRun> runs;
  bool operator==(const ConductorList&) const = default;
};

inline auto json_record(const ConductorList*) {
  return json::record("ConductorList", json::required("runs", &ConductorList::runs));
}

}  // namespace VornKit
