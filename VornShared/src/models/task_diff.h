// One file's diff since a task's snapshot ("task.diff"), also the reply of
// "conductor.diff": its hunks of lines and the version of the file's
// current content that review comments are tied to.
#pragma once

#include "client/json_decode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct TaskFileDiff {
  struct Line {
    std::string kind;  // the service's word: "added", "removed", "context"
    std::string text;
    std::optional<std::int64_t> old;   // the line's number before
    std::optional<std::int64_t> new_;  // its number after
    bool operator==(const Line&) const = default;
  };
  struct Hunk {
    std::vector<Line> lines;
    bool operator==(const Hunk&) const = default;
  };

  std::string path;
  std::string state;  // "lines" when the diff holds lines
  std::int64_t added = 0;
  std::int64_t removed = 0;
  bool truncated = false;
  std::vector<Hunk> hunks;
  std::optional<std::string> version;
  bool operator==(const TaskFileDiff&) const = default;
};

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

}  // namespace VornShared
