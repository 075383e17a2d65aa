/*
 * Turns comments on diff lines into one text for the agent, in two passes. prepare first cleans
 * every comment and groups them by path, so a bad comment is refused before any diff is read. Then
 * it fetches one diff per path, finds each comment's line with placed and renders it with line. A
 * single comment that can't be placed puts its path among the changed files, and one changed path
 * withholds the whole message. Lines come out by path, then by position in the diff.
 */
#include "review/review.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "text/text.h"

namespace review {
namespace {

// Line breaks and tabs become blanks, other control characters go, so
// nothing typed into the pane can press a key.
std::string without_controls(std::string_view raw) {
  std::string out;
  while (auto c = text::first(raw)) {
    const char32_t v = c->value;
    // Tested before the control range below, which holds tab, newline and return too and would
    // drop them, gluing words together: "a\nb" becomes "a b", while an escape character simply
    // goes.
    if (v == '\t' || v == '\n' || v == '\r' || v == 0x2028 || v == 0x2029) {
      out += ' ';
    } else if (!(v <= 0x1F || (v >= 0x7F && v <= 0x9F))) {
      out += raw.substr(0, c->size);
    }
    raw.remove_prefix(c->size);
  }
  return out;
}

std::string without_backticks(std::string_view raw) {
  std::string out(raw);
  std::replace(out.begin(), out.end(), '`', '\'');
  return out;
}

}  // namespace

std::expected<std::string, std::string> cleaned(std::string_view raw) {
  std::string words = text::collapse(without_controls(raw));
  // Tested after cleaning, so a comment of nothing but control characters counts as empty, and
  // dropped characters don't count towards the length.
  if (words.empty()) return std::unexpected("A comment is empty. Write something or take it off.");
  if (text::chars(words) > kLongestComment) {
    return std::unexpected(fmt::format("A comment is too long. Keep each under {} characters.", kLongestComment));
  }
  return words;
}

std::optional<Placed> placed(const FileDiff& diff, const Comment& comment) {
  // diff.version is optional, and an absent one never equals the comment's, so such a diff places
  // nothing.
  if (diff.state != "lines" || diff.version != comment.version) return std::nullopt;
  std::size_t position = 0;
  for (const std::vector<DiffLine>& hunk : diff.hunks) {
    for (const DiffLine& l : hunk) {
      const bool removed = l.kind == LineKind::removed;
      if (comment.removed && removed && l.old_line == comment.line) return Placed{position, review::quoted(l.text)};
      if (!comment.removed && !removed && l.new_line == comment.line) return Placed{position, std::nullopt};
      // Counts the lines of all hunks, removed ones too, so comments on old and new lines share
      // one order: after a first hunk of 3 lines, the second hunk starts at 3.
      ++position;
    }
  }
  return std::nullopt;
}

std::optional<std::string> quoted(std::string_view raw) {
  std::string_view trimmed = text::trim(raw);
  if (trimmed.empty()) return std::nullopt;
  std::string quote = without_backticks(trimmed);
  if (text::chars(quote) > 80) quote = std::string(text::first_chars(quote, 80)) + "\u2026";
  return quote;
}

std::string line(const Comment& comment, const std::optional<std::string>& quote, std::string_view words) {
  const std::string path = without_backticks(without_controls(comment.path));
  if (!comment.removed) return fmt::format("- `{}:{}` \u2014 {}", path, comment.line, words);
  if (!quote) return fmt::format("- `{}`, removed line {} \u2014 {}", path, comment.line, words);
  return fmt::format("- `{}`, removed line {}: `{}` \u2014 {}", path, comment.line, *quote, words);
}

std::string message(const std::vector<std::string>& lines) {
  std::string out = "Please address these review comments, changing only what they ask for:";
  for (const std::string& l : lines) out += "\n" + l;
  return out;
}

std::expected<Prepared, std::string> prepare(const std::vector<Comment>& comments, const DiffOf& diff_of) {
  if (comments.empty()) return std::unexpected("There are no comments to send.");
  if (comments.size() > kMostComments) {
    return std::unexpected(fmt::format("Send at most {} comments at once.", kMostComments));
  }
  struct Cleaned {
    const Comment* comment;
    std::string text;
  };
  // The keys and the Cleaned pointers refer into `comments`, which outlives this map.
  std::map<std::string_view, std::vector<Cleaned>> files;  // byte order of paths
  for (const Comment& c : comments) {
    auto words = cleaned(c.text);
    if (!words) return std::unexpected(words.error());
    files[c.path].push_back({&c, std::move(*words)});
  }
  std::vector<std::string> lines;
  Changed changed;
  for (const auto& [path, file] : files) {
    auto diff = diff_of(path);
    if (!diff) return std::unexpected(diff.error());
    std::vector<std::pair<std::size_t, std::string>> placed_lines;
    for (const Cleaned& c : file) {
      std::optional<Placed> at = placed(*diff, *c.comment);
      if (!at) break;
      placed_lines.emplace_back(at->position, line(*c.comment, at->quote, c.text));
    }
    if (placed_lines.size() < file.size()) {
      changed.paths.emplace_back(path);
      continue;
    }
    // Stable, so several comments on one line keep the order they were given in.
    std::stable_sort(placed_lines.begin(), placed_lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [position, l] : placed_lines) lines.push_back(std::move(l));
  }
  if (!changed.paths.empty()) return changed;
  return Message{message(lines), lines.size()};
}

}  // namespace review
