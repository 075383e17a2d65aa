/*
 * Adds and removes the permission hook in a JSON settings file while carrying the other values
 * over as raw text. The scanner cuts objects and lists into raw pieces, read_path opens the three
 * nested levels, and laid_out puts them together again. add() and remove() work on text alone;
 * install() and uninstall() read the file, call them, and pass the result to write(), which swaps
 * in a finished copy. The hook's entry is recognised by kMarker, which command() puts into the
 * command line.
 */
#include "claude_hook/install.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/json/write.h"
#include "base/files/files.h"
#include "talk/talk.h"

namespace claude_hook {
namespace {

namespace fs = std::filesystem;

bool blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blank(std::string_view text, std::size_t at) {
  while (at < text.size() && blank_char(text[at])) ++at;
  return at;
}

bool blank(std::string_view text) { return skip_blank(text, 0) == text.size(); }

// Past the string that opens at `at` (its quote).
std::size_t string_end(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    // An escaped character is stepped over: in "a\"b" the backslash at 2 skips the quote at 3, so
    // the string closes at 5 and 6 is returned.
    if (text[at] == '\\')
      ++at;
    else if (text[at] == '"')
      return at + 1;
  }
  return text.size();
}

// Past the value that begins at `at`; the text is known to be JSON.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '{' || text[at] == '[') {
    // One count for both kinds of bracket is enough in valid JSON: {"a":[1]} goes 1, 2, 1, 0.
    // Strings are skipped whole, so a bracket inside one doesn't count.
    std::size_t depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = string_end(text, at);
        continue;
      }
      ++at;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return at;
    }
    return at;
  }
  while (at < text.size() && !blank_char(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
  return at;
}

// The raw items between `open` and `close` of one JSON value: members
// (key text, raw value) of an object, or elements of a list.
template <class Take>
bool items(std::string_view text, char open, char close, Take take) {
  // The scan below only finds borders and relies on this check for the rest; text that isn't
  // strict JSON, such as one with comments, is refused.
  if (!nlohmann::json::accept(text)) return false;
  std::size_t at = skip_blank(text, 0);
  if (at == text.size() || text[at] != open) return false;
  at = skip_blank(text, at + 1);
  if (at < text.size() && text[at] == close) return skip_blank(text, at + 1) == text.size();
  while (at < text.size()) {
    std::string_view key;
    if (open == '{') {
      const std::size_t key_end = string_end(text, at);
      key = text.substr(at, key_end - at);
      at = skip_blank(text, key_end);
      if (at == text.size() || text[at] != ':') return false;
      at = skip_blank(text, at + 1);
    }
    const std::size_t end = value_end(text, at);
    take(key, text.substr(at, end - at));
    at = skip_blank(text, end);
    if (at == text.size()) return false;
    if (text[at] == close) return skip_blank(text, at + 1) == text.size();
    if (text[at] != ',') return false;
    at = skip_blank(text, at + 1);
  }
  return false;
}

// Makes one shell word: a single quote inside closes the quoting, is escaped and opens it again,
// so it's becomes 'it'\''s'.
std::string quoted(std::string_view word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string_view line_end(std::string_view text) { return text.empty() || text.ends_with('\n') ? "\n" : ""; }

// Searches the entry's whole raw text, so an entry with the marker anywhere in it counts and is
// removed as a whole.
bool vorns(std::string_view raw) { return raw.find(kMarker) != std::string_view::npos; }

// The top level, `hooks` and `PermissionRequest` of a settings text.
struct Path {
  ordered top;
  ordered hooks;
  std::vector<std::string> list;
};

// A missing level leaves the rest empty and isn't an error; a level of the wrong kind is one, so
// add() doesn't replace a value it can't extend.
std::expected<Path, std::string> read_path(std::string_view text) {
  Path path;
  if (blank(text)) return path;
  auto top = ordered::read(text);
  if (!top) return std::unexpected("not an object");
  path.top = std::move(*top);
  const ordered::Member* hooks = path.top.find("hooks");
  if (!hooks) return path;
  auto inner = ordered::read(hooks->raw);
  if (!inner) return std::unexpected("hooks isn't an object");
  path.hooks = std::move(*inner);
  const ordered::Member* list = path.hooks.find("PermissionRequest");
  if (!list) return path;
  auto raw = elements(list->raw);
  if (!raw) return std::unexpected("PermissionRequest isn't a list");
  path.list = std::move(*raw);
  return path;
}

// The path written back: an empty list or `hooks` goes.
std::string laid_out(Path path, std::string_view text) {
  set(path.hooks, "PermissionRequest", path.list.empty() ? std::nullopt : std::optional<std::string>(array(path.list)));
  set(path.top, "hooks", path.hooks.members.empty() ? std::nullopt : std::optional<std::string>(object(path.hooks, 1)));
  return object(path.top, 0) + std::string(line_end(text));
}

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The file's text; none when it doesn't exist. Claude Code's own file, so
// read as others' files are: a FIFO or a device there is refused, not
// waited on, and a settings file past 16 MiB isn't one.
std::expected<std::optional<std::string>, std::string> read_file(const fs::path& path) {
  auto text = files::read(path, 16 << 20, files::Links::follow);
  if (text) return std::optional<std::string>(std::move(*text));
  // A missing file is a value, not an error: install() starts from empty text and uninstall() has
  // nothing to do.
  if (errno == ENOENT) return std::nullopt;
  return std::unexpected(error_text(errno));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string unreadable(std::string_view reason) {
  return fmt::format("Claude Code's settings file can't be read ({}), so Vorn left it alone.", reason);
}

}  // namespace

std::string command(std::string_view exe, std::string_view socket) {
  return fmt::format("{} hook claude-permission --socket {} {}", quoted(exe), quoted(socket), kMarker);
}

std::optional<ordered> ordered::read(std::string_view text) {
  ordered out;
  const bool read = items(text, '{', '}', [&](std::string_view key, std::string_view raw) {
    // Decoded, so a key written with escapes is still found by its plain name.
    auto name = nlohmann::json::parse(key, nullptr, false);
    out.members.push_back({name.is_string() ? name.get<std::string>() : std::string(), std::string(raw)});
  });
  if (!read) return std::nullopt;
  return out;
}

// The result points into the members, so it holds only until one is added or removed. With a
// repeated key the first is found.
const ordered::Member* ordered::find(std::string_view key) const {
  auto at = std::ranges::find(members, key, &Member::key);
  return at == members.end() ? nullptr : &*at;
}

std::optional<std::vector<std::string>> elements(std::string_view text) {
  std::vector<std::string> out;
  if (!items(text, '[', ']', [&](std::string_view, std::string_view raw) { out.emplace_back(raw); }))
    return std::nullopt;
  return out;
}

// Without a raw value the member is removed. A member already there keeps its place and a new one
// goes last, so the order of the others holds.
void set(ordered& object, std::string_view key, std::optional<std::string> raw) {
  auto at = std::ranges::find(object.members, key, &ordered::Member::key);
  if (at == object.members.end()) {
    if (raw) object.members.push_back({std::string(key), std::move(*raw)});
  } else if (raw) {
    at->raw = std::move(*raw);
  } else {
    object.members.erase(at);
  }
}

// The indents fit one place: object() at depth 1 puts its keys 4 spaces in, so the elements go at
// 6 and the closing bracket at 4.
std::string array(const std::vector<std::string>& elements) {
  std::string out = "[\n";
  for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? ",\n      " : "      ") + elements[i];
  return out + "\n    ]";
}

std::string object(const ordered& object, int depth) {
  if (object.members.empty()) return "{}";
  // Keys stand 2 spaces in at depth 0 and 4 at depth 1. Only this level is laid out anew; the raw
  // values go out as they were read.
  const std::string inside(static_cast<std::size_t>(2 * (depth + 1)), ' ');
  std::string out = "{\n";
  for (std::size_t i = 0; i < object.members.size(); ++i) {
    const auto& member = object.members[i];
    out += (i ? ",\n" : "") + inside + json::wire(member.key) + ": " + member.raw;
  }
  return out + "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ') + "}";
}

std::string pretty(std::string_view command) {
  const nlohmann::ordered_json entry = {
      {"hooks", nlohmann::ordered_json::array({{{"command", command}, {"timeout", 600}, {"type", "command"}}})},
      {"matcher", "*"}};
  std::string out;
  // The elements of the list sit 6 spaces in, so the lines after the first are moved by 6; array()
  // indents the first.
  for (char c : json::pretty(entry)) out += c == '\n' ? std::string("\n      ") : std::string(1, c);
  return out;
}

// Unreadable text counts as not installed: remove() then leaves it alone, and add() goes on to
// report the reason.
bool installed(std::string_view text) {
  if (blank(text)) return false;
  auto path = read_path(text);
  return path && std::ranges::any_of(path->list, vorns);
}

std::expected<std::string, std::string> add(std::string_view text, std::string_view command) {
  if (installed(text)) return std::string(text);
  auto path = read_path(text);
  if (!path) return std::unexpected(path.error());
  path->list.push_back(pretty(command));
  return laid_out(std::move(*path), text);
}

std::expected<std::optional<std::string>, std::string> remove(std::string_view text) {
  if (!installed(text)) return std::nullopt;
  auto path = read_path(text);
  if (!path) return std::unexpected(path.error());
  std::erase_if(path->list, vorns);
  return laid_out(std::move(*path), text);
}

// The text goes to a temporary file in the same folder, and rename then puts it in place in one
// step, so a reader sees either the old file or the new one whole. On a failure the temporary file
// is removed and the old one stays.
std::expected<void, std::string> write(const fs::path& path, std::string_view text) {
  std::error_code made;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), made);
  if (made) return std::unexpected(fmt::format("Claude Code's folder couldn't be made ({}).", made.message()));
  fs::path temp = path;
  // "settings.json" gives "settings.json.vorn-writing".
  temp.replace_extension("json.vorn-writing");
  const auto failed = [&](int error) {
    unlink(temp.c_str());
    return std::unexpected(fmt::format("Claude Code's settings couldn't be written ({}).", error_text(error)));
  };
  // A leftover of an interrupted write would make the O_EXCL open fail.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failed(errno);
  // Synced before the rename, so a crash doesn't leave the name on a file whose bytes never
  // reached the disk.
  bool ok = write_all(fd, text) && fsync(fd) == 0;
  // Kept now, as the stat, fchmod and close below can change errno.
  int error = errno;
  // Claude Code's file keeps the permissions it had; the copy is owner-only until then.
  if (struct stat old{}; ok && stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (!ok) return failed(error);
  if (rename(temp.c_str(), path.c_str()) != 0) return failed(errno);
  return {};
}

// The copy is made before the settings are touched, and a failed copy stops the install. A backup
// that already exists is left as it is, so a later install doesn't replace the first copy. A
// missing or empty settings file gets none, which uninstall() relies on.
std::expected<void, std::string> install(const fs::path& settings, std::string_view command, const fs::path& backup) {
  auto old = read_file(settings);
  if (!old) return std::unexpected(fmt::format("Claude Code's settings file couldn't be read ({}).", old.error()));
  const std::string text = old->value_or("");
  auto next = add(text, command);
  if (!next) return std::unexpected(unreadable(next.error()));
  if (*next == text) return {};
  std::error_code seen;
  if (!text.empty() && !fs::exists(fs::symlink_status(backup, seen))) {
    if (auto kept = talk::write_private(backup, text); !kept)
      return std::unexpected(fmt::format(
          "A copy of Claude Code's settings couldn't be kept ({}), so nothing was changed.", kept.error().message()));
  }
  return write(settings, *next);
}

std::expected<void, std::string> uninstall(const fs::path& settings, const fs::path& backup) {
  auto old = read_file(settings);
  if (!old || !*old) return {};
  auto next = remove(**old);
  if (!next) return std::unexpected(unreadable(next.error()));
  if (!*next) return {};
  // No copy was kept, so there was no file of the person's before the hook:
  // the one the install made goes once nothing but an empty object is left.
  std::error_code seen;
  // With the only entry gone, laid_out drops the list, then the hooks object, and the empty top
  // level with its line end is exactly this text. If other settings remain, the file is rewritten
  // instead.
  if (**next == "{}\n" && !fs::exists(fs::symlink_status(backup, seen))) {
    if (unlink(settings.c_str()) == 0 || errno == ENOENT) return {};
    return std::unexpected(fmt::format("Claude Code's settings couldn't be written ({}).", error_text(errno)));
  }
  return write(settings, **next);
}

}  // namespace claude_hook
