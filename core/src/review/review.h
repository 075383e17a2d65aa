// Review comments: the person's comments on single lines of a task's diff,
// checked against the file's current diff, cleaned and turned into one
// message to type into the task's agent. A file that changed since its
// comments were written is named instead, and none of its comments is sent.
//
// Pure functions over the diffs they are handed; no state, no locks.
//
//   auto prepared = review::prepare(params.comments, [&](std::string_view path) {
//     return file_diff_of(task, path);  // the task's snapshot store
//   });
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/decode.h"

namespace review {

inline constexpr std::size_t kMostComments = 50;
inline constexpr std::size_t kLongestComment = 500;

// One comment as the app sends it.
struct Comment {
  std::string path;
  std::string version;     // of the file's diff the comment was written on
  std::uint64_t line = 0;  // in the new text, or the old one for a removed line
  bool removed = false;
  std::string text;
};
inline auto json_record(const Comment*) {
  return json::record("Comment", json::required("path", &Comment::path), json::required("version", &Comment::version),
                      json::required("line", &Comment::line), json::field("removed", &Comment::removed),
                      json::required("text", &Comment::text));
}

// A file's diff as the task's snapshot store reads it, as far as comments
// are placed on it: only the state "lines" has lines.
enum class LineKind : std::uint8_t { same, added, removed };
struct DiffLine {
  LineKind kind = LineKind::same;
  std::optional<std::uint64_t> old_line;
  std::optional<std::uint64_t> new_line;
  std::string text;
};
struct FileDiff {
  std::string state;  // "lines", "not_text", "too_large", "folder", "no_copy"
  std::optional<std::string> version;
  std::vector<std::vector<DiffLine>> hunks;
};

// A path's diff, or the store's sentence for the person.
using DiffOf = std::function<std::expected<FileDiff, std::string>(std::string_view path)>;

struct Message {
  std::string text;
  std::size_t comments = 0;
};
// The files whose comments no longer fit their diff, each named once.
struct Changed {
  std::vector<std::string> paths;
};
using Prepared = std::variant<Message, Changed>;

// The message, the changed files, or a refusal sentence.
std::expected<Prepared, std::string> prepare(const std::vector<Comment>& comments, const DiffOf& diff_of);

// The comment's text on one line, or the refusal sentence.
std::expected<std::string, std::string> cleaned(std::string_view text);

struct Placed {
  std::size_t position = 0;          // among all the diff's lines, from 0
  std::optional<std::string> quote;  // a removed line's text
};
std::optional<Placed> placed(const FileDiff& diff, const Comment& comment);

std::optional<std::string> quoted(std::string_view line);
std::string line(const Comment& comment, const std::optional<std::string>& quote, std::string_view text);
std::string message(const std::vector<std::string>& lines);

}  // namespace review
