// The service's replies that only the phone-answering bridge reads. Every
// key named here is required; others are ignored.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/task_offer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VornShared::PhoneReplies {

// "inbox.toggle"
struct Toggled {
  // The initial value does not stand in for a missing key: "ticked" is required, so a reply
  // without it is not read as unticked.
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
  // Holds just the path. Other keys the service sends with a change are ignored, unlike
  // Changes::Change, which also requires "how".
  struct Change {
    std::string path;
  };
  std::vector<Change> byTask;
  std::vector<Change> byOthers;
  // Bare strings, whereas the two lists above hold objects with a "path" key; the element types
  // must follow the reply's shape.
  std::vector<std::string> alsoByYou;
};

// "snapshot.restore"
struct Done {
  struct Item {
    std::string what;
    std::string why;
  };
  std::vector<std::string> restored;
  // Required even when everything was restored, so such a reply must still carry "cannot_undo", as
  // an empty list.
  std::vector<Item> cannotUndo;
};

// "task.diff"
struct CoreDiff {
  std::string state;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  bool truncated = false;
  // Decoded straight into TaskDiff's own hunk type, so a change to that type also changes what
  // this reply has to contain.
  std::vector<TaskDiff::Hunk> hunks;
};

// The pointer parameter is unnamed and never read; its type alone selects the overload. A new
// reply type needs an overload of its own, as does each record nested in it.
inline auto json_record(const Toggled*) { return json::record("Toggled", json::required("ticked", &Toggled::ticked)); }
inline auto json_record(const Changes::Change*) {
  return json::record("Change", json::required("path", &Changes::Change::path),
                      json::required("how", &Changes::Change::how));
}
inline auto json_record(const Changes*) {
  return json::record("Changes", json::required("changes", &Changes::changes));
}
// Shares the record name "Change" with Changes::Change, but the pointer type keeps the two
// overloads apart.
inline auto json_record(const Plan::Change*) {
  return json::record("Change", json::required("path", &Plan::Change::path));
}
// The quoted names are the service's keys and differ from the members' spelling (by_task fills
// byTask), so renaming a member must leave the string alone.
inline auto json_record(const Plan*) {
  return json::record("Plan", json::required("by_task", &Plan::byTask), json::required("by_others", &Plan::byOthers),
                      json::required("also_by_you", &Plan::alsoByYou));
}
inline auto json_record(const Done::Item*) {
  return json::record("Item", json::required("what", &Done::Item::what), json::required("why", &Done::Item::why));
}
inline auto json_record(const Done*) {
  return json::record("Done", json::required("restored", &Done::restored),
                      json::required("cannot_undo", &Done::cannotUndo));
}
inline auto json_record(const CoreDiff*) {
  return json::record("CoreDiff", json::required("state", &CoreDiff::state), json::required("added", &CoreDiff::added),
                      json::required("removed", &CoreDiff::removed), json::required("truncated", &CoreDiff::truncated),
                      json::required("hunks", &CoreDiff::hunks));
}

}  // namespace VornShared::PhoneReplies
