// One file's diff since a task's snapshot ("task.diff"), also the reply of
// "conductor.diff": its hunks of lines and the version of the file's
// current content that review comments are tied to.
#pragma once

#include "vornshared/codable/reply_decode.h"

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

inline auto json_record(const TaskFileDiff::Line*) {
  using L = TaskFileDiff::Line;
  return json::record("Line", json::required("kind", &L::kind), json::required("text", &L::text),
                      json::field("old", &L::old), json::field("new", &L::new_));
}
inline auto json_record(const TaskFileDiff::Hunk*) {
  return json::record("Hunk", json::required("lines", &TaskFileDiff::Hunk::lines));
}
inline auto json_record(const TaskFileDiff*) {
  using D = TaskFileDiff;
  return json::record("TaskFileDiff", json::required("path", &D::path), json::required("state", &D::state),
                      json::required("added", &D::added), json::required("removed", &D::removed),
                      json::required("truncated", &D::truncated), json::required("hunks", &D::hunks),
                      json::field("version", &D::version));
}

}  // namespace VornShared
