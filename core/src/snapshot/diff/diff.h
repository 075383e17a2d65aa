// Line diffs of one file between two versions, shaped for the app to draw:
// hunks of numbered lines with counts, or one state word when no line diff
// is shown (a folder, not text, too large, no snapshot copy).
//
// No state, no lock; each call reads what it compares by itself.
//
//   auto shown = snapshot::diff::compare(path, *diff::read(copy, path), *diff::read(live, path));
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"

namespace snapshot::diff {

inline constexpr std::uint64_t kLargestFile = 1'048'576;  // bytes; a file of exactly this size is diffed
inline constexpr std::size_t kMostLines = 2'000;          // over all hunks
inline constexpr std::size_t kMostCharacters = 1'000;     // per line, then "…"
inline constexpr std::size_t kContext = 3;
inline constexpr auto kTimeLimit = std::chrono::seconds(2);

enum class LineKind { same, added, removed };

struct DiffLine {
  LineKind kind = LineKind::same;
  std::string text;                  // without its line ending, cut at 1,000 characters
  std::optional<std::uint64_t> old;  // line numbers from 1, where the line exists
  std::optional<std::uint64_t> now;  // the JSON key "new"
};

struct Hunk {
  std::vector<DiffLine> lines;
};

enum class DiffState { lines, not_text, too_large, folder, no_copy };

struct FileDiff {
  std::string path;
  DiffState state = DiffState::lines;
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  bool truncated = false;
  std::vector<Hunk> hunks;
  std::optional<std::string> version;  // state "lines" only
};
void to_json(nlohmann::json& out, const FileDiff& diff);

// The service's word for a state: "lines", "not_text", "too_large", "folder", "no_copy".
const char* state_word(DiffState state);

// One version of a file.
struct Side {
  enum class Case { Text, Missing, Folder, NotText, TooLarge };
  Case is = Case::Missing;
  std::string text;  // Text only: valid UTF-8 without a zero byte
};

// The side of `relative` under `root`, never following a link on the way.
// Only failures other than a missing entry are errors.
std::expected<Side, std::error_code> read(const std::filesystem::path& root, const std::string& relative);

// Two versions given as bytes (absent: missing).
FileDiff between(const std::string& path, const std::optional<std::string>& old, const std::optional<std::string>& now,
                 bool too_large, clocks::Clock& clock = clocks::real());

FileDiff compare(const std::string& path, const Side& old, const Side& now, clocks::Clock& clock = clocks::real());

}  // namespace snapshot::diff
