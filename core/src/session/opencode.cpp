/*
 * Finds which OpenCode conversation belongs to a pane and turns its export into one JSON shape
 * that the readers at the end understand. session_of takes the pane's process, its title and the
 * folder's session list, and lets pick choose the id; the list comes from list_cached, which
 * starts the command through run only when its cached copy is due. export_ fetches a conversation
 * by id with export_raw and hands it to normalize, which rewrites the second shape as the first
 * through from_second. The readers, such as call, done_in and said_anything, know only the first
 * shape, so a raw export has to go through normalize before them. The state kept between calls is
 * the listing cache, reached through its lock.
 */
#include "session/opencode.h"
#include "session/foreground.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include <unistd.h>

#include "agent_homes/agent_homes.h"
#include "base/json/decode.h"
#include "base/json/read.h"
#include "panex/verbs.h"
#include "process/process.h"
#include "text/text.h"
#include "session/files.h"
#include "session/locate.h"
#include "session/opencode_copy.h"
#include "session/opencode_pace.h"
#include "session/walk.h"
#include "setup_agents/setup_agents.h"
#include "sync/sync.h"
#include "base/utf8/utf8.h"

namespace opencode::session {

// Has to be in the namespace of Listed, because the JSON reader finds it by the type of its
// argument. All four fields are required, as pick and session_of can't work without an id, title,
// time and folder.
inline auto json_record(const Listed*) {
  return json::record("Listed", json::required("id", &Listed::id), json::required("title", &Listed::title),
                      json::required("updated", &Listed::updated), json::required("directory", &Listed::directory));
}

namespace {

namespace walk = ::session::walk;
namespace files = ::session::files;
using nlohmann::json;
namespace fs = std::filesystem;

// Given when the export isn't JSON or lacks the fields the conversion needs; kNewer is for a major
// version above 2 or an info.version that doesn't begin with "1.".
constexpr std::string_view kShapeless = "its session isn't in a shape this version reads";
constexpr std::string_view kNewer = "its OpenCode session is in a newer format than this Vorn reads";
constexpr auto kHelperLimit = std::chrono::seconds(5);

// Maps a folder to its Pace, which says when a new look is due, and the last listing. Being a
// local static, it is built at the first call, once even when threads race.
locks::Named<std::map<std::string, std::pair<Pace, std::vector<Listed>>>>& listings() {
  static locks::Named<std::map<std::string, std::pair<Pace, std::vector<Listed>>>> cache{"session list cache"};
  return cache;
}

// Titles that say nothing about the conversation. pick uses this to match a pane without a title,
// and title() to report none; what follows the prefix isn't checked.
bool default_title(std::string_view title) {
  return title.starts_with("New session - ") || title.starts_with("Child session - ");
}

// Strict digits, with one leading "+" allowed; empty text and anything else give none. Leading
// zeros are fine, so "08" is 8.
std::optional<std::uint64_t> unsigned_decimal(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  // Eighteen digits stay below 10^18, which fits 64 bits, so the loop below can't overflow.
  if (piece.empty() || piece.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Wall time rather than the clock's now(), since it is compared with the sessions' updated times.
// A clock set before 1970 gives 0 instead of wrapping to a huge number.
std::uint64_t now_ms(clocks::Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Seconds the process has run, by `ps`; none when it doesn't say.
std::optional<std::uint64_t> elapsed_seconds(std::uint32_t pid) {
  auto out =
      process::run({.program = "ps", .args = {"-o", "etime=", "-p", std::to_string(pid)}, .timeout = kHelperLimit});
  if (!out || !out->success()) return std::nullopt;
  return parse_etime(text::trim(utf8::lossy(out->out)));
}

// Turns an absent value into JSON null, so converted objects keep the same keys whether or not the
// source had them.
json or_null(const json* value) { return value ? *value : json(); }

// A second-shape content item as a first-shape part.
json second_part(const json& item) {
  if (walk::text_at(item, {"type"}) == "text") return {{"type", "text"}, {"text", or_null(walk::at(item, {"text"}))}};
  const json* name = walk::at(item, {"name"});
  std::string tool = name && name->is_string() ? name->get<std::string>() : std::string();
  // The renames here and below matter to chat_tool and done_in, which compare tool names and input
  // keys literally: a call left as "shell" wouldn't be counted among the commands run.
  if (tool == "subagent") tool = "task";
  if (tool == "shell") tool = "bash";
  json input = or_null(walk::at(item, {"state", "input"}));
  // The same reason applies to the key: edit, write and read calls are looked up by "filePath".
  // The old key is removed, so the input has one name for the path.
  if (input.is_object() && input.contains("path")) {
    input["filePath"] = input["path"];
    input.erase("path");
  }
  // Prefers the moment the tool ran to the moment the call was created, and falls back when "ran"
  // is missing or null.
  const json* ran = walk::at(item, {"time", "ran"});
  const json start = ran && !ran->is_null() ? *ran : or_null(walk::at(item, {"time", "created"}));
  return {{"type", "tool"},
          {"tool", tool},
          {"callID", or_null(walk::at(item, {"id"}))},
          {"state",
           {{"status", or_null(walk::at(item, {"state", "status"}))},
            {"input", std::move(input)},
            {"time", {{"start", start}, {"end", or_null(walk::at(item, {"time", "completed"}))}}}}}};
}

}  // namespace

std::optional<fs::path> find_program(const ::env::Env& env) {
  return setup_agents::find(setup_agents::Kind::open_code, env);
}

// XDG_DATA_HOME wins over the home folder: with it set to "/x" the result is "/x/opencode",
// otherwise "<home>/.local/share/opencode". None when neither is known.
std::optional<fs::path> data_dir(const ::env::Env& env) {
  if (auto set = files::env("XDG_DATA_HOME", env)) return fs::path(*set) / "opencode";
  if (auto base = agent_homes::home(env)) return *base / ".local" / "share" / "opencode";
  return std::nullopt;
}

// Never fails: a file whose size can't be read gives the default stamp, and one whose time can't
// be read keeps its size alone. Times before 1970 become 0.
FileStamp file_stamp(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return {};
  FileStamp out{.size = size};
  const auto modified = fs::last_write_time(path, ec);
  if (ec) return out;
  const auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  out.modified_ns = ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
  return out;
}

// None when there is no data folder to look at; list_cached then asks the command each time.
std::optional<Stamp> stamp(const ::env::Env& env) {
  auto dir = data_dir(env);
  if (!dir) return std::nullopt;
  return stamp_of(*dir);
}

// Gives the command's whole standard output, or none when it can't start, runs past the limit,
// fails or prints invalid UTF-8. Callers get no reason, so they word the failure themselves.
std::optional<std::string> run(const fs::path& program, const std::optional<std::string>& cwd,
                               const std::vector<std::string>& args, std::chrono::milliseconds limit,
                               const ::env::Env& env) {
  // The command starts a whole runtime, seconds of processor time, while
  // the agent it reads about may be busy taking an answer: it runs behind
  // the agents and the service when the machine is busy.
  process::Command command{.program = "nice", .args = {"-n", "10", program.string()}, .cwd = cwd, .timeout = limit};
  // The command reads a copy of the store, not the store the agent writes;
  // one that can't be copied is read where it is, one that kept changing
  // is read at the next look.
  std::optional<StoreCopy> copy;
  if (auto dir = data_dir(env)) {
    const fs::path temp = files::env("TMPDIR", env).value_or("/tmp");
    auto taken = StoreCopy::take(*dir, temp);
    if (!taken && taken.error() == StoreCopy::Refusal::kept_changing) return std::nullopt;
    if (taken) {
      copy.emplace(std::move(*taken));
      // data_dir shows that the store is looked up under this variable, so setting it points the
      // command at the copy.
      command.env.emplace_back("XDG_DATA_HOME", copy->data_home().string());
    }
  }
  // This flag goes before the subcommand and its arguments, and which one is used depends on the
  // command's major version.
  command.args.push_back(setup_agents::opencode_major(program) == 2 ? "--standalone" : "--pure");
  command.args.insert(command.args.end(), args.begin(), args.end());
  auto out = process::run(command);
  if (!out || out->timed_out || !out->success() || !utf8::valid(out->out)) return std::nullopt;
  return std::move(out->out);
}

// Text that doesn't read as a list of Listed gives an empty list, the same as a folder without
// sessions; pick then says the conversation hasn't been written yet.
std::vector<Listed> parse_listing(std::string_view output) {
  auto listed = ::json::read<std::vector<Listed>>(output);
  return listed ? std::move(*listed) : std::vector<Listed>();
}

// Runs inside the folder itself; pick still compares each entry's directory, so entries of other
// folders do no harm.
std::vector<Listed> list_in(const fs::path& program, const std::string& folder, const ::env::Env& env) {
  auto out = run(program, folder, {"session", "list", "--format", "json"}, std::chrono::seconds(20), env);
  return out ? parse_listing(*out) : std::vector<Listed>();
}

std::vector<Listed> list_cached(const fs::path& program, const std::string& folder, const ::env::Env& env,
                                clocks::Clock& clock) {
  // The stamp and the time are taken before the listing. A write that lands while the command runs
  // then makes the next stamp differ from the stored one, instead of hiding behind it.
  auto now = stamp(env);
  if (!now) return list_in(program, folder, env);
  const auto at = clock.now();
  // The listing is copied out under the lock, and the lock is let go before the command runs,
  // which may take 20 seconds. Two callers can therefore both list the same folder; the later one
  // replaces the entry.
  if (auto cached = listings().with([&](auto& cache) -> std::optional<std::vector<Listed>> {
        auto it = cache.find(folder);
        if (it == cache.end() || it->second.first.due(*now, at)) return std::nullopt;
        return it->second.second;
      }))
    return *cached;
  auto fresh = list_in(program, folder, env);
  listings().with([&](auto& cache) {
    if (auto it = cache.find(folder); it != cache.end()) {
      it->second.first.read(*now, at);
      it->second.second = fresh;
    } else {
      cache.emplace(folder, std::pair(Pace(*now, at), fresh));
    }
  });
  return fresh;
}

// Reads `ps` elapsed time, "[[days-]hours:]minutes:seconds". "2-03:04:05" gives 2 days and 11045
// seconds, 183845 in all; "05:09" gives 309. An empty or non-numeric piece gives none.
std::optional<std::uint64_t> parse_etime(std::string_view value) {
  std::uint64_t days = 0;
  std::string_view clock = value;
  if (const auto dash = value.find('-'); dash != std::string_view::npos) {
    auto d = unsigned_decimal(value.substr(0, dash));
    if (!d) return std::nullopt;
    days = *d;
    clock = value.substr(dash + 1);
  }
  std::uint64_t total = 0;
  // Each further piece multiplies what came before by 60, so hours may be left out. For "03:04:05"
  // the total goes 3, 184, 11045.
  while (true) {
    const auto colon = clock.find(':');
    auto piece = unsigned_decimal(clock.substr(0, colon));
    if (!piece || total > UINT64_MAX / 61) return std::nullopt;
    total = total * 60 + *piece;
    if (colon == std::string_view::npos) break;
    clock.remove_prefix(colon + 1);
  }
  if (days > UINT64_MAX / 86400 - total / 86400 - 1) return std::nullopt;
  return days * 86400 + total;
}

// Chooses the session by folder and then by title, or, without a title, by a default title and an
// update no earlier than `since`. One match is taken as it is; only several matches are narrowed
// by time.
std::expected<Listed, std::string> pick(const std::vector<Listed>& listed, const std::string& folder,
                                        const std::optional<std::string>& title, std::uint64_t since) {
  std::vector<const Listed*> candidates;
  constexpr std::string_view kEllipsis = "\u2026";
  for (const auto& each : listed) {
    if (each.directory != folder) continue;
    if (title) {
      // A title ending in the ellipsis is taken as cut short: "Fix the par…" matches "Fix the
      // parser" by its head. The character is several bytes long, so its byte length is removed,
      // not one.
      const bool cut = title->ends_with(kEllipsis);
      const std::string_view head = std::string_view(*title).substr(0, title->size() - (cut ? kEllipsis.size() : 0));
      if (each.title == *title || (cut && each.title.starts_with(head))) candidates.push_back(&each);
    } else if (default_title(each.title) && each.updated >= since) {
      candidates.push_back(&each);
    }
  }
  if (candidates.empty()) return std::unexpected("its conversation hasn't been written yet");
  if (candidates.size() == 1) return *candidates.front();
  // Drops sessions last updated before the process started, which it can't have written to. If
  // this leaves none or still several, the answer is a failure rather than a guess.
  std::erase_if(candidates, [&](const Listed* each) { return each->updated < since; });
  if (candidates.size() == 1) return *candidates.front();
  return std::unexpected("two OpenCode conversations in its folder have the same title");
}

// Gives the process id together with the session id. The process, folder and command are checked
// first, so a pane without OpenCode costs no listing.
std::expected<std::pair<std::uint32_t, std::string>, std::string> session_of(const panex::Flocket& flocket,
                                                                             const std::string& pane,
                                                                             const std::optional<std::string>& folder,
                                                                             clocks::Clock& clock,
                                                                             const ::env::Env& env) {
  auto found = ::session::foreground(flocket, pane, "opencode", "OpenCode");
  if (!found) return std::unexpected(found.error());
  const std::uint32_t pid = found->pid;
  if (!folder) return std::unexpected("its folder couldn't be read");
  auto program = find_program(env);
  if (!program) return std::unexpected("OpenCode's command isn't on this Mac's path");
  const std::string terminal = panex::pane_title(flocket, pane).value_or("");
  auto listed = list_cached(*program, *folder, env, clock);
  // Stays 0 when `ps` gives no answer, so that no session is ruled out by its time.
  std::uint64_t since = 0;
  if (auto seconds = elapsed_seconds(pid)) {
    const std::uint64_t now = now_ms(clock);
    // Start time in milliseconds: at 1000000 ms with 300 seconds run it is 700000. A run longer
    // than the clock's own time gives 0, since the unsigned subtraction would wrap.
    since = *seconds > now / 1000 ? 0 : now - *seconds * 1000;
  }
  std::optional<std::string> title;
  // The pane title "OC | Fix tests" gives "Fix tests". Any other form, or nothing after the bar,
  // leaves the title unset, and pick then looks for a default title.
  if (terminal.size() >= 5 && terminal.starts_with("OC | ")) {
    const std::string_view rest = text::trim(std::string_view(terminal).substr(5));
    if (!rest.empty()) title = std::string(rest);
  }
  auto picked = pick(listed, *folder, title, since);
  if (!picked) return std::unexpected(picked.error());
  return std::pair(pid, picked->id);
}

// "ses_" and 1 to 60 ASCII letters or digits. The id becomes a command argument, and this form
// can't be mistaken for an option or hold a slash or space.
bool is_id(std::string_view id) {
  if (id.size() < 5 || id.size() > 64 || !id.starts_with("ses_")) return false;
  return std::ranges::all_of(
      id.substr(4), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Takes the id out of the pseudo path "opencode-session/<id>".
std::optional<std::string> id_in(const fs::path& path) {
  auto it = path.begin();
  if (it == path.end() || *it != "opencode-session") return std::nullopt;
  fs::path rest;
  // Joins everything after the first component, so a longer path isn't cut to fit:
  // "opencode-session/ses_a/b" becomes "ses_a/b", which is_id refuses for its slash.
  for (++it; it != path.end(); ++it) rest /= *it;
  const std::string id = rest.string();
  if (!is_id(id)) return std::nullopt;
  return id;
}

// Gives the JSON as the command printed it, in either shape; export_ is the call that also
// normalizes. The id is checked before any process starts.
std::expected<json, std::string> export_raw(const fs::path& program, const std::string& id, const ::env::Env& env) {
  if (!is_id(id)) return std::unexpected("its session id isn't one OpenCode makes");
  const std::uint8_t version = setup_agents::opencode_major(program);
  if (version > 2) return std::unexpected(std::string(kNewer));
  const std::vector<std::string> args =
      version == 2 ? std::vector<std::string>{"session", "export", id} : std::vector<std::string>{"export", id};
  auto out = run(program, std::nullopt, args, std::chrono::seconds(20), env);
  if (!out || text::is_blank(*out)) return std::unexpected("OpenCode didn't give its conversation");
  auto value = ::json::parse(*out, ::json::Duplicates::last_wins);
  if (!value) return std::unexpected(std::string(kShapeless));
  return std::move(*value);
}

// Returns a first-shape conversation. Meant for a raw export, once: from_second writes version "2"
// and no location, so its result would be refused here as newer.
std::expected<json, std::string> normalize(json raw) {
  // A location object marks the second shape, so this is looked at before the version, which only
  // has to begin with "1." for the first shape. The dot matters: "10.2" is refused.
  if (const json* location = walk::at(raw, {"info", "location"}); location && location->is_object())
    return from_second(raw);
  const std::string* version = walk::string_at(raw, {"info", "version"});
  if (!version || version->size() < 2 || !version->starts_with("1.")) return std::unexpected(std::string(kNewer));
  const json* messages = walk::at(raw, {"messages"});
  if (!messages || !messages->is_array()) return std::unexpected(std::string(kShapeless));
  return raw;
}

std::expected<json, std::string> export_(const fs::path& program, const std::string& id, const ::env::Env& env) {
  auto raw = export_raw(program, id, env);
  if (!raw) return std::unexpected(raw.error());
  return normalize(std::move(*raw));
}

// Rebuilds the conversation with only what the readers use. Messages that are neither user nor
// assistant are dropped, as are content items other than text and tool; a missing directory or
// message array fails the whole conversion.
std::expected<json, std::string> from_second(const json& raw) {
  const std::string* directory = walk::string_at(raw, {"info", "location", "directory"});
  const json* messages = walk::at(raw, {"messages"});
  if (!directory || !messages || !messages->is_array()) return std::unexpected(std::string(kShapeless));
  json converted = json::array();
  for (const auto& message : *messages) {
    const std::string* type = walk::string_at(message, {"type"});
    if (!type) continue;
    const json created = or_null(walk::at(message, {"time", "created"}));
    if (*type == "user") {
      converted.push_back(
          {{"info", {{"role", "user"}, {"time", {{"created", created}}}}},
           {"parts", json::array({{{"type", "text"}, {"text", or_null(walk::at(message, {"text"}))}}})}});
    } else if (*type == "assistant") {
      json parts = json::array();
      if (const json* content = walk::at(message, {"content"}); content && content->is_array())
        for (const auto& item : *content) {
          const std::string kind = walk::text_at(item, {"type"});
          if (kind == "text" || kind == "tool") parts.push_back(second_part(item));
        }
      // Files named in the message's snapshot become one "patch" part, which done_in reads. With
      // directory "/w/app", "src/a.c" becomes "/w/app/src/a.c"; an absolute path stays as it is.
      // No part is added when there are none.
      json touched = json::array();
      if (const json* snapshot = walk::at(message, {"snapshot", "files"}); snapshot && snapshot->is_array())
        for (const auto& file : *snapshot)
          if (file.is_string()) touched.push_back((fs::path(*directory) / file.get<std::string>()).string());
      if (!touched.empty()) parts.push_back({{"type", "patch"}, {"files", std::move(touched)}});
      converted.push_back(
          {{"info", {{"role", "assistant"}, {"time", {{"created", created}}}}}, {"parts", std::move(parts)}});
    }
  }
  return json{
      {"info", {{"version", "2"}, {"title", or_null(walk::at(raw, {"info", "title"}))}, {"directory", *directory}}},
      {"messages", std::move(converted)}};
}

// None also for a default title, so callers don't show a placeholder as a name.
std::optional<std::string> title(const json& conversation) {
  const std::string* found = walk::string_at(conversation, {"info", "title"});
  if (!found || found->empty() || default_title(*found)) return std::nullopt;
  return *found;
}

// Reads a tool part of a first-shape message. None for other parts and for calls without a tool
// name or any id; "callID" is preferred to "id".
std::optional<Call> call(const json& part) {
  if (walk::text_at(part, {"type"}) != "tool") return std::nullopt;
  const std::string* tool = walk::string_at(part, {"tool"});
  const std::string* id = walk::string_at(part, {"callID"});
  if (!id) id = walk::string_at(part, {"id"});
  if (!tool || !id) return std::nullopt;
  const json* status = walk::at(part, {"state", "status"});
  const std::string word = status && status->is_string() ? status->get<std::string>() : std::string();
  return Call{.end = walk::unsigned_at(part, {"state", "time", "end"}),
              .id = *id,
              .tool = *tool,
              .input = or_null(walk::at(part, {"state", "input"})),
              .start = walk::unsigned_at(part, {"state", "time", "start"}).value_or(0),
              .running = word.empty() || word == "pending" || word == "running",
              .failed = word == "error"};
}

// Text marked synthetic is left out, so said_anything doesn't count it as something the user said.
std::optional<std::string> part_text(const json& part) {
  if (walk::text_at(part, {"type"}) != "text" || walk::is_true(part, {"synthetic"})) return std::nullopt;
  return walk::optional_at(part, {"text"});
}

std::pair<std::string, std::string> chat_tool(const Call& call) {
  static constexpr std::pair<std::string_view, std::pair<std::string_view, std::string_view>> kShown[] = {
      {"bash", {"Bash", "command"}},     {"edit", {"Edit", "filePath"}},    {"read", {"Read", "filePath"}},
      {"write", {"Write", "filePath"}},  {"grep", {"Grep", "pattern"}},     {"glob", {"Glob", "pattern"}},
      {"task", {"Task", "description"}}, {"webfetch", {"WebFetch", "url"}}, {"websearch", {"WebSearch", "query"}},
  };
  for (const auto& [tool, shown] : kShown)
    if (tool == call.tool) return {std::string(shown.first), walk::text_at(call.input, {shown.second})};
  if (call.tool == "question") {
    const std::string asked = walk::first_question(call.input);
    return {"AskUserQuestion", asked};
  }
  return {call.tool, std::string()};
}

// Collects touched files and commands run, each with a time in message order. A file that is both
// edited and named in a patch is listed twice, as nothing is merged here.
Done done_in(const json& conversation) {
  Done done;
  const std::string folder = walk::text_at(conversation, {"info", "directory"});
  const json* messages = walk::at(conversation, {"messages"});
  if (!messages || !messages->is_array()) return done;
  for (const auto& message : *messages) {
    const std::uint64_t created = walk::unsigned_at(message, {"info", "time", "created"}).value_or(0);
    const json* parts = walk::at(message, {"parts"});
    if (!parts || !parts->is_array()) continue;
    for (const auto& part : *parts) {
      if (walk::text_at(part, {"type"}) == "patch") {
        if (const json* touched = walk::at(part, {"files"}); touched && touched->is_array())
          for (const auto& file : *touched)
            if (file.is_string()) done.files.emplace_back(file.get<std::string>(), created);
        continue;
      }
      auto found = call(part);
      // Only finished, successful calls count, since an unfinished or failed edit is no sign that
      // the file changed.
      if (!found || found->running || found->failed) continue;
      // The call's end time when there is one, else the message's creation time; patch parts have
      // no end and use the latter.
      const std::uint64_t at = found->end.value_or(created);
      if (found->tool == "bash") {
        const std::string command = walk::text_at(found->input, {"command"});
        if (!command.empty()) done.commands.emplace_back(command, at);
      } else if (found->tool == "edit" || found->tool == "write") {
        const std::string path = walk::text_at(found->input, {"filePath"});
        // Relative paths are joined to the conversation's folder; joining an absolute path leaves
        // it unchanged.
        if (!path.empty()) done.files.emplace_back((fs::path(folder) / path).string(), at);
      }
    }
  }
  return done;
}

// Takes the message array itself, not the whole conversation. True once a user message has a text
// part that part_text accepts; assistant messages alone don't count.
bool said_anything(const json& messages) {
  if (!messages.is_array()) return false;
  return std::ranges::any_of(messages, [](const json& message) {
    if (walk::text_at(message, {"info", "role"}) != "user") return false;
    const json* parts = walk::at(message, {"parts"});
    return parts && parts->is_array() &&
           std::ranges::any_of(*parts, [](const json& p) { return part_text(p).has_value(); });
  });
}

}  // namespace opencode::session
