// What the phone is told of a finished task and of one file's changes.
// Only the parts the phone-answering bridge fills are here so far: a
// changed file, what an undo did, and a file's diff.
#pragma once

#include "client/reply_decode.h"
#include "models/enum_words.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VornShared {

struct TaskOffer {
  struct Change {
    enum class How { added, edited, deleted };
    std::string path;
    How how = How::edited;

    const std::string& id() const { return path; }
    bool operator==(const Change&) const = default;
  };

  struct Undone {
    struct NotUndone {
      std::string what;
      std::string why;
      bool operator==(const NotUndone&) const = default;
    };
    std::int64_t restored = 0;  // how many files the undo put back
    std::vector<NotUndone> notUndone;
    bool operator==(const Undone&) const = default;
  };
};

struct TaskDiff {
  enum class State { lines, notText, tooLarge, folder, noCopy, refused };

  struct Line {
    enum class Kind { same, added, removed };
    Kind kind = Kind::same;
    std::string text;
    std::optional<std::int64_t> old;   // its number before the task, where it has one
    std::optional<std::int64_t> new_;  // and after
    bool operator==(const Line&) const = default;
  };

  struct Hunk {
    std::vector<Line> lines;
    bool operator==(const Hunk&) const = default;
  };

  std::string taskId;
  std::string path;
  State state = State::refused;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  bool truncated = false;  // the service shortened the diff
  bool cut = false;        // fitting it for the phone shortened it
  std::vector<Hunk> hunks;
  std::optional<std::string> said;  // a sentence for the person, such as why it was refused

  // The state a text names; a text that names none is refused.
  static State stateFrom(std::string_view text);
  bool operator==(const TaskDiff&) const = default;
};

constexpr auto json_enum(const TaskOffer::Change::How*) {
  using H = TaskOffer::Change::How;
  return json::words<TaskOffer::Change::How>({{"added", H::added}, {"edited", H::edited}, {"deleted", H::deleted}});
}
constexpr auto json_enum(const TaskDiff::State*) {
  using S = TaskDiff::State;
  return json::words<TaskDiff::State>({{"lines", S::lines},
                                       {"not_text", S::notText},
                                       {"too_large", S::tooLarge},
                                       {"folder", S::folder},
                                       {"no_copy", S::noCopy},
                                       {"refused", S::refused}});
}
constexpr auto json_enum(const TaskDiff::Line::Kind*) {
  using K = TaskDiff::Line::Kind;
  return json::words<TaskDiff::Line::Kind>({{"same", K::same}, {"added", K::added}, {"removed", K::removed}});
}

inline auto json_record(const TaskDiff::Line*) {
  return json::record("Line", json::required("kind", &TaskDiff::Line::kind),
                      json::required("text", &TaskDiff::Line::text), json::field("old", &TaskDiff::Line::old),
                      json::field("new", &TaskDiff::Line::new_));
}
inline auto json_record(const TaskDiff::Hunk*) {
  return json::record("Hunk", json::required("lines", &TaskDiff::Hunk::lines));
}

}  // namespace VornShared
