/*
 * Turns two lists of lines into numbers, compares those with a stack of tasks, and writes one
 * ordered list of edits that can then be grouped into hunks. `run` pops a task: a known equal run
 * is written out, while a range goes to `split`, which trims its equal ends and then writes the
 * middle coarsely, cuts it at anchors or halves it. The edits come out in order only because
 * whatever stands later in the text is pushed earlier. Past the deadline the remaining ranges are
 * still trimmed, but no longer searched.
 */
#include "line_diff/line_diff.h"

#include <algorithm>
#include <unordered_map>
#include <variant>

namespace line_diff {
namespace {

// A stretch still to be diffed: old lines [a0, a1) against new [b0, b1).
struct Range {
  std::size_t a0, a1, b0, b1;
  bool patience = true;  // false once patience found no anchor in it
};
// Lines known to be the same, to be written out when their turn comes.
struct Same {
  std::size_t a, b, count;
};
using Task = std::variant<Range, Same>;

// Keeps references to both number lists and the clock, so they must outlive it. `run` moves the
// result out, so an object serves one call.
class Differ {
 public:
  Differ(const std::vector<int>& a, const std::vector<int>& b, clocks::Clock& clock, clocks::Duration limit)
      : a_(a), b_(b), clock_(clock), deadline_(clock.now() + limit) {}

  std::vector<Edit> run() {
    std::vector<Task> tasks{Range{0, a_.size(), 0, b_.size()}};
    while (!tasks.empty()) {
      Task task = tasks.back();
      tasks.pop_back();
      if (const auto* same = std::get_if<Same>(&task)) {
        emit(Op::same, same->a, same->b, same->count);
      } else {
        split(std::get<Range>(task), tasks);
      }
    }
    return std::move(out_);
  }

 private:
  bool late() {
    // Once true it stays true, so every range still on the stack takes the coarse way without
    // reading the clock again.
    if (!late_ && clock_.now() >= deadline_) late_ = true;
    return late_;
  }

  void emit(Op op, std::size_t a, std::size_t b, std::size_t count) {
    if (count == 0) return;
    // Neighbouring tasks can end and begin with the same kind of edit; merging them keeps two runs
    // of one kind from standing side by side, which `hunks` counts on when it measures a gap.
    if (!out_.empty() && out_.back().op == op) {
      out_.back().count += count;
      return;
    }
    out_.push_back({op, a, b, count});
  }

  void coarse(const Range& r) {
    // Old [2, 5) against new [2, 3) gives 3 removed at 2/2, then 1 added at 5/2: the second run
    // starts where the old side stands after the removal.
    emit(Op::removed, r.a0, r.b0, r.a1 - r.a0);
    emit(Op::added, r.a1, r.b0, r.b1 - r.b0);
  }

  // Writes the common start, queues the common end, and splits the middle
  // further (tasks are taken from the back, so they are pushed in reverse).
  void split(Range r, std::vector<Task>& tasks) {
    std::size_t start = 0;
    while (r.a0 + start < r.a1 && r.b0 + start < r.b1 && a_[r.a0 + start] == b_[r.b0 + start]) ++start;
    emit(Op::same, r.a0, r.b0, start);
    // The start moves before the end is measured, so no line is counted twice: old "x" against new
    // "x x" gives start 1 and end 0, then one added line.
    r.a0 += start, r.b0 += start;
    std::size_t end = 0;
    while (r.a1 - end > r.a0 && r.b1 - end > r.b0 && a_[r.a1 - end - 1] == b_[r.b1 - end - 1]) ++end;
    r.a1 -= end, r.b1 -= end;
    // Pushed before any task of the middle, so it is popped after all of them.
    if (end > 0) tasks.push_back(Same{r.a1, r.b1, end});
    // With one side empty, `coarse` is already exact, as `emit` drops the empty run. From here on
    // both sides hold at least one line.
    if (r.a0 == r.a1 || r.b0 == r.b1 || late()) return coarse(r);
    if (r.patience && anchor(r, tasks)) return;
    bisect(r, tasks);
  }

  // Patience: the lines that occur once on each side, in the longest
  // order both sides agree on, split the range. False when there is none.
  bool anchor(const Range& r, std::vector<Task>& tasks) {
    struct Seen {
      std::size_t in_a = 0, in_b = 0, at_a = 0, at_b = 0;
    };
    std::unordered_map<int, Seen> seen;
    seen.reserve((r.a1 - r.a0) + (r.b1 - r.b0));
    for (std::size_t i = r.a0; i < r.a1; ++i) {
      auto& s = seen[a_[i]];
      ++s.in_a, s.at_a = i;
    }
    for (std::size_t j = r.b0; j < r.b1; ++j) {
      auto it = seen.find(b_[j]);
      // Lines found only in the new text can't be anchors, so they get no entry.
      if (it != seen.end()) ++it->second.in_b, it->second.at_b = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> unique;
    for (std::size_t i = r.a0; i < r.a1; ++i) {
      const auto& s = seen[a_[i]];
      if (s.in_a == 1 && s.in_b == 1) unique.emplace_back(i, s.at_b);
    }
    if (unique.empty()) return false;
    // Longest increasing run of new positions, by patience sorting.
    std::vector<std::size_t> piles;  // index into `unique` of each pile's top
    std::vector<std::ptrdiff_t> back(unique.size(), -1);
    for (std::size_t k = 0; k < unique.size(); ++k) {
      // The tops of the piles rise in new position from left to right, which is what makes the
      // binary search valid.
      auto pos = std::lower_bound(piles.begin(), piles.end(), unique[k].second,
                                  [&](std::size_t top, std::size_t b) { return unique[top].second < b; });
      // The top of the pile to the left is the best predecessor so far; -1 marks the start of a
      // chain.
      if (pos != piles.begin()) back[k] = static_cast<std::ptrdiff_t>(*(pos - 1));
      if (pos == piles.end()) {
        piles.push_back(k);
      } else {
        *pos = k;
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> anchors;
    for (auto k = static_cast<std::ptrdiff_t>(piles.back()); k >= 0; k = back[k]) anchors.push_back(unique[k]);
    // `anchors` runs from the last to the first: push the tail's range first.
    std::size_t a1 = r.a1, b1 = r.b1;
    for (const auto& [i, j] : anchors) {
      // Old 1 2 against new 2 1: both lines are unique, but their new positions 1, 0 fall, so one
      // pile remains with anchor (1, 0). The stack then yields 1 removed, 2 the same, 1 added.
      tasks.push_back(Range{i + 1, a1, j + 1, b1});
      tasks.push_back(Same{i, j, 1});
      a1 = i, b1 = j;
    }
    tasks.push_back(Range{r.a0, a1, r.b0, b1});
    return true;
  }

  // Myers: find the middle snake of the shortest edit path and split there.
  void bisect(const Range& r, std::vector<Task>& tasks) {
    const auto n = static_cast<std::ptrdiff_t>(r.a1 - r.a0);
    const auto m = static_cast<std::ptrdiff_t>(r.b1 - r.b0);
    const std::ptrdiff_t max_d = (n + m + 1) / 2;
    const std::ptrdiff_t offset = max_d;
    const std::ptrdiff_t length = 2 * max_d + 2;
    std::vector<std::ptrdiff_t> v1(length, -1), v2(length, -1);
    // Seeds step 0: diagonal 0 equals -d there, so it reads the slot above it and starts at x = 0.
    v1[offset + 1] = 0, v2[offset + 1] = 0;
    const std::ptrdiff_t delta = n - m;
    // The length of the shortest path is odd exactly when `delta` is, and then the forward search
    // is the one to meet the other; otherwise the backward one is.
    const bool front = delta % 2 != 0;
    std::ptrdiff_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    auto a = [&](std::ptrdiff_t x) { return a_[r.a0 + x]; };
    auto b = [&](std::ptrdiff_t y) { return b_[r.b0 + y]; };
    auto halve = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
      // The second half goes in first. Both halves skip patience, since this range has already
      // shown no anchor.
      tasks.push_back(Range{r.a0 + x, r.a1, r.b0 + y, r.b1, false});
      tasks.push_back(Range{r.a0, r.a0 + x, r.b0, r.b0 + y, false});
    };
    for (std::ptrdiff_t d = 0; d < max_d; ++d) {
      if (late()) break;
      for (std::ptrdiff_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        std::ptrdiff_t at = offset + k1;
        std::ptrdiff_t x1 = (k1 == -d || (k1 != d && v1[at - 1] < v1[at + 1])) ? v1[at + 1] : v1[at - 1] + 1;
        std::ptrdiff_t y1 = x1 - k1;
        while (x1 < n && y1 < m && a(x1) == b(y1)) ++x1, ++y1;
        v1[at] = x1;
        if (x1 > n) {
          // The path ran off the right edge, so the outermost diagonals on this side are left out
          // from now on; the bottom edge narrows the other side likewise.
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          // The backward search counts from the ends, so its diagonal k is the forward diagonal
          // delta - k.
          std::ptrdiff_t other = offset + delta - k1;
          // `v2` holds a distance from the end; n minus it is the forward x, and the paths have
          // met once x1 reaches it.
          if (other >= 0 && other < length && v2[other] != -1 && x1 >= n - v2[other]) return halve(x1, y1);
        }
      }
      for (std::ptrdiff_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        std::ptrdiff_t at = offset + k2;
        std::ptrdiff_t x2 = (k2 == -d || (k2 != d && v2[at - 1] < v2[at + 1])) ? v2[at + 1] : v2[at - 1] + 1;
        std::ptrdiff_t y2 = x2 - k2;
        while (x2 < n && y2 < m && a(n - x2 - 1) == b(m - y2 - 1)) ++x2, ++y2;
        v2[at] = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          std::ptrdiff_t other = offset + delta - k2;
          if (other >= 0 && other < length && v1[other] != -1) {
            std::ptrdiff_t x1 = v1[other];
            // The forward diagonal is other - offset, and y is x minus the diagonal.
            std::ptrdiff_t y1 = offset + x1 - other;
            if (x1 >= n - x2) return halve(x1, y1);
          }
        }
      }
    }
    // Reached when time runs out or the two searches never meet.
    coarse(r);
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  clocks::Clock& clock_;
  clocks::Steady deadline_;
  bool late_ = false;
  std::vector<Edit> out_;
};

}  // namespace

// The results are views into `text`, which must outlive them. "a\nb" gives "a\n" and "b", so a
// missing final line ending counts as a difference.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
    out.push_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  return out;
}

std::vector<Edit> diff(const std::vector<std::string_view>& old_lines, const std::vector<std::string_view>& new_lines,
                       clocks::Clock& clock, clocks::Duration limit) {
  // Each distinct line becomes one number, so lines are compared once.
  std::unordered_map<std::string_view, int> ids;
  ids.reserve(old_lines.size() + new_lines.size());
  auto number = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    // A line seen before keeps its first number, because emplace leaves an existing entry alone.
    // Both sides share `ids`, so equal numbers mean equal lines across the texts.
    for (auto line : lines) out.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
    return out;
  };
  auto a = number(old_lines);
  auto b = number(new_lines);
  return Differ(a, b, clock, limit).run();
}

std::vector<Hunk> hunks(const std::vector<Edit>& edits, std::size_t context) {
  std::vector<Hunk> out;
  Hunk current;
  auto is_change = [](const Edit& e) { return e.op != Op::same; };
  // The size stands for "no change found"; equal texts then give no hunks.
  std::size_t last_change = edits.size();
  for (std::size_t i = edits.size(); i-- > 0;) {
    if (is_change(edits[i])) {
      last_change = i;
      break;
    }
  }
  if (last_change == edits.size()) return out;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Edit& e = edits[i];
    if (is_change(e)) {
      current.push_back(e);
      continue;
    }
    auto head = [&](std::size_t n) { return Edit{Op::same, e.old_at, e.new_at, n}; };
    auto tail = [&](std::size_t n) { return Edit{Op::same, e.old_at + e.count - n, e.new_at + e.count - n, n}; };
    if (i > last_change) {
      current.push_back(head(std::min(context, e.count)));
    } else if (current.empty()) {
      current.push_back(tail(std::min(context, e.count)));
    } else if (e.count > 2 * context) {
      // With a context of 3, a run of 7 closes this hunk with 3 lines, opens the next with 3 and
      // leaves 1 out; a run of 6 stays whole and joins both changes.
      current.push_back(head(context));
      out.push_back(std::move(current));
      current = {tail(context)};
    } else {
      current.push_back(e);
    }
  }
  // Context of zero lines leaves empty runs behind; drop them.
  for (auto& hunk : out) std::erase_if(hunk, [](const Edit& e) { return e.count == 0; });
  std::erase_if(current, [](const Edit& e) { return e.count == 0; });
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace line_diff
