// The replies that follow tasks: the list ("task.list"), one task's changed
// files ("task.changes") and one file's diff ("task.diff"), and the file
// names the speech recogniser should know ("voice.words").
#pragma once

#include "client/json_decode.h"
#include "models/task.h"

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

struct TaskFileDiff {
  struct Line {
    std::string kind;
    std::string text;
    std::optional<std::int64_t> old;   // its number before
    std::optional<std::int64_t> new_;  // its number after (the JSON key "new")
    bool operator==(const Line&) const = default;
  };
  struct Hunk {
    std::vector<Line> lines;
    bool operator==(const Hunk&) const = default;
  };

  std::string path;
  std::string state;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  bool truncated = false;
  std::vector<Hunk> hunks;
  std::optional<std::string> version;  // the file's current content, as an identifier
  bool operator==(const TaskFileDiff&) const = default;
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
inline auto jsonRecord(const TaskFileDiff::Line*) {
  using L = TaskFileDiff::Line;
  return record(required("kind", &L::kind), required("text", &L::text), optional("old", &L::old),
                optional("new", &L::new_));
}
inline auto jsonRecord(const TaskFileDiff::Hunk*) { return record(required("lines", &TaskFileDiff::Hunk::lines)); }
inline auto jsonRecord(const TaskFileDiff*) {
  using D = TaskFileDiff;
  return record(required("path", &D::path), required("state", &D::state), required("added", &D::added),
                required("removed", &D::removed), required("truncated", &D::truncated), required("hunks", &D::hunks),
                optional("version", &D::version));
}
inline auto jsonRecord(const VoiceWords*) { return record(required("files", &VoiceWords::files)); }

}  // namespace VornShared
