// Line diffs: the patience algorithm, with Myers' algorithm for the
// stretches that share no unique line, under a time limit after which the
// rest comes out as a correct but coarse diff (removed, then added). And
// the grouping of a diff into hunks with context.
//
// No state, no lock.
//
//   auto edits = line_diff::diff(line_diff::lines(old), line_diff::lines(now), clock, 2s);
//   for (const auto& hunk : line_diff::hunks(edits, 3)) ...
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"

namespace line_diff {

enum class Op { same, added, removed };

// A run of `count` lines; `old_at` and `new_at` are where it starts in the
// old and the new lines (counted from 0), whichever it has.
struct Edit {
  Op op = Op::same;
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  std::size_t count = 0;
  bool operator==(const Edit&) const = default;
};

// The lines of a text, each with its line ending; a last line without one
// is a line too.
std::vector<std::string_view> lines(std::string_view text);

// The edits that turn `old_lines` into `new_lines`, in order; lines are
// compared byte for byte. The time limit is measured on `clock`.
std::vector<Edit> diff(const std::vector<std::string_view>& old_lines, const std::vector<std::string_view>& new_lines,
                       clocks::Clock& clock, clocks::Duration limit);

// Changed regions with at most `context` unchanged lines before and after
// each; two changes at most 2 × `context` unchanged lines apart share one.
using Hunk = std::vector<Edit>;
std::vector<Hunk> hunks(const std::vector<Edit>& edits, std::size_t context);

}  // namespace line_diff
