// Comments the person leaves on lines of a task's diffs before they go to
// the task's agent together ("task.review"), and the texts around them.
// Plain values; the collected comments live in the app model.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/task_diff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

// Where a comment sits: a line of the file after the task, or, for a
// removed line, of the file before it.
struct ReviewSpot {
  std::string path;
  std::int64_t line = 0;
  bool removed = false;

  // The spot of a diff line; none when the line lacks the number it needs.
  static std::optional<ReviewSpot> of(const VornShared::TaskFileDiff::Line& line, const std::string& path);
  auto operator<=>(const ReviewSpot&) const = default;
};

struct ReviewComment {
  ReviewSpot spot;
  std::string version;  // the file's diff version it was written against
  std::string words;
  bool operator==(const ReviewComment&) const = default;
};

// The comment editor that is open.
struct ReviewEditing {
  std::string task;
  ReviewSpot spot;
  bool operator==(const ReviewEditing&) const = default;
};

struct ReviewOutcome {
  std::string outcome;  // "sent", "changed", a routing outcome, or the app's "empty" and "failed"
  std::optional<std::string> message;
  std::optional<std::string> target;
  std::optional<std::int64_t> comments;
  std::optional<std::vector<std::string>> paths;  // with "changed": the files that changed

  ReviewOutcome() = default;
  ReviewOutcome(std::string outcome, std::optional<std::string> message = std::nullopt,
                std::optional<std::vector<std::string>> paths = std::nullopt)
      : outcome(std::move(outcome)), message(std::move(message)), paths(std::move(paths)) {}
  bool operator==(const ReviewOutcome&) const = default;
};

inline auto json_record(const ReviewOutcome*) {
  using namespace VornShared;
  return json::record("ReviewOutcome", json::required("outcome", &ReviewOutcome::outcome),
                      json::field("message", &ReviewOutcome::message), json::field("target", &ReviewOutcome::target),
                      json::field("comments", &ReviewOutcome::comments), json::field("paths", &ReviewOutcome::paths));
}

namespace ReviewWords {

inline constexpr std::size_t most = 500;  // characters per comment

std::string count(std::int64_t comments);
std::string sendTo(const std::string& agent);
std::string place(const ReviewSpot& spot);
std::string sent(std::int64_t comments, const std::string& agent);
std::string changed(const std::vector<std::string>& paths);
std::string dropped(std::int64_t comments);

}  // namespace ReviewWords
}  // namespace VornKit
