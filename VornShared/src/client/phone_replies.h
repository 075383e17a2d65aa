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
  struct Change {
    std::string path;
  };
  std::vector<Change> byTask;
  std::vector<Change> byOthers;
  std::vector<std::string> alsoByYou;
};

// "snapshot.restore"
struct Done {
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
  std::vector<TaskDiff::Hunk> hunks;
};

void decodeFields(Fields& f, Toggled& t);
void decodeFields(Fields& f, Changes::Change& c);
void decodeFields(Fields& f, Changes& c);
void decodeFields(Fields& f, Plan::Change& c);
void decodeFields(Fields& f, Plan& p);
void decodeFields(Fields& f, Done::Item& i);
void decodeFields(Fields& f, Done& d);
void decodeFields(Fields& f, CoreDiff& d);

}  // namespace VornShared::PhoneReplies
