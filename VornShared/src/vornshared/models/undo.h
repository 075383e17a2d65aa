// The replies of undoing a task: why it can't be undone
// ("snapshot.why_not"), the folder's changes since the snapshot
// ("snapshot.changes") and what a restore would put back ("snapshot.plan").
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VornShared {

struct FolderChange {
  enum class Kind { added, edited, deleted };
  std::string path;
  Kind change = Kind::edited;  // any other word fails the whole reply
  bool operator==(const FolderChange&) const = default;
};

constexpr auto json_enum(const FolderChange::Kind*) {
  using K = FolderChange::Kind;
  return json::words<FolderChange::Kind>({{"added", K::added}, {"edited", K::edited}, {"deleted", K::deleted}});
}

struct FolderChanges {
  std::vector<FolderChange> changes;
  bool operator==(const FolderChanges&) const = default;
};

struct WhyNot {
  std::optional<std::string> whyNot;  // none when the task can be undone
  bool operator==(const WhyNot&) const = default;
};

struct UndoPlan {
  std::vector<FolderChange> byTask;    // what the agent changed
  std::vector<FolderChange> byOthers;  // changed while it worked, not by it
  bool recordFound = false;            // the agent's record of its changes was there
  std::vector<std::string> alsoByYou;  // changed by the agent and again after it

  // The agent's changes that were changed again after it, in its order.
  std::vector<FolderChange> alsoChanged() const {
    std::vector<FolderChange> out;
    for (const auto& change : byTask)
      if (std::find(alsoByYou.begin(), alsoByYou.end(), change.path) != alsoByYou.end()) out.push_back(change);
    return out;
  }
  bool needsAChoice() const { return !byOthers.empty() || !alsoByYou.empty(); }
  bool operator==(const UndoPlan&) const = default;
};

inline auto json_record(const FolderChange*) {
  return json::record("FolderChange", json::required("path", &FolderChange::path),
                      json::required("change", &FolderChange::change));
}
inline auto json_record(const FolderChanges*) {
  return json::record("FolderChanges", json::required("changes", &FolderChanges::changes));
}
inline auto json_record(const WhyNot*) { return json::record("WhyNot", json::field("why_not", &WhyNot::whyNot)); }
inline auto json_record(const UndoPlan*) {
  return json::record(
      "UndoPlan", json::required("by_task", &UndoPlan::byTask), json::required("by_others", &UndoPlan::byOthers),
      json::required("record_found", &UndoPlan::recordFound), json::required("also_by_you", &UndoPlan::alsoByYou));
}

}  // namespace VornShared
