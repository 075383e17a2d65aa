/*
 * Ties a pane to the conversation of the agent running in it. Claude Code is found through a
 * session file named after its pid, Codex through the files its processes hold open, and OpenCode,
 * Vibe and Grok through their own modules. For each agent one function returns where the
 * conversation is kept and another its id, its pid and whether anything was said. The steps pass a
 * failure up as a short phrase. Nothing found is remembered here, so a later call may answer
 * differently.
 */
#include "session/locate.h"
#include "session/foreground.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "agent_homes/agent_homes.h"
#include "base/json/read.h"
#include "base/files/files.h"
#include "session/grok.h"
#include "session/opencode.h"
#include "panex/verbs.h"
#include "proc/proc.h"
#include "process/process.h"
#include "text/text.h"
#include "session/files.h"
#include "session/walk.h"
#include "base/utf8/utf8.h"
#include "session/transcript.h"
#include "session/vibe.h"

namespace session {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Applies to each run of ps or lsof. codex_session starts one lsof per process, so its waits can
// add up.
constexpr auto kHelperLimit = std::chrono::seconds(5);
constexpr std::string_view kNoHome = "there is no home folder to look in";
constexpr std::string_view kNotYet = "its conversation hasn't been written yet";

// An id that names a file as it is: no separator, no "." or "..".
bool plain_name(std::string_view id) {
  // The id becomes part of a path, where a separator or dots would lead to another folder and a
  // zero byte would end the name early.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

// Splits at any run of white space, so texts that differ only in spacing give equal lists. The
// words are views into the text, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t\n\r\f\v", at);
    if (at == std::string_view::npos) return out;
    const auto end = text.find_first_of(" \t\n\r\f\v", at);
    // When the last word reaches the end of the text, end is npos and substr cuts the oversized
    // count to what is left.
    out.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return out;
    at = end;
  }
}

bool has_dot_dot(const fs::path& path) {
  // Compares whole parts, so a name such as a..b isn't taken for a step up.
  return std::ranges::any_of(path, [](const fs::path& part) { return part == ".."; });
}

}  // namespace

std::expected<SessionFile, std::string> read_session_file(std::string_view bytes) {
  // A repeated key is refused here, where the log readers let the last one win.
  auto value = ::json::parse(bytes, ::json::Duplicates::refuse);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected(::json::invalid_type(*value, "struct SessionFile"));
  return ::json::decode<SessionFile>(*value);
}

std::optional<fs::path> claude_home(const ::env::Env& env) {
  // The variable names the configuration folder itself, so no ".claude" is added to it.
  if (auto set = files::env("CLAUDE_CONFIG_DIR", env)) return fs::path(*set);
  if (auto base = agent_homes::home(env)) return *base / ".claude";
  return std::nullopt;
}

std::optional<fs::path> codex_sessions(const ::env::Env& env) {
  // The variable replaces only the ".codex" folder, so "sessions" is added either way.
  if (auto set = files::env("CODEX_HOME", env)) return fs::path(*set) / "sessions";
  if (auto base = agent_homes::home(env)) return *base / ".codex" / "sessions";
  return std::nullopt;
}

// Builds the folder name under "projects" from the working folder: each character other than an
// ASCII letter or digit becomes one "-", so /w/my_app gives -w-my-app. It goes by characters, not
// bytes, so a two-byte letter also gives a single "-". Different folders can share a name, as /a/b
// and /a-b do.
std::string project_folder(std::string_view cwd) {
  std::string out;
  while (!cwd.empty()) {
    auto c = text::first(cwd);
    const char32_t v = c->value;
    const bool keep = (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9');
    out += keep ? static_cast<char>(v) : '-';
    cwd.remove_prefix(c->size);
  }
  return out;
}

// Returns the process's start in clock ticks after boot, as text, or none where /proc can't tell.
std::optional<std::string> process_start(std::uint32_t pid) {
  auto stat = files::read(fs::path("/proc") / std::to_string(pid) / "stat", 1 << 16);
  if (!stat) return std::nullopt;
  // The program's name stands in parentheses and may itself hold spaces or ")", so counting starts
  // after the last one.
  const auto paren = stat->rfind(')');
  // Keeps substr from throwing when the text ends right at the parenthesis.
  if (paren == std::string::npos || paren + 2 > stat->size()) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(paren + 2);
  // The rest begins at field 3, so dropping 19 fields leaves field 22, the start time.
  for (int skip = 0; skip < 19; ++skip) {
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space + 1);
  }
  rest = rest.substr(0, rest.find_first_of(" \n"));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

// Returns the start as a written date, from proc where it can tell and from ps otherwise. ps runs
// with TZ set to UTC so that its answer doesn't depend on the service's own time zone.
std::optional<std::string> process_lstart(std::uint32_t pid) {
  if (auto seconds = proc::started(pid)) return proc::lstart(*seconds);
  auto out = process::run({.program = "ps",
                           .args = {"-o", "lstart=", "-p", std::to_string(pid)},
                           .env = {{"TZ", "UTC"}},
                           .timeout = kHelperLimit});
  if (!out || !out->success()) return std::nullopt;
  const std::string said(text::trim(utf8::lossy(out->out)));
  if (said.empty()) return std::nullopt;
  return said;
}

// The session file may hold the start in either form, ticks or a date, so both are tried. With
// neither to be had there is nothing to compare and the answer is yes, but one readable form that
// doesn't match is enough for a no if the other doesn't match either.
bool same_start(std::string_view written, std::uint32_t pid) {
  const auto stat = process_start(pid);
  if (stat && text::trim(written) == *stat) return true;
  const auto lstart = process_lstart(pid);
  // Compared word by word because ps pads a one-digit day with a second space.
  if (lstart && words(written) == words(*lstart)) return true;
  return !stat && !lstart;
}

// Takes the first foreground process that is the given program. The program is what is matched,
// while the name only goes into the phrase.
std::expected<panex::ForegroundProcess, Phrase> foreground(const panex::Flocket& flocket, const std::string& pane,
                                                           std::string_view program, std::string_view name) {
  auto processes = ::session::foreground_processes(flocket, pane);
  if (!processes) return std::unexpected("panex couldn't say what runs in it");
  auto found = std::ranges::find_if(*processes, [&](const auto& p) { return p.is(program); });
  if (found == processes->end()) return std::unexpected(fmt::format("no {} process runs in its pane", name));
  return *found;
}

std::expected<ClaudeFound, Phrase> running(const panex::Flocket& flocket, const std::string& pane,
                                           const std::optional<std::string>& folder, const ::env::Env& env) {
  auto found = foreground(flocket, pane, "claude", "Claude Code");
  if (!found) return std::unexpected(found.error());
  return running_process(*found, folder, env);
}

// Goes from the pid to its session file and from there to the transcript's path. Whether the
// transcript exists isn't checked, so a session that has written nothing yet is still found.
std::expected<ClaudeFound, Phrase> running_process(const panex::ForegroundProcess& process,
                                                   const std::optional<std::string>& folder, const ::env::Env& env) {
  auto home = claude_home(env);
  if (!home) return std::unexpected(std::string(kNoHome));
  // A session file is small, so anything over 1 MiB counts as unreadable.
  auto bytes = files::read(*home / "sessions" / (std::to_string(process.pid) + ".json"), 1 << 20);
  if (!bytes) return std::unexpected("Claude Code hasn't written its session file");
  auto file = read_session_file(*bytes);
  if (!file || !plain_name(file->sessionId))
    return std::unexpected("its session file isn't in a shape this version reads");
  // Pids are used again, so a file left by an earlier process could name the wrong conversation. A
  // file that records no start skips this check.
  if (file->procStart && !same_start(*file->procStart, process.pid))
    return std::unexpected("its session file belongs to an earlier process");
  // The folders must be equal as text. Without an expected folder any is accepted.
  if (folder && *folder != file->cwd) return std::unexpected("its session is for a different folder");
  return ClaudeFound{.argv = process.argv,
                     .pid = process.pid,
                     .transcript = *home / "projects" / project_folder(file->cwd) / (file->sessionId + ".jsonl")};
}

// Tells whether the transcript holds a user or assistant record, and stops reading at the first
// one.
bool claude_said(const fs::path& transcript) {
  auto file = ::files::open(transcript);
  if (!file) return false;
  auto said = [](std::string_view line) {
    auto record = ::json::parse(line, ::json::Duplicates::last_wins);
    if (!record) return false;
    const std::string type = walk::text_at(*record, {"type"});
    return type == "user" || type == "assistant";
  };
  // Line by line through the file as far as the whole-file limit; a line
  // longer than a transcript's longest is passed over, never held.
  const std::uint64_t end = std::min<std::uint64_t>(file->size, files::kWholeLimit);
  std::string line;
  bool overlong = false;
  for (std::uint64_t at = 0; at < end;) {
    auto slice = ::files::read_at(*file, at, static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, end - at)));
    if (!slice || slice->empty()) break;
    at += slice->size();
    for (std::string_view rest = *slice; !rest.empty();) {
      const auto feed = rest.find('\n');
      const std::string_view part = rest.substr(0, feed);
      rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
      // Once set, the flag holds until the next newline, so the tail of a long line is never taken
      // for a line of its own.
      overlong = overlong || line.size() + part.size() > Transcript::kMaxLine;
      if (!overlong) line += part;
      // The slice ended within a line: its part stays in line and the next slice continues it.
      if (feed == std::string_view::npos) continue;
      if (!overlong && said(line)) return true;
      line.clear();
      overlong = false;
    }
  }
  // The last line may lack its newline, so what is left over is tried too.
  return !overlong && !line.empty() && said(line);
}

std::expected<Running, Phrase> running_in(const panex::Flocket& flocket, const std::string& pane,
                                          const std::optional<std::string>& folder) {
  auto found = running(flocket, pane, folder);
  if (!found) return std::unexpected(found.error());
  // The transcript is named after the session, so abc.jsonl gives the id abc.
  const std::string stem = found->transcript.stem().string();
  if (stem.empty() || !utf8::valid(stem)) return std::unexpected("its session has no id");
  return Running{.id = stem, .argv = found->argv, .pid = found->pid, .said = claude_said(found->transcript)};
}

// Reads lsof's field output, where the first letter of a line tells its kind. Only "n" lines carry
// a file's name: n/w/a.jsonl gives /w/a.jsonl, and process and descriptor lines are dropped.
std::vector<std::string> open_files(std::string_view output) {
  std::vector<std::string> out;
  for (std::string_view line : text::lines(output)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('n')) out.emplace_back(line.substr(1));
  }
  return out;
}

// Tells whether a .jsonl file lies below the sessions folder, at any depth.
bool in_codex_sessions(const fs::path& sessions, const fs::path& file) {
  // A path that can't be resolved is compared as written, and there ".." could pass for a folder
  // below while leading out of it. Such paths are refused beforehand.
  if (!sessions.is_absolute() || !file.is_absolute() || has_dot_dot(sessions) || has_dot_dot(file)) return false;
  if (file.extension() != ".jsonl") return false;
  std::error_code ec;
  // Both sides are resolved because either may run through a symbolic link, and the same place
  // would then look like two.
  fs::path folder = fs::canonical(sessions, ec);
  if (ec) folder = sessions;
  fs::path resolved = fs::canonical(file, ec);
  if (ec) resolved = file;
  auto f = folder.begin(), r = resolved.begin();
  // Goes part by part, since a plain text prefix would let /w/sessions2/a.jsonl pass for a file in
  // /w/sessions.
  for (; f != folder.end(); ++f, ++r) {
    if (f->empty()) continue;  // a trailing separator
    if (r == resolved.end() || *f != *r) return false;
  }
  // Something must be left after the folder's own parts, or the path is the folder itself.
  return r != resolved.end();
}

// Asks lsof about each foreground process in turn and returns the first open file that lies in the
// sessions folder. The exit status isn't looked at: whatever was listed is searched.
std::expected<fs::path, Phrase> codex_session(const panex::Flocket& flocket, const std::string& pane,
                                              const ::env::Env& env) {
  auto processes = ::session::foreground_processes(flocket, pane);
  if (!processes) return std::unexpected("its pane couldn't be read");
  for (const auto& p : *processes) {
    auto out = process::run({.program = "lsof", .args = {"-Fn", "-p", std::to_string(p.pid)}, .timeout = kHelperLimit});
    if (!out) return std::unexpected("its open files couldn't be listed");
    auto sessions = codex_sessions(env);
    if (!sessions) return std::unexpected("its Codex session couldn't be found");
    for (const auto& name : open_files(utf8::lossy(out->out)))
      if (in_codex_sessions(*sessions, name)) return fs::path(name);
  }
  return std::unexpected("its Codex session couldn't be found");
}

// The id is the last 36 bytes of the file's stem, the length of a written UUID. A stem of 50 bytes
// loses its first 14, and one of 36 or fewer is the id as it is.
std::expected<std::string, Phrase> codex_id(const fs::path& rollout) {
  const std::string stem = rollout.stem().string();
  if (stem.empty() || !utf8::valid(stem)) return std::unexpected("its session has no id");
  if (stem.size() <= 36) return stem;
  const std::size_t cut = stem.size() - 36;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut here would split that
  // character.
  if ((static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) return std::unexpected("its session has no id");
  return stem.substr(cut);
}

std::expected<Running, Phrase> running_codex(const panex::Flocket& flocket, const std::string& pane,
                                             const ::env::Env& env) {
  auto rollout = codex_session(flocket, pane, env);
  if (!rollout) return std::unexpected(rollout.error());
  auto id = codex_id(*rollout);
  if (!id) return std::unexpected(id.error());
  // Asks the pane server directly instead of using the remembered answer. The last process listed
  // supplies the pid and arguments.
  auto processes = panex::foreground_processes(flocket, pane);
  if (!processes) return std::unexpected("its pane couldn't be read");
  if (processes->empty()) return std::unexpected("no process in its pane");
  auto bytes = files::read(*rollout);
  return Running{.id = *id,
                 .argv = processes->back().argv,
                 .pid = processes->back().pid,
                 .said = bytes && bytes->find("\"role\":\"user\"") != std::string::npos};
}

std::expected<fs::path, Phrase> opencode_session(const panex::Flocket& flocket, const std::string& pane,
                                                 const std::optional<std::string>& folder, const ::env::Env& env) {
  auto found = opencode::session::session_of(flocket, pane, folder, clocks::real(), env);
  if (!found) return std::unexpected(found.error());
  // A relative path that carries the session's id in its last part, so the result has the same
  // type as for the other agents.
  return fs::path("opencode-session") / found->second;
}

std::expected<Running, Phrase> running_opencode(const panex::Flocket& flocket, const std::string& pane,
                                                const std::optional<std::string>& folder) {
  auto found = opencode::session::session_of(flocket, pane, folder);
  if (!found) return std::unexpected(found.error());
  auto program = opencode::session::find_program();
  if (!program) return std::unexpected("OpenCode's command isn't on this Mac's path");
  auto exported = opencode::session::export_(*program, found->second);
  // A failed export doesn't fail the call: the session is still reported, with nothing said.
  const json* messages = exported ? walk::at(*exported, {"messages"}) : nullptr;
  return Running{
      .id = found->second, .pid = found->first, .said = messages && opencode::session::said_anything(*messages)};
}

std::expected<fs::path, Phrase> vibe_session(const panex::Flocket& flocket, const std::string& pane,
                                             const ::env::Env& env) {
  auto root = vibe::session::root(env);
  if (!root) return std::unexpected(std::string(kNoHome));
  auto found = vibe::session::session_of(*root, flocket, pane);
  if (!found) return std::unexpected(found.error());
  std::error_code ec;
  // The session can be known before its folder is there, which gets a phrase of its own.
  if (!fs::is_directory(found->folder, ec)) return std::unexpected(std::string(kNotYet));
  return found->folder;
}

std::expected<Running, Phrase> running_vibe(const panex::Flocket& flocket, const std::string& pane) {
  auto root = vibe::session::root();
  if (!root) return std::unexpected(std::string(kNoHome));
  auto found = vibe::session::session_of(*root, flocket, pane);
  if (!found) return std::unexpected(found.error());
  auto entries = vibe::session::entries(found->folder);
  // Only a message of the user counts. Entries that can't be read leave this false, and the
  // session is still reported.
  const bool said = entries && std::ranges::any_of(*entries, [](const json& e) {
                      return walk::text_at(e, {"type"}) == "message" && walk::text_at(e, {"role"}) == "user";
                    });
  return Running{.id = found->id, .pid = found->pid, .said = said};
}

std::expected<fs::path, Phrase> grok_session(const panex::Flocket& flocket, const std::string& pane,
                                             const ::env::Env& env) {
  auto home = agent_homes::grok(env);
  if (!home) return std::unexpected(std::string(kNoHome));
  auto found = grok::session::session_of(*home, flocket, pane);
  if (!found) return std::unexpected(found.error());
  std::error_code ec;
  const fs::path log = found->folder / "updates.jsonl";
  // session_of has already seen the folder, but the log inside it may still be missing.
  if (!fs::exists(log, ec)) return std::unexpected(std::string(kNotYet));
  return log;
}

// Unlike grok_session this doesn't need the log: without one the session is reported with nothing
// said.
std::expected<Running, Phrase> running_grok(const panex::Flocket& flocket, const std::string& pane) {
  auto home = agent_homes::grok();
  if (!home) return std::unexpected(std::string(kNoHome));
  auto found = grok::session::session_of(*home, flocket, pane);
  if (!found) return std::unexpected(found.error());
  return Running{.id = found->id, .pid = found->pid, .said = grok::session::said_anything(found->folder)};
}

}  // namespace session
