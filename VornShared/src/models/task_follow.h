// The replies that follow tasks: the list ("task.list"), one task's changed
// files ("task.changes"; each file's diff is in task_diff.h), and the file
// names the speech recogniser should know ("voice.words").
#pragma once

#include "client/json_decode.h"
#include "models/task.h"
#include "models/task_diff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct TaskList {
  std::vector<TaskRecap> tasks;
  bool operator==(const TaskList&) const = default;
};

struct TaskChanges {
  struct Change {
    std::string path;
    std::string how;  // the service's word for the change
    const std::string& id() const { return path; }
    bool operator==(const Change&) const = default;
  };
  std::string folder;
  std::vector<Change> changes;
  std::optional<std::string> note;
  bool operator==(const TaskChanges&) const = default;
};

struct VoiceWords {
  std::vector<std::string> files;
  bool operator==(const VoiceWords&) const = default;
};

inline auto jsonRecord(const TaskList*) { return record(required("tasks", &TaskList::tasks)); }
inline auto jsonRecord(const TaskChanges::Change*) {
  return record(required("path", &TaskChanges::Change::path), required("how", &TaskChanges::Change::how));
}
inline auto jsonRecord(const TaskChanges*) {
  return record(required("folder", &TaskChanges::folder), required("changes", &TaskChanges::changes),
                optional("note", &TaskChanges::note));
}
inline auto jsonRecord(const VoiceWords*) { return record(required("files", &VoiceWords::files)); }

}  // namespace VornShared
