// What the app knows of the cloud machine, as far as the work reminders
// read it: the moves of projects between the Mac and the cloud machine, and
// the project folders there with the Mac folder each came from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VornKit {

struct CloudTransfer {
  enum class Direction { toCloud, toMac };
  enum class Phase { packing, sealing, uploading, waiting, downloading, opening, unpacking, starting, done, failed };
  struct Result {
    std::optional<std::string> branch;  // the branch that took the work back on the Mac
    bool operator==(const Result&) const = default;
  };

  Direction direction = Direction::toCloud;
  std::string project;
  Phase phase = Phase::packing;
  std::optional<Result> result;
  bool operator==(const CloudTransfer&) const = default;
};

struct CloudProject {
  struct Origin {
    std::string macName;
    std::string path;  // may begin with "~"
    bool operator==(const Origin&) const = default;
  };

  std::string name;
  std::optional<Origin> origin;
  bool operator==(const CloudProject&) const = default;
};

struct CloudStatus {
  std::vector<CloudTransfer> transfers;
  std::vector<CloudProject> projects;
  bool operator==(const CloudStatus&) const = default;
};

}  // namespace VornKit
