// What a transcript says of its agent: its title, what it does now, what
// it last said, a question it left, the step it is on and whether it keeps
// failing the same way. Reads nothing but the transcript, apart from one
// folder listing for Claude Code's helper agents.
#include <algorithm>
#include <system_error>

#include "text/text.h"
#include "session/sessions.h"
#include "stuck/stuck.h"

namespace session {
namespace {

namespace fs = std::filesystem;

// Ten minutes: `summarize` lists the helpers' folder only once the newest event is at least this
// old, so a busy agent costs no directory read.
constexpr std::uint64_t kQuietForHelpersMs = 600'000;

// The lines newer than the newest you line, newest first.
std::vector<const Message*> current_turn(const Transcript& t) {
  // The pointers lead into `t.messages`, so they hold only while the transcript isn't changed.
  // With no you line left in it, the whole list counts as the turn.
  std::vector<const Message*> turn;
  for (auto it = t.messages.rbegin(); it != t.messages.rend() && it->role != Message::Role::you; ++it)
    turn.push_back(&*it);
  return turn;
}

// Judged by the newest line alone: unless that is a tool call still running, there is no activity,
// even if an older call is unfinished.
std::optional<std::string> activity(const Transcript& t) {
  if (t.messages.empty()) return std::nullopt;
  const Message& last = t.messages.back();
  if (last.role != Message::Role::tool || last.status != ToolStatus::running) return std::nullopt;
  const std::string d = clip(last.detail, 40);
  const std::string& name = last.name;
  if (name == "Edit" || name == "MultiEdit" || name == "NotebookEdit") return "editing " + d;
  if (name == "Read") return "reading " + d;
  if (name == "Bash") return "running " + d;
  if (name == "Write") return "writing " + d;
  if (name == "Grep" || name == "Glob") return "searching the code";
  if (name == "WebFetch" || name == "WebSearch") return "looking something up";
  if (name == "Task" || name == "Agent") return "handing work to a helper";
  return "using " + name;
}

// `turn` runs newest first, so the first agent line with text in it is the latest one; blank lines
// are passed over.
std::optional<std::string> last_said(const std::vector<const Message*>& turn) {
  for (const Message* line : turn)
    if (line->role == Message::Role::agent)
      if (std::string_view said = text::trim(line->text); !said.empty()) return clip(said, 400);
  return std::nullopt;
}

// Both separators count, and those at the end go first, so "src/ui/" gives "ui" rather than an
// empty name.
std::string last_component(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A command without its leading "cd … &&" parts.
std::string_view without_cd(std::string_view command) {
  // Loops because the parts can be chained: "cd /a && cd b && make" becomes "make". A "cd" with no
  // "&&" after it is the command itself and stays.
  while (command.starts_with("cd ")) {
    const auto amp = command.find("&&");
    if (amp == std::string_view::npos) break;
    command = text::trim_start(command.substr(amp + 2));
  }
  return command;
}

// Walks back from the newest line. The first call of a known kind sets the kind, and older calls
// are added until one of another known kind or a you line; agent lines in between don't end the
// run. Read a, Read b, Read a gives a count of 2, as files are counted once each.
std::optional<Step> step(const Transcript& t) {
  std::optional<Doing> kind;
  std::string detail;
  std::uint64_t count = 0;
  std::vector<std::string> files;
  for (auto it = t.messages.rbegin(); it != t.messages.rend(); ++it) {
    if (it->role == Message::Role::agent) continue;
    if (it->role == Message::Role::you) break;
    const auto doing = doing_of(it->name);
    if (!kind) {
      if (!doing) {
        // An unknown tool that is still running is what the agent does now, so an older known step
        // would mislead. A finished one is skipped.
        if (it->status == ToolStatus::running) return std::nullopt;
        continue;
      }
      kind = doing;
      // Kept from the newest call of the run, so a series of commands is shown by its latest.
      detail = it->detail;
    } else if (!doing) {
      continue;
    } else if (*doing != *kind) {
      break;
    }
    ++count;
    for (const auto& file : it->files)
      if (std::ranges::find(files, file) == files.end()) files.push_back(file);
  }
  if (!kind) return std::nullopt;
  Step out{.doing = *kind};
  if (*kind == Doing::edit || *kind == Doing::write || *kind == Doing::read) {
    // Files, not calls: three edits of one file give 1 and its name, while two files give 2 and no
    // name.
    out.count = files.size();
    if (files.size() == 1) out.what = last_component(files.front());
  } else if (*kind == Doing::run) {
    out.count = count;
    const std::string what = clip(without_cd(text::trim(first_line(detail))), 48);
    if (!what.empty()) out.what = what;
  } else {
    out.count = count;
  }
  return out;
}

// A time that can't be read or lies before the epoch gives none; cast to unsigned, a negative one
// would become the newest of all.
std::optional<std::uint64_t> modified_ms(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto written = entry.last_write_time(ec);
  if (ec) return std::nullopt;
  const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  if (ms < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
}

}  // namespace

// Finds the newest failure of this turn that has an error text to compare, then counts how often
// the same error came before it. `back` is how many tool calls are newer than that failure. Newest
// first, with Read done, Bash failed, Edit done, Bash failed alike, the result is `back` 1 and
// `repeats` 2.
std::optional<SameError> Transcript::same_error() const {
  std::vector<const Message*> tools;
  for (const Message* line : current_turn(*this))
    if (line->role == Message::Role::tool) tools.push_back(line);
  for (std::size_t back = 0; back < tools.size(); ++back) {
    const Message& failed = *tools[back];
    if (failed.status != ToolStatus::failed) continue;
    auto error = error_of(failed.id, failed.name, failed.detail);
    // None means the user declined or interrupted the call, which is no error of the agent's; the
    // search goes on to older failures.
    if (!error) continue;
    auto same_call = [&](const Message* m) {
      return m->status == ToolStatus::done && m->name == failed.name && m->detail == failed.detail;
    };
    // The same call has succeeded since, so the agent is past this failure and no older one is
    // looked at.
    if (std::any_of(tools.begin(), tools.begin() + static_cast<std::ptrdiff_t>(back), same_call)) return std::nullopt;
    std::uint64_t repeats = 0;
    // Starts at the failure itself, so `repeats` is at least 1, and stops at an older success of
    // the same call.
    for (std::size_t i = back; i < tools.size() && !same_call(tools[i]); ++i)
      if (tools[i]->status == ToolStatus::failed && error_of(tools[i]->id, tools[i]->name, tools[i]->detail) == error)
        ++repeats;
    return SameError{.repeats = repeats, .back = back};
  }
  return std::nullopt;
}

Summary summarize(const Transcript& t, const fs::path& path, std::uint64_t now_ms) {
  const auto turn = current_turn(t);
  Summary s{.same_error = t.same_error(),
            .latest_ms = t.latest_ms,
            .turn_started_ms = t.asked_at ? stuck::epoch_ms(*t.asked_at) : std::nullopt,
            .turn_ms = std::vector<std::uint64_t>(t.turn_ms.begin(), t.turn_ms.end()),
            .edited = t.edited,
            .activity = activity(t),
            .last_said = last_said(turn),
            .turn_started = t.asked_at,
            .mode = t.mode,
            .step = step(t),
            .changed = t.edited.size()};
  if (t.title)
    s.title = t.title;
  else if (t.first_request)
    s.title = clip(*t.first_request, 60);
  // A reply recorded in the transcript wins. Otherwise a question is read from the words, but only
  // when the agent's text is the newest line, with no call or request after it.
  if (t.reply) {
    s.waiting_reply = t.reply;
  } else if (!t.messages.empty() && t.messages.back().role == Message::Role::agent) {
    if (auto asked = ends_asking(t.messages.back().text))
      s.waiting_reply = Reply{.question = *asked, .from = ReplyFrom::words};
  }
  // `push` drops the oldest lines of a long transcript, perhaps the request too; `last_request`
  // still has it then.
  auto newest_you = std::ranges::find(t.messages.rbegin(), t.messages.rend(), Message::Role::you, &Message::role);
  if (newest_you != t.messages.rend())
    s.asked = asked_line(newest_you->text);
  else if (t.last_request)
    s.asked = asked_line(*t.last_request);
  // Adding to the event's time, rather than subtracting it from `now_ms`, keeps an event ahead of
  // the clock from wrapping to a huge age.
  if (t.latest_ms && now_ms >= *t.latest_ms + kQuietForHelpersMs) {
    fs::path helpers = path;
    // The helpers' folder is named after the transcript without its extension: "p/abc.jsonl" leads
    // to "p/abc/subagents".
    helpers.replace_extension();
    s.helpers_written_ms = helpers_written_ms(helpers / "subagents", std::nullopt);
  }
  return s;
}

std::optional<std::uint64_t> helpers_written_ms(const fs::path& folder, std::optional<std::uint64_t> start) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that is missing or can't be opened is no failure: the caller gets `start` back.
  if (ec) return start;
  std::optional<std::uint64_t> newest = start;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() != ".jsonl") continue;
    if (auto ms = modified_ms(*it)) newest = newest ? std::max(*newest, *ms) : *ms;
  }
  return newest;
}

std::optional<std::string> ends_asking(std::string_view said) {
  static constexpr std::string_view kClosing[] = {"\"", "'", ")", "*", "_", "`", "\u2019", "\u201D"};
  said = text::trim_end(said);
  // Marks can be nested, so passes repeat until none is cut: `Go on?")**` loses both stars, the
  // bracket and the quote before the "?" is looked for.
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : kClosing)
      if (said.ends_with(mark)) {
        said.remove_suffix(mark.size());
        cut = true;
      }
  }
  said = text::trim_end(said);
  if (!said.ends_with('?')) return std::nullopt;
  std::string_view line = said.substr(said.rfind('\n') == std::string_view::npos ? 0 : said.rfind('\n') + 1);
  line = text::trim(line);
  if (line.size() >= 1) {
    const std::string_view before = line.substr(0, line.size() - 1);
    const auto stop = before.find_last_of(".!?");
    if (stop != std::string_view::npos && stop + 1 < line.size() && line[stop + 1] == ' ')
      line = text::trim(line.substr(stop + 1));
  }
  while (!line.empty() && std::string_view("#*->_ ").find(line.front()) != std::string_view::npos)
    line.remove_prefix(1);
  line = text::trim(line);
  if (line.empty()) return std::nullopt;
  return clip(line, 300);
}

std::optional<std::string> asked_line(std::string_view said) {
  for (std::string_view line : text::lines(said)) {
    if (text::is_blank(line)) continue;
    return clip(single_spaced(line), 200);
  }
  return std::nullopt;
}

}  // namespace session
