/*
 * Turns a task's recorded calls into the set of paths they touched under its folder, then answers
 * whether and when a changed path was among them. Written files go straight to the recorder.
 * Command lines are split into simple commands, and each gives candidate words that are resolved
 * against the folder its line has reached. Paths and times are parallel lists joined by index, and
 * times are compared as text, so they must share one format that sorts by age.
 */
#include "snapshot/after/touched.h"

#include <algorithm>
#include <initializer_list>

#include "snapshot/after/shell.h"
#include "snapshot/internal/text.h"
#include "base/utf8/utf8.h"

namespace snapshot::after {
namespace fs = std::filesystem;
namespace {

using Names = std::initializer_list<std::string_view>;

bool one_of(std::string_view word, Names names) { return std::find(names.begin(), names.end(), word) != names.end(); }

// The relative text of `path` under `base`, when it lies there.
std::optional<std::string> relative_under(const fs::path& path, const fs::path& base) {
  // Empty parts, such as the one a trailing slash leaves, are left out of both the names and the
  // count, so the two stay aligned. For /w/t/src/a.c under /w/t the names are "/", "w", "t",
  // "src", "a.c", three are skipped, and "src/a.c" is left.
  if (!under(path, base)) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& part : path) {
    if (!part.empty()) names.push_back(utf8::lossy(part.native()));
  }
  std::size_t skip = 0;
  for (const auto& part : base) {
    if (!part.empty()) ++skip;
  }
  std::string text;
  for (std::size_t i = skip; i < names.size(); ++i) {
    if (!text.empty()) text += '/';
    text += names[i];
  }
  return text;
}

class Toucher {
 public:
  Toucher(const fs::path& task, const fs::path& home) : task_(task), root_(task_root(task)), home_(home) {}

  void touch(const std::string& word, const fs::path& working, const std::string& at) {
    if (word.empty()) return;
    // A word holding any other variable can't be placed as text, so it is dropped rather than
    // recorded under a wrong name.
    if (word.find('$') != std::string::npos && !word.starts_with("$HOME")) return;
    fs::path named = resolve(word, working, home_);
    // The task folder may be reached through a link, so the path is tried as written against both
    // spellings of the folder, and only then with its own links resolved. The result is always
    // relative to the folder, whichever spelling matched.
    auto place = relative_under(named, task_);
    if (!place) place = relative_under(named, root_);
    if (!place) place = relative_under(real_or_nearest(named), root_);
    if (!place) return;  // outside the folder: judged elsewhere
    std::string text = std::move(*place);
    while (text.ends_with('/')) text.pop_back();
    // The word named the task folder itself, which leaves no relative path to record.
    if (text.empty()) return;
    auto found = std::find(out.paths.begin(), out.paths.end(), text);
    if (found == out.paths.end()) {
      out.paths.push_back(std::move(text));
      out.times.push_back(at);
      return;
    }
    // The index found in one list is used in the other, so both must grow together. An empty time
    // sorts before every other and never replaces one.
    auto& time = out.times[static_cast<std::size_t>(found - out.paths.begin())];
    if (time < at) time = at;
  }

  void command(const std::string& line, const std::string& at) {
    // Each line starts in the task folder again; a "cd" carries over only to later commands of the
    // same line. So "cd web && npm install" touches web/node_modules, not node_modules.
    fs::path working = task_;
    for (const auto& simple : simple_commands(line)) {
      auto index = program_at(simple.words, true);
      if (!index) continue;
      std::string name = program_name(simple.words[*index]);
      std::vector<std::string> arguments(simple.words.begin() + static_cast<std::ptrdiff_t>(*index) + 1,
                                         simple.words.end());
      if (name == "cd") {
        if (!arguments.empty()) working = resolve(arguments.front(), working, home_);
        continue;
      }
      for (const auto& word : words_to_touch(name, arguments, simple.writes)) touch(word, working, at);
    }
  }

  Touched out;

 private:
  std::vector<std::string> words_to_touch(const std::string& name, const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& writes) {
    std::vector<std::string> words = written_paths(name, arguments);
    words.insert(words.end(), writes.begin(), writes.end());
    if (one_of(name, {"curl", "wget", "http", "aria2c", "xh"})) {
      for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& a = arguments[i];
        if (one_of(a, {"-o", "-O", "--output", "--output-document"})) {
          if (i + 1 < arguments.size()) words.push_back(arguments[i + 1]);
        } else if (a.starts_with("--output=")) {
          words.push_back(a.substr(9));
        } else if (a.starts_with("--output-document=")) {
          words.push_back(a.substr(18));
        }
      }
    }
    if (name == "git") {
      out.git = true;
      if (one_of(git_subcommand(arguments), {"rm", "mv", "add", "clean", "restore", "checkout"})) {
        // After "--" only paths follow, so "git checkout main -- a.txt" gives just a.txt. Without
        // it the first argument is skipped as the subcommand and options are passed over: "git rm
        // --cached a.txt" also gives a.txt.
        auto dashes = std::find(arguments.begin(), arguments.end(), "--");
        auto from = dashes != arguments.end() ? dashes + 1 : arguments.begin() + (arguments.empty() ? 0 : 1);
        for (auto it = from; it != arguments.end(); ++it) {
          if (it->empty() || it->front() != '-') words.push_back(*it);
        }
      }
    }
    // The names below are added whether or not the tool really made them. They are relative, so
    // they land in the folder the command ran in.
    auto add = [&](Names names) { words.insert(words.end(), names.begin(), names.end()); };
    std::string sub = first_operand(arguments);
    if (name == "go" && one_of(sub, {"mod", "get", "build"})) add({"go.sum", "go.mod"});
    if (name == "cargo") add({"target", "Cargo.lock"});
    if (one_of(name, {"swift", "xcodebuild"})) add({".build", "build", "DerivedData"});
    if (one_of(name, {"python", "python3", "pytest", "pip", "pip3", "uv"})) {
      add({"__pycache__", ".venv", ".pytest_cache", "uv.lock"});
    }
    // An empty `sub` counts as an install, since a bare "yarn" installs.
    if (one_of(name, {"npm", "bun", "pnpm", "yarn"}) &&
        (sub.empty() || one_of(sub, {"i", "ci", "add", "remove", "update", "install", "upgrade", "uninstall"}))) {
      add({"node_modules", "package.json", "package-lock.json", "pnpm-lock.yaml", "yarn.lock", "bun.lockb",
           "bun.lock"});
    }
    return words;
  }

  fs::path task_;
  fs::path root_;
  fs::path home_;
};

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

Touched touched(const std::vector<Timed>& calls, const fs::path& task, const fs::path& home) {
  Toucher toucher(task, home);
  for (const auto& timed : calls) {
    if (const auto* wrote = std::get_if<Call::Wrote>(&timed.call.is)) {
      toucher.touch(wrote->path, task, timed.at);
    } else {
      toucher.command(std::get<Call::Command>(timed.call.is).line, timed.at);
    }
  }
  // A member isn't moved on return by itself; without the move both lists would be copied.
  return std::move(toucher.out);
}

std::optional<std::string> Touched::last_at(std::string_view changed) const {
  std::optional<std::string> latest;
  for (std::size_t i = 0; i < paths.size() && i < times.size(); ++i) {
    // A touch without a time can still match a path, but it can't date one.
    if (times[i].empty() || !matches(paths[i], changed)) continue;
    if (!latest || *latest < times[i]) latest = times[i];
  }
  return latest;
}

bool matches(std::string_view touched, std::string_view changed) {
  if (touched == changed) return true;
  // The slash check keeps "src" from covering "srcs/a.c" while it still covers "src/a.c".
  auto covers = [](std::string_view folder, std::string_view inner) {
    return inner.size() > folder.size() && inner.starts_with(folder) && inner[folder.size()] == '/';
  };
  if (covers(touched, changed) || covers(changed, touched)) return true;
  if (!has_wildcard(touched)) return false;
  auto pattern = internal::characters(touched);
  for (std::string_view text = changed;;) {
    if (glob::go(pattern, internal::characters(text))) return true;
    auto slash = text.rfind('/');
    if (slash == std::string_view::npos) return false;
    text = text.substr(0, slash);
  }
}

namespace glob {

// Walks both texts once and remembers only the latest star to fall back to. That is enough because
// a star can't cross "/", and within one name an earlier star gains nothing by taking more once a
// later one is reached.
bool go(const std::vector<char32_t>& pattern, const std::vector<char32_t>& text) {
  // Where each "[" at a pattern position closes, or none for a literal "[".
  auto bracket_end = [&](std::size_t p) -> std::optional<std::size_t> {
    for (std::size_t k = p + 1; k < pattern.size(); ++k) {
      if (pattern[k] == ']') return k;
    }
    return std::nullopt;
  };
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> star_p, star_t;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char32_t c = pattern[p];
      if (c == '*') {
        star_p = p++, star_t = t;
        continue;
      }
      if (c == '?' && text[t] != '/') {
        ++p, ++t;
        continue;
      }
      if (c == '[') {
        if (auto end = bracket_end(p)) {
          if (text[t] != '/') {
            p = *end + 1, ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p, ++t;
          continue;
        }
      } else if (c != '?' && c == text[t]) {
        ++p, ++t;
        continue;
      }
    }
    // A star can take one more character, but never a "/": the text's
    // slashes must meet the pattern's own, in order.
    if (!star_p || text[*star_t] == '/') return false;
    // Retries just after the star, which now takes one character more. With "*.o" on "a.b.o" the
    // first "." is followed by "b", so the star grows until it holds "a.b" and the rest matches.
    p = *star_p + 1;
    t = ++*star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so whatever is left of the pattern, beyond stars that match nothing,
  // means no match.
  return p == pattern.size();
}

}  // namespace glob
}  // namespace snapshot::after
