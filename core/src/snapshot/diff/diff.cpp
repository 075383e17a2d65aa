/*
 * Compares two versions of one file and shapes the result for display. Each version becomes a
 * side, either read from disk below a root or made from bytes, and a side is text, missing, or a
 * case that can't be diffed line by line. The comparison answers with a bare state for the last
 * kind; otherwise it diffs the lines, counts the changes and fills numbered hunks up to a fixed
 * number of lines. A missing side counts as empty text, so a new file shows as all added.
 */
#include "snapshot/diff/diff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>

#include "line_diff/line_diff.h"
#include "common/siphash.h"
#include "snapshot/internal/files.h"
#include "snapshot/internal/text.h"
#include "base/utf8/utf8.h"

namespace snapshot::diff {
using internal::Fd;

namespace {

const char* kind_word(LineKind kind) {
  switch (kind) {
    case LineKind::added:
      return "added";
    case LineKind::removed:
      return "removed";
    case LineKind::same:
      break;
  }
  return "same";
}

std::unexpected<std::error_code> failure(int error) {
  return std::unexpected(std::error_code(error, std::generic_category()));
}

// The plain names of a relative path, or none when it isn't one.
std::optional<std::vector<std::string>> plain_names(const std::string& relative) {
  // Doubled and trailing slashes and inner "." parts are dropped, so "a//b/" and "a/./b" both give
  // "a", "b". A ".." anywhere refuses the whole path, since it could climb out of the root.
  if (relative.empty() || relative.front() == '/') return std::nullopt;
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string name = relative.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (name == "..") return std::nullopt;
    if (name == ".") {
      if (names.empty()) return std::nullopt;  // a leading "." component
      continue;
    }
    names.push_back(std::move(name));
  }
  if (names.empty()) return std::nullopt;
  return names;
}

Side of(Side::Case is) { return Side{is, {}}; }

// Keeps the rule that a text side is valid UTF-8 without a zero byte. The JSON library throws when
// it writes out a string that isn't valid UTF-8.
Side bytes_side(std::string bytes) {
  if (bytes.find('\0') != std::string::npos || !utf8::valid(bytes)) return of(Side::Case::NotText);
  return Side{Side::Case::Text, std::move(bytes)};
}

std::expected<std::string, std::error_code> read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    bytes.append(buffer, static_cast<size_t>(n));
    // Checked after each chunk, so memory stays within the limit plus one buffer. The caller turns
    // this error into the too-large case.
    if (bytes.size() > kLargestFile) return failure(EFBIG);  // it grew while being read
  }
}

std::string cut(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return internal::cut(line, kMostCharacters, kMostCharacters);
}

std::string version_of(const std::string& text) {
  std::string bytes = text;
  // 0xFF never occurs in valid UTF-8, so it marks the end of the text. The version is the byte
  // length without this mark, a dash and sixteen hex digits; a three-byte text starts with "3-".
  // Changing any part of this makes every version handed out earlier differ for unchanged text.
  bytes.push_back(static_cast<char>(0xFF));
  return fmt::format("{}-{:016x}", text.size(), siphash::hash13(siphash::Key{}, bytes));
}

// None means a line diff can go ahead, which holds for text and for a missing side.
std::optional<DiffState> state_of(const Side& side) {
  switch (side.is) {
    case Side::Case::Folder:
      return DiffState::folder;
    case Side::Case::NotText:
      return DiffState::not_text;
    case Side::Case::TooLarge:
      return DiffState::too_large;
    default:
      return std::nullopt;
  }
}

LineKind line_kind(line_diff::Op op) {
  switch (op) {
    case line_diff::Op::added:
      return LineKind::added;
    case line_diff::Op::removed:
      return LineKind::removed;
    case line_diff::Op::same:
      break;
  }
  return LineKind::same;
}

}  // namespace

const char* state_word(DiffState state) {
  switch (state) {
    case DiffState::lines:
      return "lines";
    case DiffState::not_text:
      return "not_text";
    case DiffState::too_large:
      return "too_large";
    case DiffState::folder:
      return "folder";
    case DiffState::no_copy:
      break;
  }
  return "no_copy";
}

void to_json(nlohmann::json& out, const FileDiff& diff) {
  nlohmann::json hunks = nlohmann::json::array();
  for (const auto& hunk : diff.hunks) {
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& line : hunk.lines) {
      nlohmann::json shown{{"kind", kind_word(line.kind)}, {"text", line.text}};
      if (line.old) shown["old"] = *line.old;
      if (line.now) shown["new"] = *line.now;
      lines.push_back(std::move(shown));
    }
    hunks.push_back({{"lines", std::move(lines)}});
  }
  out = {{"path", diff.path},       {"state", state_word(diff.state)}, {"added", diff.added},
         {"removed", diff.removed}, {"truncated", diff.truncated},     {"hunks", std::move(hunks)}};
  if (diff.version) out["version"] = *diff.version;
}

// Walks down one name at a time, opening each folder relative to the descriptor of the one before.
// A single open of the joined path would follow links in its middle parts, as O_NOFOLLOW guards
// only the last one.
std::expected<Side, std::error_code> read(const std::filesystem::path& root, const std::string& relative) {
  auto names = plain_names(relative);
  if (!names) return of(Side::Case::NotText);
  Fd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    if (errno == ENOENT) return of(Side::Case::Missing);
    return failure(errno);
  }
  for (size_t i = 0; i < names->size(); ++i) {
    const char* name = (*names)[i].c_str();
    struct stat st {};
    if (fstatat(dir.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return of(Side::Case::Missing);
      return failure(errno);
    }
    if (S_ISLNK(st.st_mode)) return of(Side::Case::NotText);
    bool last = i + 1 == names->size();
    if (!last) {
      // A plain file stands where a folder is needed, so nothing can exist below it: "a/b" is
      // missing when "a" is a file.
      if (!S_ISDIR(st.st_mode)) return of(Side::Case::Missing);
      // The entry may have changed since it was examined; O_NOFOLLOW makes the open fail if it is
      // a link by now.
      Fd next(openat(dir.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.fd < 0) return failure(errno);
      // Move assignment swaps the descriptors, so the parent folder's is closed when `next` goes
      // out of scope at the end of this turn.
      dir = std::move(next);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return of(Side::Case::Folder);
    if (!S_ISREG(st.st_mode)) return of(Side::Case::NotText);
    if (static_cast<std::uint64_t>(st.st_size) > kLargestFile) return of(Side::Case::TooLarge);
    // O_NONBLOCK keeps the open from hanging if a named pipe has taken the file's place since the
    // check above.
    Fd file(openat(dir.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return failure(errno);
    auto bytes = read_all(file.fd);
    if (!bytes) {
      if (bytes.error().value() == EFBIG) return of(Side::Case::TooLarge);
      return std::unexpected(bytes.error());
    }
    return bytes_side(std::move(*bytes));
  }
  return of(Side::Case::Missing);
}

FileDiff between(const std::string& path, const std::optional<std::string>& old, const std::optional<std::string>& now,
                 bool too_large, clocks::Clock& clock) {
  if (too_large) return FileDiff{.path = path, .state = DiffState::too_large};
  auto side = [](const std::optional<std::string>& bytes) {
    return bytes ? bytes_side(*bytes) : of(Side::Case::Missing);
  };
  return compare(path, side(old), side(now), clock);
}

FileDiff compare(const std::string& path, const Side& old, const Side& now, clocks::Clock& clock) {
  FileDiff out{.path = path};
  // The old side is judged first, so a folder replaced by a binary file is reported as a folder.
  if (auto state = state_of(old)) return out.state = *state, out;
  if (auto state = state_of(now)) return out.state = *state, out;
  // The version describes the present side only; "gone" can't clash with a real one, which begins
  // with a digit.
  out.version = now.is == Side::Case::Missing ? "gone" : version_of(now.text);

  auto old_lines = line_diff::lines(old.text);
  auto new_lines = line_diff::lines(now.text);
  auto edits = line_diff::diff(old_lines, new_lines, clock, kTimeLimit);
  // Counted over all edits before any line is shown, so the totals stay whole even when the hunks
  // are cut short.
  for (const auto& edit : edits) {
    if (edit.op == line_diff::Op::added) out.added += edit.count;
    if (edit.op == line_diff::Op::removed) out.removed += edit.count;
  }
  size_t shown = 0;
  for (const auto& group : line_diff::hunks(edits, kContext)) {
    Hunk hunk;
    for (const auto& edit : group) {
      for (size_t k = 0; k < edit.count; ++k) {
        // Reached only when one more line is waiting, so a diff of exactly 2,000 lines isn't
        // marked truncated. The hunk is still empty when the limit falls between two hunks, and is
        // then left out.
        if (shown == kMostLines) {
          out.truncated = true;
          if (!hunk.lines.empty()) out.hunks.push_back(std::move(hunk));
          return out;
        }
        ++shown;
        DiffLine line{.kind = line_kind(edit.op)};
        // Edit positions count from 0 and shown numbers from 1: with `old_at` 4, the edit's first
        // line is number 5.
        if (edit.op != line_diff::Op::added) line.old = edit.old_at + k + 1;
        if (edit.op != line_diff::Op::removed) line.now = edit.new_at + k + 1;
        line.text = cut(edit.op == line_diff::Op::added ? new_lines[edit.new_at + k] : old_lines[edit.old_at + k]);
        hunk.lines.push_back(std::move(line));
      }
    }
    out.hunks.push_back(std::move(hunk));
  }
  return out;
}

}  // namespace snapshot::diff
