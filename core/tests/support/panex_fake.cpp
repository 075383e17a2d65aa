/*
 * Gives a test a private home and puts a shell script in place of the `panex` program. The C++
 * side and the script meet only in the files of the "calls" folder: a rule is a folder whose files
 * the script looks up on each call, and the script leaves numbered files that calls and config_env
 * read back. Rules can therefore be added between calls. The environment changed here belongs to
 * the whole process, so homes that overlap must go in the reverse order of their making.
 */
#include "support/panex_fake.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <utility>

namespace panex_test {
namespace {

// Keeps unset apart from empty, so that the destructor can unset a variable again.
std::optional<std::string> get(const std::string& name) {
  const char* v = getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// The fake: numbers each call, keeps its arguments NUL-separated and its
// PANEX_CONFIG_PATH, then answers by the first matching rule.
constexpr const char* kScript = R"sh(#!/bin/sh
d='@DIR@'
while ! mkdir "$d/lock" 2>/dev/null; do :; done
n=0
[ -e "$d/count" ] && read -r n < "$d/count"
echo $((n+1)) > "$d/count"
rmdir "$d/lock"
for a in "$@"; do printf '%s\0' "$a"; done > "$d/call.$n"
if [ "${PANEX_CONFIG_PATH+set}" = set ]; then printf '%s' "$PANEX_CONFIG_PATH" > "$d/env.$n"; fi
words=" $* "
for r in "$d"/rule.*; do
  [ -e "$r/match" ] || continue
  if [ -e "$r/when" ]; then read -r w < "$r/when"; [ -e "$w" ] || continue; fi
  read -r m < "$r/match"
  case "$words" in *" $m "*) ;; *) continue ;; esac
  [ -e "$r/once" ] && rm "$r/match"
  [ -e "$r/do" ] && . "$r/do"
  [ -e "$r/out" ] && cat "$r/out"
  [ -e "$r/err" ] && cat "$r/err" >&2
  code=0
  [ -e "$r/code" ] && read -r code < "$r/code"
  exit $code
done
exit 0
)sh";

}  // namespace

// A file that can't be opened reads as empty, the same as an empty one.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text, bool executable) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable)
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

TempHome::TempHome(std::optional<std::filesystem::path> path_front) {
  // mkdtemp writes the final name over the X's, so it needs a string it can change.
  std::string tmpl = (std::filesystem::temp_directory_path() / "panex-test-XXXXXX").string();
  dir_ = mkdtemp(tmpl.data());
  std::filesystem::create_directories(dir_ / "config");
  std::filesystem::create_directories(dir_ / "run");
  std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
  std::map<std::string, std::string> env = {
      {"HOME", dir_.string()},
      {"XDG_CONFIG_HOME", (dir_ / "config").string()},
      {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
      {"PATH", (path_front ? path_front->string() + ":" : "") + "/usr/bin:/bin"},
  };
  for (const auto& [name, value] : env) {
    saved_[name] = get(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  // Saved like the others but left unset, so a profile from the caller's environment doesn't reach
  // the tests.
  saved_["VORN_PROFILE"] = get("VORN_PROFILE");
  unsetenv("VORN_PROFILE");
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  // With an error code the removal can't throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

FakePanex::FakePanex() : home_(std::filesystem::path()) {
  std::string script = kScript;
  script.replace(script.find("@DIR@"), 5, (dir() / "calls").string());
  write_file(bin() / "panex", script, true);
  std::filesystem::create_directories(dir() / "calls");
  // The script's folder lies inside the home, so PATH can only be set once the home exists. The
  // home saved the earlier value and restores it.
  setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
}

FakePanex::Rule FakePanex::on(const std::string& words) {
  // The script tries the rules in the order of their names. The zeros keep that the order of
  // making: without them rule.10 would come before rule.2.
  auto rule = dir() / "calls" / fmt::format("rule.{:04}", ++rules_);
  write_file(rule / "match", words);
  return Rule(rule);
}

FakePanex::Rule& FakePanex::Rule::says(const std::string& out) {
  write_file(dir_ / "out", out);
  return *this;
}

FakePanex::Rule& FakePanex::Rule::fails(int code, const std::string& err) {
  write_file(dir_ / "err", err);
  write_file(dir_ / "code", std::to_string(code));
  return *this;
}

// The script sources this line in its own shell before it prints, so an `exit` in it ends the call
// without the rule's output.
FakePanex::Rule& FakePanex::Rule::does(const std::string& command) {
  write_file(dir_ / "do", command + "\n");
  return *this;
}

// Only the path is stored; the script looks for the file at each call, so it may appear or vanish
// later.
FakePanex::Rule& FakePanex::Rule::while_file(const std::filesystem::path& file) {
  write_file(dir_ / "when", file.string());
  return *this;
}

// On its first use the script deletes the rule's match file, and a rule without one is skipped.
FakePanex::Rule& FakePanex::Rule::once() {
  write_file(dir_ / "once", "");
  return *this;
}

std::vector<std::vector<std::string>> FakePanex::calls() const {
  std::vector<std::vector<std::string>> out;
  // The script numbers the calls from 0 without gaps, so the first missing file is the end.
  for (size_t n = 0;; ++n) {
    auto file = dir() / "calls" / fmt::format("call.{}", n);
    if (!std::filesystem::exists(file)) return out;
    std::vector<std::string> args;
    // Each argument ends with a NUL, so empty ones and ones with blanks or newlines come back
    // unchanged.
    std::string all = read_file(file), word;
    for (char c : all) {
      if (c == '\0')
        args.push_back(std::exchange(word, {}));
      else
        word += c;
    }
    out.push_back(args);
  }
}

// A variable that was set but empty leaves an empty file and gives an empty string, not none.
std::optional<std::string> FakePanex::config_env(size_t n) const {
  auto file = dir() / "calls" / fmt::format("env.{}", n);
  if (!std::filesystem::exists(file)) return std::nullopt;
  return read_file(file);
}

}  // namespace panex_test
