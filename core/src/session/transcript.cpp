/*
 * Builds up one agent's transcript as its events are fed in, and turns its lines, steps and
 * replies into JSON. `request` opens a turn: it records the length of the last one, clears what
 * belonged to it and pushes the new you line. Tool calls are pushed as messages and later settled
 * by `finish_tool`, which finds them by id, so a call has to be pushed before its result for its
 * status to change. Failures are kept by id in `errors`, and `error_of` turns them into texts that
 * can be compared. The free functions cut text, name tools' kinds and pull file paths out of
 * patches.
 */
#include "session/transcript.h"

#include <algorithm>

#include "text/text.h"
#include "stuck/stuck.h"

namespace session {
namespace {

// Output starting with either of these texts means the user stopped the call. `finish_tool` still
// marks it failed but files it without an error, so it isn't counted as a repeated one.
constexpr std::string_view kDeclined = "The user doesn't want to proceed with this tool use";
constexpr std::string_view kInterrupted = "[Request interrupted by user";

// What two failures with the same cause share: their output without
// digits, its white space made single blanks, cut to 1000 characters.
std::string error_print(std::string_view output) {
  // Dropping digits lets "a.cpp:12: error" and "a.cpp:15: error" both become "a.cpp:: error" and
  // count as the same failure. The first cut bounds the work on long output.
  std::string_view head = text::first_chars(output, 4000);
  std::string kept;
  for (char c : head)
    if (c < '0' || c > '9') kept += c;
  return std::string(text::first_chars(single_spaced(kept), 1000));
}

// An unsigned decimal whole number with an optional leading "+".
std::optional<std::uint64_t> whole(std::string_view piece) {
  if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
  // At most 15 digits, so the sum below can't overflow 64 bits. Nothing, or a lone "+", is no
  // number.
  if (piece.empty() || piece.size() > 15) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The date text and the time of day in ms of a time text; the seconds
// are cut to whole milliseconds.
std::optional<std::pair<std::string_view, std::uint64_t>> day_time(std::string_view at) {
  // "2024-05-01T10:02:03.5Z" gives "2024-05-01" and 36,123,500. The date is a view into `at`, so
  // that text must outlive the result. A time with an offset such as "+02:00" gives none, since
  // "03+02" is not a whole number.
  const auto t = at.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view clock = at.substr(t + 1);
  while (!clock.empty() && clock.back() == 'Z') clock.remove_suffix(1);
  const auto first = clock.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = clock.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view seconds = clock.substr(second + 1);
  seconds = seconds.substr(0, seconds.find(':'));
  auto hours = whole(clock.substr(0, first));
  auto minutes = whole(clock.substr(first + 1, second - first - 1));
  const auto dot = seconds.find('.');
  auto secs = whole(seconds.substr(0, dot));
  if (!hours || !minutes || !secs) return std::nullopt;
  std::uint64_t ms = 0;
  if (dot != std::string_view::npos) {
    std::string_view fraction = seconds.substr(dot + 1);
    if (fraction.empty()) return std::nullopt;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
      if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
      // Digits after the third are checked but not used: ".1239" gives 123.
      if (i < 3) ms = ms * 10 + static_cast<std::uint64_t>(fraction[i] - '0');
    }
    // Pads short fractions, so ".5" means 500 ms and not 5.
    for (std::size_t i = fraction.size(); i < 3; ++i) ms *= 10;
  }
  return std::pair(at.substr(0, t), *hours * 3'600'000 + *minutes * 60'000 + *secs * 1000 + ms);
}

}  // namespace

// Goes by whole characters rather than bytes, so white space outside ASCII can separate words too.
// The loop moves on only because `rest` never starts with white space; `trim`, `trim_start` and
// `is_space` have to agree on what that is.
std::string single_spaced(std::string_view value) {
  std::string joined;
  std::string_view rest = text::trim(value);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size()) {
      auto c = text::first(rest.substr(end));
      if (text::is_space(c->value)) break;
      end += c->size;
    }
    if (!joined.empty()) joined += ' ';
    joined += rest.substr(0, end);
    rest = text::trim_start(rest.substr(end));
  }
  return joined;
}

std::string_view word(ToolStatus status) {
  switch (status) {
    case ToolStatus::running:
      return "running";
    case ToolStatus::done:
      return "done";
    case ToolStatus::failed:
      return "failed";
  }
  return "";
}

std::string_view word(Doing doing) {
  // Indexed by the enum's value, so the words must stay in the order of `Doing`, and a new kind
  // needs its word here.
  static constexpr std::string_view kWords[] = {"edit",   "write",   "read",     "run",
                                                "search", "look_up", "delegate", "plan"};
  return kWords[static_cast<int>(doing)];
}

std::string_view word(ReplyFrom from) { return from == ReplyFrom::app ? "app" : "words"; }

// The JSON library finds these overloads by argument type, which lets the objects below take a
// status, kind or source directly and write it as its word.
void to_json(nlohmann::json& out, ToolStatus status) { out = word(status); }
void to_json(nlohmann::json& out, Doing doing) { out = word(doing); }
void to_json(nlohmann::json& out, ReplyFrom from) { out = word(from); }

// Names must match exactly, case included. An unknown tool gives none: `step` then passes over it
// or gives up, and `files_of` reports no files.
std::optional<Doing> doing_of(std::string_view tool) {
  static constexpr std::pair<std::string_view, Doing> kTools[] = {
      {"Edit", Doing::edit},         {"MultiEdit", Doing::edit},   {"NotebookEdit", Doing::edit},
      {"Write", Doing::write},       {"Read", Doing::read},        {"Bash", Doing::run},
      {"Grep", Doing::search},       {"Glob", Doing::search},      {"WebFetch", Doing::look_up},
      {"WebSearch", Doing::look_up}, {"Task", Doing::delegate},    {"Agent", Doing::delegate},
      {"TodoWrite", Doing::plan},    {"update_plan", Doing::plan},
  };
  for (const auto& [name, doing] : kTools)
    if (name == tool) return doing;
  return std::nullopt;
}

Message Message::you(std::string text, std::string at) {
  return Message{.role = Role::you, .text = std::move(text), .at = std::move(at)};
}

Message Message::agent(std::string text, std::string at) {
  return Message{.role = Role::agent, .text = std::move(text), .at = std::move(at)};
}

Message Message::tool(std::string id, std::string name, std::string detail, std::string at,
                      std::vector<std::string> files) {
  return Message{.role = Role::tool,
                 .at = std::move(at),
                 .id = std::move(id),
                 .name = std::move(name),
                 .detail = std::move(detail),
                 .files = std::move(files)};
}

// A tool line's id and files are left out of the JSON, and its length is there only once known.
void to_json(nlohmann::json& out, const Message& m) {
  switch (m.role) {
    case Message::Role::you:
    case Message::Role::agent:
      out = {{"role", m.role == Message::Role::you ? "you" : "agent"}, {"text", m.text}, {"at", m.at}};
      return;
    case Message::Role::tool:
      out = {{"role", "tool"}, {"name", m.name}, {"detail", m.detail}, {"status", m.status}, {"at", m.at}};
      if (m.took_ms) out["took_ms"] = *m.took_ms;
      return;
  }
}

void to_json(nlohmann::json& out, const Reply& reply) {
  out = {{"question", reply.question}, {"choices", reply.choices}, {"from", reply.from}};
}

void to_json(nlohmann::json& out, const Step& step) {
  out = {{"doing", step.doing}, {"count", step.count}};
  if (step.what) out["what"] = *step.what;
}

// The "…" counts towards `n`, and blanks before it are cut: "abcdef" clipped to 4 gives "abc…",
// and "ab cdef" gives "ab…".
std::string clip(std::string_view value, std::size_t n) {
  if (text::chars(value) <= n) return std::string(value);
  if (n == 0) return {};
  return std::string(text::trim_end(text::first_chars(value, n - 1))) + "\u2026";
}

// Without a line break the whole text is the line. The "\r" of a Windows line ending goes too.
std::string_view first_line(std::string_view value) {
  value = value.substr(0, value.find('\n'));
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  return value;
}

// For tools that edit, write or read, the detail is itself the path; for other tools it may be a
// command or a pattern, so no file is claimed.
std::vector<std::string> files_of(std::string_view tool, std::string_view detail) {
  const auto doing = doing_of(tool);
  const std::string_view path = text::trim(detail);
  if (!doing || path.empty()) return {};
  if (*doing != Doing::edit && *doing != Doing::write && *doing != Doing::read) return {};
  return {std::string(path)};
}

// Calls `take` with the trimmed line of each real or escaped line break.
template <class Take>
void patch_lines(std::string_view patch, Take take) {
  std::size_t from = 0;
  while (true) {
    // A patch may come as plain text or still inside a quoted string, where a line break is the
    // two characters "\" and "n". The text is split at those first, then each piece at its real
    // breaks.
    const auto escaped = patch.find("\\n", from);
    const std::string_view piece = patch.substr(from, escaped == std::string_view::npos ? escaped : escaped - from);
    for (std::string_view line : text::lines(piece)) take(text::trim(line));
    if (escaped == std::string_view::npos) return;
    from = escaped + 2;
  }
}

std::vector<std::string> patch_files(std::string_view patch) {
  static constexpr std::string_view kMarks[] = {"*** Update File: ", "*** Add File: ", "*** Delete File: "};
  std::vector<std::string> files;
  patch_lines(patch, [&](std::string_view line) {
    for (std::string_view mark : kMarks) {
      if (!line.starts_with(mark)) continue;
      // In a patch still inside quotes, the last path can be followed by the closing quote and its
      // backslash, which aren't part of the name.
      std::string_view rest = text::trim(line.substr(mark.size()));
      while (!rest.empty() && (rest.back() == '\\' || rest.back() == '"')) rest.remove_suffix(1);
      // Each file is listed once, in the order first named.
      if (!rest.empty() && std::ranges::find(files, rest) == files.end()) files.emplace_back(rest);
    }
  });
  return files;
}

// Unlike `patch_files`, this gives one entry for each mark line, duplicates included, and counts a
// move's target: "*** Update File: a" followed by "*** Move to: b" gives a and b.
std::vector<std::string> patched_files(std::string_view patch) {
  static constexpr std::string_view kMarks[] = {
      "*** Add File: ", "*** Update File: ", "*** Delete File: ", "*** Move to: "};
  std::vector<std::string> files;
  patch_lines(patch, [&](std::string_view line) {
    for (std::string_view mark : kMarks)
      if (line.starts_with(mark)) files.emplace_back(text::trim(line.substr(mark.size())));
  });
  return files;
}

std::string content_text(const nlohmann::json& content) {
  if (!content.is_array()) return {};
  std::string joined;
  // A flag rather than a test for empty `joined`, so that an empty first text still gets its line
  // break: "" and "b" give "\nb".
  bool first = true;
  for (const auto& item : content) {
    if (!item.is_object()) continue;
    auto it = item.find("text");
    if (it == item.end() || !it->is_string()) continue;
    if (!first) joined += '\n';
    joined += it->get_ref<const std::string&>();
    first = false;
  }
  return joined;
}

// A tool's result is either a plain string or a list of blocks; anything else gives empty text.
std::string result_text(const nlohmann::json& content) {
  if (content.is_string()) return content.get<std::string>();
  return content_text(content);
}

// Compares times of day, so both must carry the same date text. A call that runs past midnight, or
// an end before its start, gives no length rather than a wrong one.
std::optional<std::uint64_t> elapsed_ms(std::string_view start, std::string_view end) {
  auto from = day_time(start), to = day_time(end);
  if (!from || !to || from->first != to->first || to->second < from->second) return std::nullopt;
  return to->second - from->second;
}

// Only moves forward, so events read out of order can't turn the time back; a zero or missing time
// is ignored.
void Transcript::move_latest(std::optional<std::uint64_t> ms) {
  if (!ms || *ms == 0) return;
  latest_ms = latest_ms ? std::max(*latest_ms, *ms) : *ms;
}

void Transcript::add_edited(const std::string& path) {
  if (std::ranges::find(edited, path) == edited.end()) edited.push_back(path);
}

void Transcript::push(Message message) {
  auto at = stuck::epoch_ms(message.at);
  // A finished call counts up to its end: one begun at 10:00:00 that took 5,000 ms moves the
  // newest event to 10:00:05.
  if (at && message.role == Message::Role::tool && message.took_ms) *at += *message.took_ms;
  move_latest(at);
  // The oldest line makes room, so `messages` stays within `kMaxMessages`; a turn's request can
  // drop out this way while `last_request` keeps it.
  if (messages.size() >= kMaxMessages) messages.pop_front();
  messages.push_back(std::move(message));
}

// Returns false and changes nothing for text that isn't a request of the user's: blank, starting
// with "<", or the note of an interruption.
bool Transcript::request(std::string_view words, const std::string& at) {
  const std::string_view trimmed = text::trim(words);
  if (trimmed.empty() || trimmed.starts_with('<') || trimmed.starts_with("[Request interrupted")) return false;
  if (!first_request) first_request = std::string(trimmed);
  // Has to come before `asked_at` is replaced and `push` moves `latest_ms`, as both still describe
  // the turn now ending. Asked at 1,000 with the last event at 61,000 gives 60,000; no later event
  // gives 0.
  if (asked_at && latest_ms)
    if (auto asked = stuck::epoch_ms(*asked_at)) {
      if (turn_ms.size() >= kMaxTurns) turn_ms.pop_front();
      turn_ms.push_back(*latest_ms > *asked ? *latest_ms - *asked : 0);
    }
  // Errors, edited files and an open reply belong to one turn; left in place, they would be
  // reported for the new request.
  errors.clear();
  edited.clear();
  tracked.clear();
  reply.reset();
  asked_at = at;
  last_request = std::string(trimmed);
  push(Message::you(std::string(trimmed), at));
  return true;
}

void Transcript::finish_tool(const std::optional<std::string>& id, bool failed, const std::string& at,
                             const std::optional<std::string>& output) {
  // The result's time counts even when it names no call.
  move_latest(stuck::epoch_ms(at));
  if (!id) return;
  if (failed) {
    std::string_view out = output ? std::string_view(*output) : std::string_view();
    out = text::trim_start(out);
    // An entry without a value differs from no entry: it tells `error_of` that the user stopped
    // the call, while a missing entry makes it use the fallback.
    if (out.starts_with(kDeclined) || out.starts_with(kInterrupted))
      errors[*id] = std::nullopt;
    else
      errors[*id] = error_print(out);
  }
  // Searches from the newest line, so if an id occurs twice the later call is settled. When the
  // call has already dropped out of `messages`, its error stays recorded but no line changes.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role != Message::Role::tool || it->id != *id) continue;
    it->status = failed ? ToolStatus::failed : ToolStatus::done;
    it->took_ms = elapsed_ms(it->at, at);
    return;
  }
}

void Transcript::note_named(const std::string& id, std::string_view name, std::string_view detail) {
  const std::string_view path = text::trim(detail);
  // Needs both an id and a path; a later note for the same id replaces the earlier one.
  if ((name == "Edit" || name == "Write") && !id.empty() && !path.empty()) call_files[id] = {std::string(path)};
}

// A record without a mode, or with an empty one, leaves the last known mode standing.
void Transcript::note_mode(const nlohmann::json& record) {
  if (!record.is_object()) return;
  auto it = record.find("permissionMode");
  if (it != record.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
    mode = it->get<std::string>();
}

// The name in `head` is part of the text, so equal output from two different tools doesn't compare
// as the same error. The fallback stands in when no output was recorded or it was empty.
std::optional<std::string> Transcript::error_of(const std::string& id, std::string_view head,
                                                std::string_view fallback) const {
  auto it = errors.find(id);
  if (it != errors.end() && !it->second) return std::nullopt;
  std::string out(head);
  out += '\n';
  out += it != errors.end() && !it->second->empty() ? std::string_view(*it->second) : fallback;
  return out;
}

// Ends a text that arrives in chunks. If an agent's chunk was open and its line is still the
// newest, the blanks at its end are cut; a second call changes nothing.
void Transcript::grok_close() {
  if (chunk == Chunk::agent && !messages.empty() && messages.back().role == Message::Role::agent)
    messages.back().text = std::string(text::trim_end(messages.back().text));
  chunk = Chunk::none;
}

}  // namespace session
