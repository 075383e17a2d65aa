/*
 * Gathers the commands run and files written by the agents in a task's folders since a given time,
 * from the records each agent keeps. calls() passes one shared Reading to a reader per agent, and
 * each appends to the same list and sets `found` once it meets a session of the task, even if no
 * call falls in the window. Claude and Codex transcripts are parsed here line by line; Vibe,
 * OpenCode and Grok go through the functions in Readers and are skipped when one they need isn't
 * set. Times are ISO strings of one fixed form, so comparing them as text compares them in time.
 */
#include "snapshot/after/calls.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "snapshot/after/shell.h"
#include "snapshot/internal/files.h"
#include "snapshot/internal/text.h"
#include "base/utf8/utf8.h"

namespace snapshot::after {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// iso_ms() caps at this value so that the year keeps four digits; a fifth would break the
// comparison of times as text.
constexpr std::uint64_t kLatestMs = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z

// The pointer leads into `object` and is good only as long as that lives. Anything but an object
// gives null, including the discarded value of a line that didn't parse, so callers need no
// separate check for broken lines.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_at(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The lines of a file's text, a "\r" before each "\n" taken off.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // `<=` also yields the empty piece after a final line break: "a\n" gives "a" and "", and an
  // empty text gives one empty line. The views point into `text`.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Doesn't throw on bad input but returns a discarded value, from which member() and text_at() get
// nothing.
json parse(std::string_view text) { return json::parse(text, nullptr, false); }

// Each must lie under the other, which holds only when both name the same folder.
bool same_folder(const fs::path& a, const fs::path& b) { return under(a, b) && under(b, a); }

bool matches_any(const std::string& folder, const std::vector<fs::path>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return same_folder(folder, f); });
}

Timed command(std::string line, std::string at) { return {Call{Call::Command{std::move(line)}}, std::move(at)}; }
Timed wrote(std::string path, std::string at) { return {Call{Call::Wrote{std::move(path)}}, std::move(at)}; }

// One reader's view of the task: its folder forms, the window and the result.
struct Reading {
  const std::vector<fs::path>& folders;
  const std::string& since;
  const Readers& readers;
  Calls& out;
};

// A call is listed with the time of its tool_use and moved to the time of its tool_result when
// that turns up later in the file. A call without a result keeps its first time.
void claude_file(const std::string& text, Reading& r) {
  std::map<std::string, std::size_t> by_id;  // tool-call id to its place in the result
  for (auto line : lines_of(text)) {
    json record = parse(line);
    auto at = text_at(record, "timestamp");
    // Calls from before the window are never listed, so their later results find no id below and
    // change nothing.
    if (!at || *at < r.since) continue;
    const json* message = member(record, "message");
    const json* content = message ? member(*message, "content") : nullptr;
    if (content == nullptr || !content->is_array()) continue;
    bool assistant = text_at(record, "type") == "assistant";
    for (const auto& item : *content) {
      auto type = text_at(item, "type");
      // Handled before the test for the assistant, as results may stand in records of another
      // type.
      if (type == "tool_result") {
        auto id = text_at(item, "tool_use_id");
        if (id && by_id.contains(*id)) r.out.timed[by_id[*id]].at = *at;
        continue;
      }
      if (!assistant || type != "tool_use") continue;
      auto name = text_at(item, "name");
      if (!name) continue;
      const json* input = member(item, "input");
      std::optional<Timed> call;
      if (*name == "Bash") {
        if (auto line_text = input ? text_at(*input, "command") : std::nullopt) call = command(*line_text, *at);
      } else if (*name == "Edit" || *name == "Write" || *name == "MultiEdit" || *name == "NotebookEdit") {
        auto path = input ? text_at(*input, "file_path") : std::nullopt;
        // A notebook edit may name its file under this key instead.
        if (!path && input) path = text_at(*input, "notebook_path");
        if (path) call = wrote(*path, *at);
      }
      if (!call) continue;
      // The size before the push is the index the call is about to get. Indexes stay good while
      // the vector grows, where pointers would not.
      if (auto id = text_at(item, "id")) by_id[*id] = r.out.timed.size();
      r.out.timed.push_back(std::move(*call));
    }
  }
}

void claude_calls(const fs::path& claude, Reading& r) {
  std::set<std::string> names;
  for (const auto& folder : r.folders) {
    std::string name = project_folder(folder);
    // Different folders can share one project name, as "/a/b" and "/a-b" both give "-a-b". Without
    // this the same transcripts would be read twice and their calls listed twice.
    if (!names.insert(name).second) continue;
    auto files = transcripts(claude / "projects" / name, 3, r.since);
    if (!files.empty()) r.out.found = true;
    for (const auto& file : files) {
      if (auto text = internal::read_file(file)) claude_file(*text, r);
    }
  }
}

// "bash -lc script" gives the script; anything else is joined with spaces.
std::string command_line(const json& array) {
  std::vector<std::string> words;
  for (const auto& word : array) {
    if (word.is_string()) words.push_back(word.get<std::string>());
  }
  if (words.size() == 3 && !words[1].empty() && words[1].front() == '-' && words[1].find('c') != std::string::npos &&
      words[0].size() >= 2 && words[0].ends_with("sh")) {
    return words[2];
  }
  std::string line;
  for (const auto& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// One call can give several entries: one for each file named in a patch, then one for the command
// if the reader shows the call as Bash. Patch headers are looked for in any tool's input, whatever
// its name.
void codex_tool_calls(std::string_view name, std::string_view input, const std::string& at, Reading& r) {
  for (auto& path : patched_files(input)) r.out.timed.push_back(wrote(std::move(path), at));
  if (!r.readers.codex_tool) return;
  auto shown = r.readers.codex_tool(name, input);
  if (shown && shown->first == "Bash" && !shown->second.empty()) r.out.timed.push_back(command(shown->second, at));
}

void codex_file(const std::string& text, Reading& r) {
  auto lines = lines_of(text);
  std::size_t i = 0;
  json meta;
  // Skips leading lines that don't parse. The first one that does must be the session's header, or
  // the file is left alone.
  for (; i < lines.size(); ++i) {
    meta = parse(lines[i]);
    if (!meta.is_discarded()) break;
  }
  if (i == lines.size() || text_at(meta, "type") != "session_meta") return;
  const json* payload = member(meta, "payload");
  std::string cwd = payload ? text_at(*payload, "cwd").value_or("") : "";
  // The header's folder decides for the whole file, so sessions of other folders end here before
  // their calls are read.
  if (!matches_any(cwd, r.folders)) return;
  r.out.found = true;
  // Maps an id to a list, since one call may have added several entries that all take the time of
  // its output.
  std::map<std::string, std::vector<std::size_t>> by_id;
  for (++i; i < lines.size(); ++i) {
    json record = parse(lines[i]);
    auto at = text_at(record, "timestamp");
    if (text_at(record, "type") != "response_item" || !at || *at < r.since) continue;
    const json* p = member(record, "payload");
    if (p == nullptr) continue;
    std::string type = text_at(*p, "type").value_or("");
    std::string id = text_at(*p, "call_id").value_or("");
    if (type == "function_call_output" || type == "custom_tool_call_output") {
      // Calls without an id are filed under the empty string; an output without one must not
      // change their times.
      if (!text_at(*p, "call_id")) continue;
      for (auto at_index : by_id[id]) r.out.timed[at_index].at = *at;
      continue;
    }
    if (type != "function_call" && type != "custom_tool_call") continue;
    std::size_t first = r.out.timed.size();
    std::string name = text_at(*p, "name").value_or("");
    if (type == "function_call") {
      // The arguments are JSON held in a string, so they are parsed a second time. Without a
      // command array the raw text is passed on, in which line breaks are still the two characters
      // "\" and "n"; patched_files() splits at those too.
      std::string arguments = text_at(*p, "arguments").value_or("{}");
      json parsed = parse(arguments);
      const json* words = member(parsed, "command");
      if (words != nullptr && words->is_array()) {
        r.out.timed.push_back(command(command_line(*words), *at));
      } else {
        codex_tool_calls(name, arguments, *at, r);
      }
    } else {
      codex_tool_calls(name, text_at(*p, "input").value_or(""), *at, r);
    }
    // Files every entry this call added, from `first` to the end, under its id. A call that added
    // none leaves nothing to update.
    for (std::size_t k = first; k < r.out.timed.size(); ++k) by_id[id].push_back(k);
  }
}

void codex_calls(const fs::path& codex, Reading& r) {
  for (const auto& file : transcripts(codex, 4, r.since)) {
    if (auto text = internal::read_file(file)) codex_file(*text, r);
  }
}

// A relative path is put under the folder, while an absolute one replaces it: "/w" with "a.txt"
// gives "/w/a.txt", with "/etc/x" just "/etc/x".
std::string joined(const std::string& folder, const std::string& path) {
  return utf8::lossy((fs::path(folder) / path).native());
}

// Only calls that have ended without failing are listed, at the time of their last update.
void vibe_calls(const fs::path& vibe, Reading& r) {
  const Readers& x = r.readers;
  if (!x.vibe_working_directory || !x.vibe_entries || !x.vibe_call) return;
  for (const auto& session : internal::entries(vibe / "unified")) {
    auto working = x.vibe_working_directory(session);
    if (!working || !matches_any(*working, r.folders)) continue;
    r.out.found = true;
    auto entries = x.vibe_entries(session);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      auto call = x.vibe_call(entry);
      if (!call || call->running || call->failed) continue;
      std::string at = iso_ms(call->updated_ms);
      if (at < r.since) continue;
      // Keeps what follows the last dot, so "tools.bash" is judged as "bash"; a name without a dot
      // is used whole.
      auto dot = call->tool.rfind('.');
      std::string name = dot == std::string::npos ? call->tool : call->tool.substr(dot + 1);
      // Any name containing either word counts as a command, while the file tools below must match
      // exactly.
      if (name.find("bash") != std::string::npos || name.find("shell") != std::string::npos) {
        auto line = text_at(call->input, "command");
        if (line && !line->empty()) r.out.timed.push_back(command(*line, at));
      } else if (name == "edit" || name == "write_file") {
        auto path = text_at(call->input, "path");
        if (path && !path->empty()) r.out.timed.push_back(wrote(joined(*working, *path), at));
      }
    }
  }
}

void opencode_done(const fs::path& program, Reading& r) {
  const Readers& x = r.readers;
  if (!x.opencode_list_in || !x.opencode_export || !x.opencode_done_in) return;
  std::set<std::string> handled;
  for (const auto& folder : r.folders) {
    for (const auto& session : x.opencode_list_in(program, folder)) {
      // The id is noted only after the directory matches. In the other order, a session first
      // listed under a folder that isn't its own would be skipped when its own folder comes up.
      if (!same_folder(session.directory, folder) || !handled.insert(session.id).second) continue;
      r.out.found = true;
      // Spares the export of a session last updated before the window.
      if (iso_ms(session.updated_ms) < r.since) continue;
      auto exported = x.opencode_export(program, session.id);
      if (!exported) continue;
      auto [commands, paths] = x.opencode_done_in(*exported);
      for (const auto& [line, ms] : commands) {
        // The session may reach back before the window, so each command and path is tested by its
        // own time.
        if (auto at = iso_ms(ms); at >= r.since) r.out.timed.push_back(command(line, at));
      }
      for (const auto& [path, ms] : paths) {
        if (auto at = iso_ms(ms); at >= r.since) r.out.timed.push_back(wrote(path, at));
      }
    }
  }
}

void grok_calls(const fs::path& grok, Reading& r) {
  const Readers& x = r.readers;
  if (!x.grok_summary || !x.grok_completed_calls) return;
  // Sessions lie two levels down: each entry of the folder holds session entries of its own.
  for (const auto& outer : internal::entries(grok)) {
    for (const auto& session : internal::entries(outer)) {
      auto summary = x.grok_summary(session);
      const json* info = summary ? member(*summary, "info") : nullptr;
      auto cwd = info ? text_at(*info, "cwd") : std::nullopt;
      if (!cwd || !matches_any(*cwd, r.folders)) continue;
      r.out.found = true;
      for (const auto& call : x.grok_completed_calls(session)) {
        std::string at = iso_ms(call.finished_ms);
        if (at < r.since) continue;
        if (call.tool == "search_replace" || call.tool == "write") {
          auto path = text_at(call.arguments, "file_path");
          if (path && !path->empty()) r.out.timed.push_back(wrote(joined(*cwd, *path), at));
        } else if (call.tool == "run_terminal_command") {
          auto line = text_at(call.arguments, "command");
          if (line && !line->empty()) r.out.timed.push_back(command(*line, at));
        }
      }
    }
  }
}

// Depth counts the levels below `folder`: 0 still takes the files directly in it, 3 goes three
// folders further down.
void collect(const std::filesystem::path& folder, unsigned depth, const std::string& since,
             std::vector<fs::path>& out) {
  for (const auto& entry : internal::entries(folder)) {
    struct stat st {};
    // lstat doesn't follow symbolic links, so a link is neither a folder nor a file here and can't
    // lead the search in a circle.
    if (lstat(entry.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0) collect(entry, depth - 1, since, out);
    } else if (S_ISREG(st.st_mode) && entry.extension() == ".jsonl") {
      // A time before 1970 becomes 0; the cast to unsigned would make it a huge number and the
      // file would look new.
      auto seconds = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
      // Both times are whole seconds, so a file changed in the very second the window opens is
      // kept.
      if (iso_seconds(seconds) >= since) out.push_back(entry);
    }
  }
}

}  // namespace

// 951,782,400,000 ms is day 11,016, which makes z 730,484, era 4 and doe 146,096. From that follow
// yoe 399, doy 365 and mp 11, so day 29, month 2 and year 399 + 1600 + 1: 2000-02-29.
std::string iso_ms(std::uint64_t milliseconds) {
  std::uint64_t ms = std::min(milliseconds, kLatestMs);
  std::uint64_t seconds = ms / 1000;
  // Days to a proleptic Gregorian date (H. Hinnant's civil_from_days).
  std::uint64_t z = seconds / 86400 + 719468;
  // An era is 400 years, or 146,097 days, after which the calendar repeats.
  std::uint64_t era = z / 146097;
  std::uint64_t doe = z - era * 146097;
  std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March as 0, which puts the leap day at the end of the year. January
  // and February are thus 10 and 11 and belong to the next calendar year, hence the 1 added below.
  std::uint64_t mp = (5 * doy + 2) / 153;
  std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::uint64_t in_day = seconds % 86400;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", year, month, day, in_day / 3600, in_day / 60 % 60,
                     in_day % 60, ms % 1000);
}

// Capped before the multiplication, which could otherwise overflow for a very large count of
// seconds.
std::string iso_seconds(std::uint64_t seconds) { return iso_ms(std::min(seconds, kLatestMs / 1000) * 1000); }

// The list is grouped by agent in the order below and isn't sorted by time. An agent without a
// location is passed over.
Calls calls(const std::vector<fs::path>& folders, std::uint64_t seconds, const Locations& locations) {
  Calls out;
  std::string since = iso_seconds(seconds);
  Reading reading{folders, since, locations.readers, out};
  if (locations.claude) claude_calls(*locations.claude, reading);
  if (locations.codex) codex_calls(*locations.codex, reading);
  if (locations.vibe) vibe_calls(*locations.vibe, reading);
  if (locations.opencode) opencode_done(*locations.opencode, reading);
  if (locations.grok) grok_calls(*locations.grok, reading);
  return out;
}

std::vector<fs::path> transcripts(const fs::path& folder, unsigned depth, const std::string& since) {
  std::vector<fs::path> out;
  collect(folder, depth, since, out);
  // Sorted by path, so the result doesn't depend on the order in which the file system lists
  // entries.
  std::sort(out.begin(), out.end());
  return out;
}

// Turns "/home/me/my.app" into "-home-me-my-app". It goes by characters, not bytes, so an accented
// letter becomes one dash rather than two.
std::string project_folder(const fs::path& path) {
  std::string out;
  for (char32_t c : internal::characters(utf8::lossy(path.native()))) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += keep ? static_cast<char>(c) : '-';
  }
  return out;
}

// Takes the paths from a patch's header lines, in order and with repeats. A moved file gives two,
// the old path from its update header and the new one from "Move to".
std::vector<std::string> patched_files(std::string_view patch) {
  static constexpr std::string_view kHeaders[] = {
      "*** Add File: ", "*** Update File: ", "*** Delete File: ", "*** Move to: "};
  std::vector<std::string> out;
  auto take = [&](std::string_view line) {
    line = utf8::trim(line);  // the leading part; the end is trimmed below
    for (auto header : kHeaders) {
      if (!line.starts_with(header)) continue;
      std::string_view rest = utf8::trim(line.substr(header.size()));
      // The patch may sit inside a quoted shell command or a JSON string, whose closing characters
      // then cling to the last path: src/a.cpp") becomes src/a.cpp.
      while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'' || rest.back() == ')' || rest.back() == ';')) {
        rest.remove_suffix(1);
      }
      rest = utf8::trim(rest);
      if (!rest.empty()) out.emplace_back(rest);
      return;
    }
  };
  std::size_t start = 0;
  while (start <= patch.size()) {
    // A line ends at a real line break or at the two characters "\" "n".
    std::size_t newline = patch.find('\n', start);
    std::size_t escaped = patch.find("\\n", start);
    // npos is the largest value, so the minimum picks whichever break exists, and stays npos only
    // when there is neither.
    std::size_t end = std::min(newline, escaped);
    if (end == std::string_view::npos) end = patch.size();
    take(patch.substr(start, end - start));
    // Steps over two characters for the written-out break and one for a real one. After the last
    // line this goes past the size and ends the loop.
    start = end + (end == escaped && end != newline ? 2 : 1);
  }
  return out;
}

}  // namespace snapshot::after
