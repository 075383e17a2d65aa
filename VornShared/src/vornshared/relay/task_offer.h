// What the phone is told of a finished task (the "recap" message), its
// request for one changed file's diff ("diff_request") and the diff that
// answers it ("diff"), fitted to what a relay message may carry.
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/question_offer.h"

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

  enum class NoUndo { unavailable, onMac };

  std::string taskId;
  std::string agent;
  std::string kind;
  std::string project;
  std::string line;
  std::int64_t changed = 0;
  std::vector<Change> changes;
  std::int64_t more = 0;  // changes the list leaves out
  std::optional<QuestionOffer> undo;
  std::optional<NoUndo> noUndo;
  std::optional<Undone> undone;
  std::int64_t at = 0;
  std::optional<std::string> title;
  std::optional<bool> failed;
  std::optional<QuestionOffer> retry;
  std::optional<bool> diffs;  // the phone may ask for the listed changes' diffs

  const std::string& id() const { return taskId; }
  bool operator==(const TaskOffer&) const = default;
};

struct DiffRequest {
  std::string taskId;
  std::string path;
  std::string deviceId;
  bool operator==(const DiffRequest&) const = default;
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

  static constexpr std::size_t most = 32768;    // bytes the Mac room fits every diff to
  static constexpr std::size_t lineMost = 400;  // characters one fitted line keeps

  // The state a text names; a text that names none is refused.
  static State stateFrom(std::string_view text);
  // The diff's first hunks and lines whose relay JSON stays within `limit`
  // bytes, long lines shortened; `cut` says whether anything was left out.
  TaskDiff fitted(std::size_t limit) const;
  static TaskDiff refused(const DiffRequest& request, std::string said);
  // The task id, a line feed, the path.
  static std::string key(std::string_view taskId, std::string_view path);
  bool operator==(const TaskDiff&) const = default;
};

constexpr auto json_enum(const TaskOffer::Change::How*) {
  using H = TaskOffer::Change::How;
  return json::words<TaskOffer::Change::How>({{"added", H::added}, {"edited", H::edited}, {"deleted", H::deleted}});
}
constexpr auto json_enum(const TaskOffer::NoUndo*) {
  using N = TaskOffer::NoUndo;
  return json::words<N>({{"unavailable", N::unavailable}, {"on_mac", N::onMac}});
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

// A state word that names none of the states reads as refused.
inline std::expected<TaskDiff::State, std::string> json_decode(const nlohmann::json& value, const TaskDiff::State*) {
  if (!value.is_string()) return std::unexpected("expects a text");
  return TaskDiff::stateFrom(value.get<std::string>());
}

inline auto json_record(const TaskOffer::Change*) {
  using C = TaskOffer::Change;
  return json::record("Change", json::required("path", &C::path), json::required("how", &C::how));
}
inline auto json_record(const TaskOffer::Undone::NotUndone*) {
  using N = TaskOffer::Undone::NotUndone;
  return json::record("NotUndone", json::required("what", &N::what), json::required("why", &N::why));
}
inline auto json_record(const TaskOffer::Undone*) {
  using U = TaskOffer::Undone;
  return json::record("Undone", json::required("restored", &U::restored), json::required("not_undone", &U::notUndone));
}
inline auto json_record(const TaskOffer*) {
  using T = TaskOffer;
  return json::record(
      "TaskOffer", json::required("task_id", &T::taskId), json::required("agent", &T::agent),
      json::required("kind", &T::kind), json::required("project", &T::project), json::required("line", &T::line),
      json::required("changed", &T::changed), json::required("changes", &T::changes), json::required("more", &T::more),
      json::field("undo", &T::undo), json::field("no_undo", &T::noUndo), json::field("undone", &T::undone),
      json::required("at", &T::at), json::field("title", &T::title), json::field("failed", &T::failed),
      json::field("retry", &T::retry), json::field("diffs", &T::diffs));
}
inline auto json_record(const DiffRequest*) {
  using D = DiffRequest;
  return json::record("DiffRequest", json::required("task_id", &D::taskId), json::required("path", &D::path),
                      json::required("device_id", &D::deviceId));
}
inline auto json_record(const TaskDiff::Line*) {
  return json::record("Line", json::required("kind", &TaskDiff::Line::kind),
                      json::required("text", &TaskDiff::Line::text), json::field("old", &TaskDiff::Line::old),
                      json::field("new", &TaskDiff::Line::new_));
}
inline auto json_record(const TaskDiff::Hunk*) {
  return json::record("Hunk", json::required("lines", &TaskDiff::Hunk::lines));
}
inline auto json_record(const TaskDiff*) {
  using D = TaskDiff;
  return json::record("TaskDiff", json::required("task_id", &D::taskId), json::required("path", &D::path),
                      json::required("state", &D::state), json::required("added", &D::added),
                      json::required("removed", &D::removed), json::required("truncated", &D::truncated),
                      json::required("cut", &D::cut), json::required("hunks", &D::hunks),
                      json::field("said", &D::said));
}

}  // namespace VornShared
