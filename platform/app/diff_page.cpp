/*
 * Lays a file's diff out as lines for a page, each with the look it is drawn in. The heading comes
 * first in every case; a file whose state is not "lines" then gets one quiet sentence with the
 * reason and nothing more. Otherwise the hunks follow in order, with each comment placed under the
 * line whose spot it matches.
 */
#include "diff_page.h"

#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>

namespace VornApp {

namespace {

using Diff = VornShared::TaskFileDiff;
using VornShared::L;

std::string lineNumber(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : ""; }

// "@@ -first,count +first,count @@" from the hunk's own line numbers.
std::string hunkHeader(const Diff::Hunk& hunk) {
  // A context line counts on both sides, an added one only on the new side, a removed one only on
  // the old. Context 10/10, removed 11, then added 11 and 12 give "@@ -10,2 +10,3 @@". A side
  // without lines gives "0,0", as the old side does in a hunk of additions only.
  std::optional<std::int64_t> oldFirst, newFirst;
  std::int64_t oldCount = 0, newCount = 0;
  for (const auto& line : hunk.lines) {
    if (line.kind != "added") {
      ++oldCount;
      if (!oldFirst) oldFirst = line.old;
    }
    if (line.kind != "removed") {
      ++newCount;
      if (!newFirst) newFirst = line.new_;
    }
  }
  return fmt::format("@@ -{},{} +{},{} @@", oldFirst.value_or(0), oldCount, newFirst.value_or(0), newCount);
}

// Why a file shows no lines, by the service's word for it; a word it
// may add later is shown as it came.
std::string noLines(const std::string& state) {
  if (state == "not_text") return L("No lines to show: not text.");
  if (state == "too_large") return L("No lines to show: too large.");
  if (state == "folder") return L("No lines to show: folder.");
  if (state == "no_copy") return L("No lines to show: no copy.");
  std::string word = state;
  std::ranges::replace(word, '_', ' ');
  return L("No lines to show: %@.", {word});
}

}  // namespace

std::vector<Line> diffPage(const Diff& diff, const std::vector<VornKit::ReviewComment>& comments) {
  std::vector<Line> out;
  out.push_back({fmt::format("── {}  +{} −{}", diff.path, diff.added, diff.removed), Line::Look::heading});
  if (diff.state != "lines") {
    out.push_back({noLines(diff.state), Line::Look::quiet});
    return out;
  }
  for (const auto& hunk : diff.hunks) {
    out.push_back({hunkHeader(hunk), Line::Look::heading});
    for (const auto& line : hunk.lines) {
      const bool added = line.kind == "added", removed = line.kind == "removed";
      out.push_back({fmt::format("{:>5} {:>5} {}{}", lineNumber(line.old), lineNumber(line.new_),
                                 added     ? "+"
                                 : removed ? "-"
                                           : " ",
                                 line.text),
                     added     ? Line::Look::added
                     : removed ? Line::Look::removed
                               : Line::Look::plain});
      // A line may have no spot, and then no comment is shown under it. Several comments on one
      // spot keep the order they were given in.
      auto spot = VornKit::ReviewSpot::of(line, diff.path);
      for (const auto& comment : comments)
        if (spot && comment.spot == *spot) out.push_back({"            ✎ " + comment.words, Line::Look::check});
    }
  }
  if (diff.truncated) out.push_back({"… the diff was cut short here.", Line::Look::quiet});
  return out;
}

}  // namespace VornApp
