/*
 * Finds an agent's program on disk, runs it for a short answer and reads version numbers out of
 * what it prints. `find` walks PATH and then tries the fixed places from `fallback`.
 * `opencode_major` runs the program it is given, hands the output to `opencode_major_in` and
 * remembers the result in a map shared by all threads. That map is reached only through its named
 * lock, which is taken once to look and once to store, with the run in between.
 */
#include "setup_agents/setup_agents.h"

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <map>

#include "agent_homes/agent_homes.h"
#include "agent_kind/agent_kind.h"
#include "base/utf8/utf8.h"
#include "process/process.h"
#include "sync/sync.h"
#include "text/text.h"

namespace setup_agents {

namespace fs = std::filesystem;

agent_kind::Kind agent(Kind kind) {
  switch (kind) {
    case Kind::claude:
      return agent_kind::Kind::claude;
    case Kind::codex:
      return agent_kind::Kind::codex;
    case Kind::vibe:
      return agent_kind::Kind::vibe;
    case Kind::open_code:
      return agent_kind::Kind::opencode;
    case Kind::grok:
      return agent_kind::Kind::grok;
  }
  return agent_kind::Kind::claude;
}

std::string_view program_name(Kind kind) { return agent_kind::word(agent(kind)); }

namespace {

// Paths compare component by component.
struct ByComponents {
  // The comparison is on the text of the paths, without touching the disk: "/a//b" and "/a/b" are
  // one key, while a link and its target are two.
  bool operator()(const fs::path& a, const fs::path& b) const { return a.compare(b) < 0; }
};

locks::Named<std::map<fs::path, std::uint8_t, ByComponents>>& versions() {
  static locks::Named<std::map<fs::path, std::uint8_t, ByComponents>> seen{"versions lock"};
  return seen;
}

// A regular file (links followed) with at least one execute bit.
bool runnable(const fs::path& candidate) {
  struct stat st {};
  return stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// Only a candidate path: `find` still checks that it is runnable. OpenCode without HOME drops
// through to none.
std::optional<fs::path> fallback(Kind kind, const env::Env& env) {
  if (kind == Kind::open_code) {
    auto home = env.get("HOME");
    if (home) return fs::path(*home) / ".opencode/bin/opencode";
  }
  if (kind == Kind::grok)
    if (auto home = agent_homes::grok(env)) return *home / "bin" / "grok";
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find(Kind kind, const env::Env& env) {
  auto path = env.get("PATH");
  // Without PATH the search ends here, before the fallback places are tried.
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  for (;;) {
    const auto colon = rest.find(':');
    // An empty entry would mean the current folder: never looked in.
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && runnable(fs::path(folder) / program_name(kind)))
      return fs::path(folder) / program_name(kind);
    // The last folder has no colon after it, so the test comes after the folder was tried.
    // "/a::/b" looks in "/a", skips the empty entry, then looks in "/b".
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  auto last = fallback(kind, env);
  if (last && runnable(*last)) return last;
  return std::nullopt;
}

std::optional<std::string> version_in(std::string_view output) {
  std::string piece;
  const auto judge = [](std::string_view p) -> std::optional<std::string> {
    // The "v" goes only when a digit follows: "v1.2-beta" is split at "-" and gives "1.2", while
    // "vibe" stays whole and is refused.
    if (p.size() > 1 && p[0] == 'v' && p[1] >= '0' && p[1] <= '9') p.remove_prefix(1);
    if (!p.empty() && p[0] >= '0' && p[0] <= '9' && p.find('.') != std::string_view::npos) return std::string(p);
    return std::nullopt;
  };
  while (auto c = text::first(output)) {
    const std::string_view bytes = output.substr(0, c->size);
    output.remove_prefix(c->size);
    if (!text::is_space(c->value) && c->value != U'-') {
      piece += bytes;
      continue;
    }
    if (auto found = judge(piece)) return found;
    piece.clear();
  }
  // Output that ends without white space leaves its last piece unjudged by the loop.
  return judge(piece);
}

std::optional<std::uint8_t> opencode_major_in(std::string_view version) {
  // Trimming first keeps a final line feed from making the last word empty. "opencode v2.0.1" then
  // gives the word "v2.0.1", the number "2" and the major version 2.
  version = text::trim(version);
  const auto space = version.find_last_of(" \t\n\r\f\v");
  std::string_view word = space == std::string_view::npos ? version : version.substr(space + 1);
  while (word.starts_with('v')) word.remove_prefix(1);
  const auto dot = word.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view number = word.substr(0, dot);
  if (number.starts_with('+')) number.remove_prefix(1);
  std::uint8_t major = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), major);
  // The whole number must be used up and fit in 8 bits, so "2x.1" and "300.1" both give none.
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return major;
}

std::uint8_t opencode_major(const fs::path& program) {
  if (auto known = versions().with([&](auto& seen) -> std::optional<std::uint8_t> {
        auto it = seen.find(program);
        return it == seen.end() ? std::nullopt : std::optional(it->second);
      }))
    return *known;
  std::uint8_t found = 1;
  auto out = process::run({.program = program.string(), .args = {"--version"}, .timeout = std::chrono::seconds(5)});
  if (out && out->success()) found = opencode_major_in(utf8::lossy(out->out)).value_or(1);
  // A failed run is stored as 1 too, so it isn't tried again. Two threads that both missed the
  // entry may each run the program, and the later one overwrites the entry.
  versions().with([&](auto& seen) { seen[program] = found; });
  return found;
}

std::optional<std::pair<bool, std::string>> run_briefly(const fs::path& program, const std::vector<std::string>& args) {
  process::Command command{.program = program.string(), .args = args, .timeout = std::chrono::seconds(5)};
  command.cwd = env::process().get("HOME");
  auto ran = process::run(command);
  if (!ran || ran->timed_out || !utf8::valid(ran->out)) return std::nullopt;
  // A failing exit status still gives a result, with false beside the output, so callers can
  // choose which of the two to judge by.
  return std::pair(ran->success(), std::move(ran->out));
}

}  // namespace setup_agents
