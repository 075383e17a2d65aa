// The replies that follow tasks: the list ("task.list"), one task's changed
// files ("task.changes"; each file's diff is in task_diff.h), and the file
// names the speech recogniser should know ("voice.words").
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/task.h"
#include "vornshared/models/task_diff.h"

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

inline auto json_record(const TaskList*) { return json::record("TaskList", json::required("tasks", &TaskList::tasks)); }
inline auto json_record(const TaskChanges::Change*) {
  return json::record("Change", json::required("path", &TaskChanges::Change::path),
                      json::required("how", &TaskChanges::Change::how));
}
inline auto json_record(const TaskChanges*) {
  return json::record("TaskChanges", json::required("folder", &TaskChanges::folder),
                      json::required("changes", &TaskChanges::changes), json::field("note", &TaskChanges::note));
}
inline auto json_record(const VoiceWords*) {
  return json::record("VoiceWords", json::required("files", &VoiceWords::files));
}

}  // namespace VornShared
