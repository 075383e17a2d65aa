// Codex agents outside the pane servers: the process table names them,
// their open files tell their folder and the rollout they write, and the
// rollout's task events tell whether they work.
#include <algorithm>
#include <fstream>

#include "agent_kind/agent_kind.h"
#include "base/utf8/utf8.h"
#include "base/files/files.h"
#include "elsewhere/scan.h"
#include "base/json/read.h"
#include "session/locate.h"
#include "text/text.h"

namespace elsewhere {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPiece = 1 << 20;
// A longer rollout line is not held.
constexpr std::size_t kMostLine = 64 << 20;

// Codex's own subcommands that run no conversation.
bool runs_no_conversation(std::string_view command) {
  static constexpr std::string_view kNot[] = {"mcp", "exec", "mcp-server", "completion", "login", "logout"};
  const std::string words = text::collapse(command);
  std::string_view rest = words;
  const auto blank = rest.find(' ');
  if (blank == rest.npos) return false;
  rest.remove_prefix(blank + 1);
  // Each word after the first is compared whole, wherever it stands: "codex -c x exec" counts as
  // exec, "codex execute" doesn't. After the last word start is one past the size, which ends the
  // loop.
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = std::min(rest.find(' ', start), rest.size());
    if (std::ranges::find(kNot, rest.substr(start, end - start)) != std::end(kNot)) return true;
    start = end + 1;
  }
  return false;
}

bool codex_name(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == path.npos ? path : path.substr(slash + 1);
  return last == "codex" || last == "codex.js";
}

bool is_codex(const Process& p) {
  const std::string program = Process::program(p.command);
  if (codex_name(program)) return true;
  // Run through node, the script is the second word: "node /opt/codex.js" is taken. With an option
  // between the two, the option is the word looked at.
  if (program != "node") return false;
  const std::string words = text::collapse(p.command);
  const auto blank = words.find(' ');
  if (blank == std::string::npos) return false;
  // With no blank after the second word, find gives npos and the count stays larger than what is
  // left, so substr takes the rest.
  const std::string_view second = std::string_view(words).substr(blank + 1, words.find(' ', blank + 1) - blank - 1);
  return codex_name(second);
}

// The last 36 bytes of the rollout's stem; empty when there is no stem or
// it isn't UTF-8, none when the cut falls inside a character.
std::optional<std::string> rollout_id(const fs::path& rollout) {
  const std::string stem = rollout.stem().string();
  if (stem.empty() || !utf8::valid(stem)) return std::string();
  auto id = session::codex_id(rollout);
  if (!id) return std::nullopt;
  return *id;
}

// Compared part by part as written: doubled slashes make no difference, but the disk isn't asked,
// so a link and its target stay two paths.
bool same_path(const fs::path& a, const fs::path& b) { return std::ranges::equal(a, b); }

}  // namespace

OpenFiles codex_open_files(std::string_view lsof, const fs::path& sessions) {
  OpenFiles files;
  bool cwd = false;
  for (std::string_view line : text::lines(lsof)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == 'f') {
      // A name comes on a later line than its descriptor, so the flag carries over: "fcwd",
      // "n/work", "f12", "n/x" gives /work as the folder and tries /x as the rollout. The first
      // rollout that fits is kept.
      cwd = line == "fcwd";
    } else if (line[0] == 'n') {
      const std::string_view name = line.substr(1);
      if (cwd)
        files.cwd = std::string(name);
      else if (!files.rollout && session::in_codex_sessions(sessions, fs::path(name)))
        files.rollout = fs::path(name);
    }
  }
  return files;
}

void take_line(CodexTail& tail, std::string_view line) {
  // A cheap look that spares lines without the word the JSON parse. The word may stand anywhere in
  // the line, so the payload's type still decides.
  if (line.find("\"event_msg\"") == line.npos) return;
  auto value = json::parse(line, json::Duplicates::last_wins);
  if (!value || !value->is_object()) return;
  auto payload = value->find("payload");
  if (payload == value->end() || !payload->is_object()) return;
  auto type = payload->find("type");
  if (type == payload->end() || !type->is_string()) return;
  const auto& word = type->get_ref<const std::string&>();
  // Other types leave the state as it was, so the last of these events decides.
  if (word == "task_started")
    tail.working = true;
  else if (word == "task_complete" || word == "turn_aborted")
    tail.working = false;
}

// Reads only what the rollout gained since the last call. read_to counts the bytes taken, those of
// an unfinished line too; pending holds that line, so the two must change together. The length is
// taken once, so what is written meanwhile waits for the next call.
panex::AgentState follow(CodexTail& tail, const fs::path& rollout) {
  auto file = files::open(rollout);
  if (!file) return panex::AgentState::Unknown;
  const std::uint64_t length = file->size;
  if (length < tail.read_to) tail = CodexTail{};  // replaced by a shorter file
  // In pieces, so a long rollout read for the first time costs no more
  // memory than its longest line; a line past the cap is dropped.
  while (tail.read_to < length) {
    auto piece = files::read_at(*file, tail.read_to, std::min<std::uint64_t>(length - tail.read_to, kPiece));
    if (!piece || piece->empty()) break;
    tail.read_to += piece->size();
    const auto last = piece->rfind('\n');
    if (last == std::string::npos) {
      tail.pending = tail.pending.size() + piece->size() > kMostLine ? std::string() : tail.pending + *piece;
      continue;
    }
    // Lines are decoded only when whole, since a piece can end inside a character. Pieces "ab" and
    // "c\nde" leave "ab" in pending, then give the line "abc" and leave "de".
    tail.pending.append(*piece, 0, last + 1);
    for (std::string_view line : text::lines(tail.pending)) take_line(tail, utf8::lossy(line));
    tail.pending.assign(*piece, last + 1);
  }
  // A rollout without any task event yet counts as idle.
  return tail.working.value_or(false) ? panex::AgentState::Working : panex::AgentState::Idle;
}

std::vector<Found> Scan::codex(Sources& sources, const fs::path& sessions, const std::vector<Process>& processes) {
  ByPid by_pid;
  for (const auto& p : processes) by_pid.emplace(p.pid, p);
  const auto watched = sources.watched_sessions();
  std::vector<Found> found;
  for (const auto& p : processes) {
    // What the process table alone can tell is checked first; open_files, which may start a
    // program for each process, is asked only about those left.
    if (runs_no_conversation(p.command) || !is_codex(p)) continue;
    std::optional<std::string> place;
    if (!shown_place(place_of(by_pid, p.pid), watched, place)) continue;
    auto open = sources.open_files(p.pid);
    const OpenFiles files = open ? codex_open_files(*open, sessions) : OpenFiles{};
    if (!files.cwd || !files.rollout) continue;
    // Of several processes holding one rollout, the first in the table is kept. The transcript can
    // be dereferenced because no agent gets into the list without a rollout.
    if (std::ranges::any_of(found, [&](const Found& f) { return same_path(*f.transcript, *files.rollout); })) continue;
    const panex::AgentState state = follow(tails_[*files.rollout], *files.rollout);
    found.push_back(Found{.started = p.started,
                          .cwd = *files.cwd,
                          .session_id = rollout_id(*files.rollout),
                          .transcript = files.rollout,
                          .place = std::move(place),
                          .kind = std::string(agent_kind::word(agent_kind::Kind::codex)),
                          .pid = p.pid,
                          .state = state});
  }
  // Tails of rollouts that no found agent holds are dropped, so the map doesn't grow for good; a
  // rollout that comes back is read from its start again.
  std::erase_if(tails_, [&](const auto& tail) {
    return std::ranges::none_of(found, [&](const Found& f) { return *f.transcript == tail.first; });
  });
  return found;
}

std::vector<Found> Scan::followed(std::vector<Found> found) {
  // Only the states of Codex agents change here; the tails are shared with the scan, so reading
  // goes on where it left off.
  for (auto& agent : found)
    if (agent_kind::parse(agent.kind) == agent_kind::Kind::codex && agent.transcript)
      agent.state = follow(tails_[*agent.transcript], *agent.transcript);
  return found;
}

std::vector<Found> Scan::find(Sources& sources) {
  auto table = sources.processes();
  if (!table) return {};
  const std::vector<Process> processes = parse_ps(*table);
  std::vector<Found> found;
  if (auto home = sources.claude_home()) found = claude_sessions(*home, processes, sources.watched_sessions());
  if (auto sessions = sources.codex_sessions())
    for (auto& agent : codex(sources, *sessions, processes)) found.push_back(std::move(agent));
  return found;
}

}  // namespace elsewhere
