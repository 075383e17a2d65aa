// The service's replies that only the phone-answering bridge reads. Every
// key named here is required; others are ignored.
#pragma once

#include "client/json_decode.h"
#include "relay/task_offer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VornShared::PhoneReplies {

// "inbox.toggle"
struct Toggled {
  bool ticked = false;
};

// "task.changes"
struct Changes {
  struct Change {
    std::string path;
    std::string how;
  };
  std::vector<Change> changes;
};

// "snapshot.plan"
struct Plan {
  // Carries a path alone; Changes::Change also has a how.
  struct Change {
    std::string path;
  };
  std::vector<Change> byTask;
  std::vector<Change> byOthers;
  // Plain strings, unlike the two lists above, whose entries are objects with a path.
  std::vector<std::string> alsoByYou;
};

// "snapshot.restore"
struct Done {
  // Pairs a what with a why; the restored entries are plain strings with no reason.
  struct Item {
    std::string what;
    std::string why;
  };
  std::vector<std::string> restored;
  std::vector<Item> cannotUndo;
};

// "task.diff"
struct CoreDiff {
  std::string state;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  bool truncated = false;
  // The element type comes from relay/task_offer.h, so a change to the hunk there also changes
  // what this reply holds.
  std::vector<TaskDiff::Hunk> hunks;
};

// The pointer parameter only picks the overload by type: it is unnamed and never read, so no
// Toggled object is needed.
inline auto jsonRecord(const Toggled*) { return record(required("ticked", &Toggled::ticked)); }
inline auto jsonRecord(const Changes::Change*) {
  return record(required("path", &Changes::Change::path), required("how", &Changes::Change::how));
}
inline auto jsonRecord(const Changes*) { return record(required("changes", &Changes::changes)); }
inline auto jsonRecord(const Plan::Change*) { return record(required("path", &Plan::Change::path)); }
// Keys are spelled here in snake_case, while decodeFields names the same fields in camelCase. A
// field added to one list belongs in the other too.
inline auto jsonRecord(const Plan*) {
  return record(required("by_task", &Plan::byTask), required("by_others", &Plan::byOthers),
                required("also_by_you", &Plan::alsoByYou));
}
inline auto jsonRecord(const Done::Item*) {
  return record(required("what", &Done::Item::what), required("why", &Done::Item::why));
}
inline auto jsonRecord(const Done*) {
  return record(required("restored", &Done::restored), required("cannot_undo", &Done::cannotUndo));
}
inline auto jsonRecord(const CoreDiff*) {
  return record(required("state", &CoreDiff::state), required("added", &CoreDiff::added),
                required("removed", &CoreDiff::removed), required("truncated", &CoreDiff::truncated),
                required("hunks", &CoreDiff::hunks));
}

}  // namespace VornShared::PhoneReplies
