/*
 * Works out which path a word of a command names and turns that into a finding. resolve() gives a
 * normalised path or nothing, unplaced() deals with the unknown and outside cases, and write_to()
 * and removal() word what remains, which lies inside the agent's folder. Paths are handled as text
 * alone: the disk isn't asked, so links aren't followed and a file needn't exist.
 */
#include "risk/rules/place.h"

#include <vector>

#include <fmt/format.h>

#include "base/utf8/utf8.h"

namespace risk::rules {
namespace {

// Drops empty and "." parts and lets ".." remove the part before it: "/a//b/./../c" gives a and c.
// A ".." with nothing before it is ignored. The parts are views into the path, which must outlive
// them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    i = slash + 1;
  }
  return kept;
}

std::string joined(std::string_view folder, std::string_view rest) { return fmt::format("{}/{}", folder, rest); }

// In UTF-8 the bytes after a character's first one have the top bits 10.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The undo check's objection to the folder, else to the path itself.
std::optional<std::string> undo_objection(const Place& place, const std::string& path) {
  // Calling an empty std::function throws, so it is tested first.
  if (!place.undo) return std::nullopt;
  // Reads the folder unchecked: removal() gets here only after unplaced() found nothing, which
  // means the folder is set.
  if (auto why = place.undo(*place.folder)) return why;
  return place.undo(path);
}

// The sentences both rules share: unknown folder, unknown path, outside.
std::optional<Finding> unplaced(std::string_view verb, const std::string& shown, const std::optional<std::string>& path,
                                const Place& place) {
  // The order matters, as the inside test below reads both the folder and the path.
  if (!place.folder) {
    return Finding{RiskLevel::check, fmt::format("{} {}; Vorn doesn't know this agent's folder", verb, shown)};
  }
  if (!path) return Finding{RiskLevel::check, fmt::format("{} {}, a path Vorn can't work out", verb, shown)};
  if (!inside(*path, *place.folder)) {
    return Finding{RiskLevel::risky, fmt::format("{} {}, outside {}", verb, shown, place.folder_name())};
  }
  return std::nullopt;
}

}  // namespace

Place Place::here(std::optional<std::string> folder, UndoCheck undo, const env::Env& env) {
  return {env.value("HOME"), std::move(undo), std::move(folder)};
}

std::string Place::folder_name() const {
  if (!folder) return "this folder";
  std::string mine = normal(*folder);
  if (home && mine == normal(*home)) return "your home folder";
  std::vector<std::string_view> parts = components(mine);
  // The root folder has no last part, so it is shown as it was given.
  return parts.empty() ? *folder : utf8::lossy(parts.back());
}

// Gives one spelling per place so that paths can be compared as text: "/a/b/" becomes "/a/b" and
// "/private/tmp/x" becomes "/tmp/x". A relative path stays relative.
std::string normal(std::string_view path) {
  bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts = components(path);
  // /tmp, /var and /etc are links into /private on the Mac.
  if (absolute && parts.size() >= 2 && parts[0] == "private" &&
      (parts[1] == "tmp" || parts[1] == "var" || parts[1] == "etc")) {
    parts.erase(parts.begin());
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

bool inside(std::string_view path, std::string_view folder) {
  std::string p = normal(path);
  std::string f = normal(folder);
  if (!p.starts_with(f)) return false;
  // A shared beginning isn't enough: "/work/apple" starts with "/work/app", but the next character
  // isn't a slash. The folder itself counts as inside, and only the root ends in a slash.
  return p.size() == f.size() || f.ends_with('/') || p[f.size()] == '/';
}

std::optional<std::string> resolve(std::string_view word, const Place& place, const RuleState& state) {
  auto from_home = [&](std::string_view rest) -> std::optional<std::string> {
    if (!place.home) return std::nullopt;
    return normal(rest.empty() ? *place.home : joined(*place.home, rest));
  };
  // An empty word stands for the current folder.
  if (word.empty()) {
    if (!state.current) return std::nullopt;
    return normal(*state.current);
  }
  // The home forms have to be tried before the "$" test below, which would reject $HOME too.
  if (word == "~" || word == "$HOME" || word == "${HOME}") return from_home({});
  for (std::string_view prefix : {"~/", "$HOME/", "${HOME}/"}) {
    if (word.starts_with(prefix)) return from_home(word.substr(prefix.size()));
  }
  // "~name", other variables and the marker for a substitution have values that aren't known here,
  // so no path is guessed.
  if (word.starts_with('~') || word.find('$') != std::string_view::npos) return std::nullopt;
  if (word.starts_with('/')) return normal(word);
  if (!state.current) return std::nullopt;
  // With the current folder "/w/app", "../x" becomes "/w/x".
  return normal(joined(*state.current, word));
}

std::string short_path(std::string_view word) {
  std::size_t count = 0;
  // Counts characters, not bytes, so accented names aren't cut early.
  for (char c : word) count += !is_continuation(c);
  if (count <= 40) return std::string(word);
  std::size_t from = word.size();
  // Walks back until 38 first bytes have been passed, so the cut never splits a character. A word
  // of 50 characters shows its last 38 after the ellipsis.
  for (std::size_t kept = 0; kept < 38;) {
    --from;
    if (!is_continuation(word[from])) ++kept;
  }
  return fmt::format("\u2026{}", word.substr(from));
}

Finding write_to(std::string_view word, std::string_view verb, const Place& place, const RuleState& state) {
  std::string shown = short_path(word);
  std::optional<std::string> path = resolve(word, place, state);
  if (auto finding = unplaced(verb, shown, path, place)) return *finding;
  return {RiskLevel::low, fmt::format("{} {} in {}", verb, shown, place.folder_name())};
}

Finding removal(std::string_view word, std::string_view verb, const Place& place, const RuleState& state) {
  std::string shown = short_path(word);
  std::optional<std::string> path = resolve(word, place, state);
  if (auto finding = unplaced(verb, shown, path, place)) return *finding;
  std::string where = fmt::format("{} {} in {}", verb, shown, place.folder_name());
  if (auto why = undo_objection(place, *path)) {
    std::string reason = fmt::format("{}, where Vorn can't undo it. {}", where, *why);
    // An objection with no text would leave a blank after the full stop.
    reason.erase(reason.find_last_not_of(" \t\n\r\v\f") + 1);
    return {RiskLevel::check, std::move(reason)};
  }
  // A deletion that undo can bring back still deserves a look.
  return {verb == "Moves" ? RiskLevel::low : RiskLevel::check, std::move(where)};
}

Finding file(std::string_view path, bool created, const Place& place) {
  // Relative paths are taken from the agent's folder. If that is unknown, unplaced() reports it
  // whatever the path.
  return write_to(path, created ? "Creates" : "Edits", place, RuleState{place.folder, 0});
}

}  // namespace risk::rules
