/*
 * Answers requests about workspaces, panes and agents, and keeps the state they share. handle()
 * finds the method's handler in one table; the handler reads its params through a Reader and
 * returns a reply, an error or a Wait that check() settles later. Each pane opened here gets a
 * callback that marks it as stirred, and tick() and read_screens() visit only stirred panes. What
 * those visits learn goes into the pane's track, and settle() turns changes of the track into
 * queued Change entries. Other tables refer to panes by id or by raw pointer, so a pane must leave
 * through close_pane(), which clears them.
 */
#include "registry.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <concepts>

#include "keys.h"
#include "proc.h"
#include "states.h"

namespace panex {

using nlohmann::json;

namespace {

// About one tick of the server after the paste.
constexpr auto kEnterAfterPaste = std::chrono::milliseconds(100);
// How long a pane is looked at after it last drew or was typed into: a
// program that starts, ends or takes the terminal does so around its
// output, and an agent being started draws within this.
constexpr auto kStirredFor = std::chrono::seconds(3);

// Reads request parameters, keeping the first problem found.
struct Reader {
  // A reference, not a copy: the params must outlive the Reader.
  const json& params;
  std::optional<Error> error;

  void fail(const char* key, const char* what) {
    if (!error) error = Error{"invalid_params", fmt::format("\"{}\" {}.", key, what)};
  }
  // A key set to null counts as absent, so a client may send null for an optional parameter.
  const json* find(const char* key) {
    auto it = params.find(key);
    return it == params.end() || it->is_null() ? nullptr : &*it;
  }
  std::optional<std::string> maybe_text(const char* key) {
    const json* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
      fail(key, "must be a text");
      return std::nullopt;
    }
    return value->get<std::string>();
  }
  std::string text(const char* key) {
    auto value = maybe_text(key);
    // For a value of the wrong type maybe_text() has already recorded its own problem, and this
    // later one is ignored: {"cwd": 5} is reported as not being a text, not as missing.
    if (!value) fail(key, "is missing");
    return value.value_or("");
  }
  std::optional<uint64_t> maybe_number(const char* key) {
    const json* value = find(key);
    if (value == nullptr) return std::nullopt;
    // The JSON library keeps signed and unsigned whole numbers apart, so a signed value that isn't
    // negative is accepted too. Fractions such as 1.5 are refused.
    if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<int64_t>() >= 0)) {
      fail(key, "must be a whole number, 0 or more");
      return std::nullopt;
    }
    return value->get<uint64_t>();
  }
  uint64_t number(const char* key) {
    auto value = maybe_number(key);
    if (!value) fail(key, "is missing");
    return value.value_or(0);
  }
  bool flag(const char* key, bool fallback) {
    const json* value = find(key);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) fail(key, "must be true or false");
    return value->is_boolean() ? value->get<bool>() : fallback;
  }
  std::vector<std::string> words(const char* key) {
    std::vector<std::string> out;
    const json* value = find(key);
    if (value == nullptr) return out;
    if (!value->is_array()) fail(key, "must be a list of texts");
    // A value that isn't a list is replaced by an empty one here, so the loop is skipped and the
    // problem noted above stands.
    for (const auto& word : value->is_array() ? *value : json::array()) {
      if (!word.is_string()) {
        fail(key, "must be a list of texts");
        return {};
      }
      out.push_back(word.get<std::string>());
    }
    return out;
  }
};

// Words a shell reads back unchanged without quotes stay bare.
std::string shell_quote(const std::string& word) {
  // The characters are taken as unsigned because isalnum is undefined for negative values. An
  // empty word is never bare: it must become '' or the shell would drop the argument.
  bool bare = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("-_./=:,+@%").find(static_cast<char>(c)) != std::string_view::npos;
  });
  if (bare) return word;
  std::string out = "'";
  // Nothing is special between single quotes except the quote itself, so that one closes the text,
  // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool is_directory(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// These are the same kinds proc::agent_kind() recognises. A kind added only here could be started,
// but observe() would not recognise its program.
bool known_kind(const std::string& kind) {
  return kind == "claude" || kind == "codex" || kind == "opencode" || kind == "vibe" || kind == "grok";
}

bool valid_word(const std::string& word) {
  return !word.empty() && word.size() <= 64 && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == ':' || c == '.';
  });
}

// An agent that is done is idle as well, so waiting for "idle" accepts both, while waiting for
// "done" accepts only "done". Without a status nothing is reached.
bool reached(const std::optional<std::string>& status, const std::string& until) {
  return status && (*status == until || (until == "idle" && *status == "done"));
}

json ok() { return json::object(); }

}  // namespace

// The first character must be a letter from a to z, so a name can never look like a pane id, which
// starts with "%". target() relies on this when it takes either in one parameter.
bool valid_agent_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name[0] < 'a' || name[0] > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

Registry::Registry(Settings settings) : settings_(std::move(settings)) {}

// Built once, on first use, and constant from then on. A new request needs its entry here, and its
// handler must have the signature the others share, since handle() calls them all through one
// pointer type.
const std::map<std::string, Registry::Handler>& Registry::handlers() {
  static const std::map<std::string, Handler> table = {
      {"workspace.create", &Registry::workspace_create},
      {"workspace.close", &Registry::workspace_close},
      {"pane.list", &Registry::pane_list},
      {"pane.get", &Registry::pane_get},
      {"pane.current", &Registry::pane_current},
      {"pane.layout", &Registry::pane_layout},
      {"pane.process_info", &Registry::pane_process_info},
      {"pane.read", &Registry::pane_read},
      {"pane.send_keys", &Registry::pane_send_keys},
      {"pane.send_text", &Registry::pane_send_text},
      {"pane.run", &Registry::pane_run},
      {"pane.resize", &Registry::pane_resize},
      {"pane.report_agent", &Registry::pane_report_agent},
      {"pane.release_agent", &Registry::pane_release_agent},
      {"agent.start", &Registry::agent_start},
      {"agent.wait", &Registry::agent_wait},
      {"agent.list", &Registry::agent_list},
      {"agent.get", &Registry::agent_get},
      {"agent.read", &Registry::agent_read},
      {"agent.send_keys", &Registry::agent_send_keys},
      {"agent.prompt", &Registry::agent_prompt},
      {"agent.rename", &Registry::agent_rename},
      {"server.reload_config", &Registry::reload_config},
  };
  return table;
}

Outcome Registry::handle(const std::string& method, const json& params, Clock::time_point now) {
  auto it = handlers().find(method);
  if (it == handlers().end())
    return Error{"unknown_method", fmt::format("\"{}\" isn't a request panex knows.", method)};
  // Checked once for all handlers, so they can count on getting an object.
  if (!params.is_object()) return Error{"invalid_params", "The request's params must be an object."};
  return (this->*(it->second))(params, now);
}

// ---- looking things up ----

Pane* Registry::find(const std::string& pane_id) const {
  // The pointer stays good while the pane is open, even when panes_ grows, because the list holds
  // owning pointers and not the panes themselves.
  for (const auto& pane : panes_)
    if (pane->id == pane_id) return pane.get();
  return nullptr;
}

std::expected<Pane*, Error> Registry::pane(const std::string& pane_id) const {
  if (Pane* found = find(pane_id)) return found;
  return std::unexpected(Error{"pane_not_found", fmt::format("There is no pane {}.", pane_id)});
}

std::expected<Pane*, Error> Registry::target(const std::string& name_or_pane) const {
  // The pane id is tried first, then the name is resolved to an id and looked up in turn.
  if (Pane* found = find(name_or_pane)) return found;
  if (auto named = names_.find(name_or_pane); named != names_.end())
    if (Pane* found = find(named->second)) return found;
  return std::unexpected(Error{"agent_not_found", fmt::format("There is no agent {}.", name_or_pane)});
}

std::expected<Pane*, Error> Registry::active(const std::string& name_or_pane) const {
  auto found = target(name_or_pane);
  // Stricter than target(): the pane must also have an agent in it now. Requests that type for an
  // agent use this, so that keys and prompts don't land in a plain shell after the agent has
  // ended.
  if (found && !(*found)->track.kind)
    return std::unexpected(
        Error{"agent_not_ready",
              fmt::format("{} is not an active named agent: no agent runs in its pane now.", name_or_pane)});
  return found;
}

std::optional<std::string> Registry::name_of(const Pane& pane) const {
  for (const auto& [name, pane_id] : names_)
    if (pane_id == pane.id) return name;
  return std::nullopt;
}

// Gives the pane this name and keeps two rules: a name belongs to one pane, and a pane has at most
// one name. All checks come before the first change, so a refused name leaves the old one in
// place.
std::expected<void, Error> Registry::bind_name(Pane& pane, const std::string& name) {
  if (!valid_agent_name(name))
    return std::unexpected(
        Error{"invalid_name", fmt::format("\"{}\" can't be an agent name: use 1 to 32 lower-case "
                                          "letters, digits, \"-\" and \"_\", starting with a letter.",
                                          name)});
  if (auto bound = names_.find(name); bound != names_.end() && bound->second != pane.id) {
    const Pane* other = find(bound->second);
    // A name is held only while its pane has an agent or is starting one. Otherwise it may be
    // taken over, and the assignment below moves it to the new pane.
    if (other != nullptr && (other->track.kind || starting_.count(other->id)))
      return std::unexpected(
          Error{"agent_name_taken", fmt::format("The name {} is taken by the agent in pane {}.", name, other->id)});
  }
  // Drops the pane's earlier name. Without this a renamed agent would answer to both, and
  // name_of() would return whichever comes first.
  std::erase_if(names_, [&](const auto& entry) { return entry.second == pane.id; });
  names_[name] = pane.id;
  return {};
}

bool Registry::owns(pid_t pid) const {
  // Compares only with each pane's own program; processes which that program started don't count.
  return std::any_of(panes_.begin(), panes_.end(), [&](const auto& pane) { return pane->pid() == pid; });
}

// ---- records ----

namespace {

// A record's members written one by one, without building a JSON value
// first; the callers write the keys in byte order, as nlohmann::json does.
class Fields {
 public:
  // Appends to the caller's text and keeps a reference to it, so the text must outlive the object.
  // close() must come last, or the record lacks its end.
  explicit Fields(std::string& out) : out_(out) {}
  Fields& text(std::string_view key, const std::string& value) {
    name(key);
    // Printable ASCII without quotes or backslashes needs no escaping and is copied as it is.
    // Anything else goes through the JSON library, with bytes that aren't valid UTF-8 replaced,
    // since by default the library would throw on them.
    const bool plain =
        std::ranges::all_of(value, [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      out_ += '"';
      out_ += value;
      out_ += '"';
    } else {
      out_ += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return *this;
  }
  template <std::integral N>
  Fields& number(std::string_view key, N value) {
    name(key);
    out_ += std::to_string(value);
    return *this;
  }
  // Without any member the opening brace was never written, so both are written here.
  void close() { out_ += any_ ? "}" : "{}"; }

 private:
  void name(std::string_view key) {
    // The first member opens the record and later ones are set off by a comma. The key is written
    // without escaping, so it must be plain text.
    out_ += any_ ? ',' : '{';
    any_ = true;
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  bool any_ = false;
};

// `{"<key>":<record>}`, the reply of a request about one pane or agent.
Text one(std::string_view key, std::string record) { return Text{fmt::format("{{\"{}\":{}}}", key, record)}; }

// `{"<key>":[<records>]}`, each record written straight into the reply
// by `write` (out, pane), for the panes that `take` keeps: the watchers
// list every second.
template <class Take, class Write>
Text many(std::string_view key, const std::vector<std::unique_ptr<Pane>>& panes, Take take, Write write) {
  Text text{fmt::format("{{\"{}\":[", key)};
  text.json.reserve(panes.size() * 256);  // a record's usual size, and some
  bool first = true;
  for (const auto& pane : panes) {
    if (!take(*pane)) continue;
    // The comma depends on panes written, not on panes visited, so skipped ones leave no gap: of
    // three panes with the middle one refused, the list holds the first and third with one comma.
    if (!first) text.json += ',';
    first = false;
    write(text.json, *pane);
  }
  text.json += "]}";
  return text;
}

}  // namespace

std::string Registry::pane_record(const Pane& pane) const {
  std::string out;
  pane_record(out, pane);
  return out;
}

std::string Registry::agent_record(const Pane& pane) const {
  std::string out;
  agent_record(out, pane);
  return out;
}

// The optional members are written in their place in the key order, not gathered at the end. The
// folder is that of the pane's own program, or the starting folder until one has been read.
void Registry::pane_record(std::string& out, const Pane& pane) const {
  Fields record(out);
  if (pane.track.kind)
    record.text("agent", *pane.track.kind).text("agent_status", pane.track.status.value_or("unknown"));
  record.text("cwd", pane.own_cwd.value_or(pane.cwd)).number("height", pane.screen.rows());
  if (auto name = name_of(pane)) record.text("name", *name);
  record.text("pane_id", pane.id).number("pid", pane.pid());
  if (!pane.screen.title().empty()) record.text("terminal_title", pane.screen.title());
  record.number("width", pane.screen.cols()).text("workspace_id", pane.workspace_id);
  record.close();
}

void Registry::agent_record(std::string& out, const Pane& pane) const {
  Fields record(out);
  if (pane.track.kind)
    record.text("agent", *pane.track.kind)
        .text("agent_status", pane.track.status.value_or("unknown"))
        .number("completion_seq", pane.track.completion_seq);
  record.text("cwd", pane.agent_cwd.value_or(pane.cwd));
  if (auto name = name_of(pane)) record.text("name", *name);
  record.text("pane_id", pane.id);
  // Asks for the kind a second time because this key sorts after "pane_id", while the other agent
  // keys sort before "cwd".
  if (pane.track.kind) record.number("state_change_seq", pane.track.state_change_seq);
  record.close();
}

// ---- agents' kinds and states ----

void Registry::observe(Pane& pane, Clock::time_point now) {
  // Finds out which program has the terminal and whether it is an agent. It only fills in the
  // track; callers run settle() afterwards to turn that into a change others can see.
  pid_t fg = pane.foreground();
  // When the foreground can't be told, what was known is kept; clearing it would make a running
  // agent seem to vanish.
  if (fg == 0) return;
  if (fg != pane.track.foreground) {
    // A terminal just opened has no foreground yet; what was reported then
    // is about the program that now has it.
    if (pane.track.foreground == 0)
      pane.track.foreground = fg;
    else
      agents::new_foreground(pane.track, fg);
    // Makes the time check below pass, so a new foreground program is looked at straight away
    // instead of after the old one's delay.
    next_look_[pane.id] = now;
  }
  // A pane seen for the first time gets the clock's zero time here, which lets its first look
  // through. The reference is also used to set the next look at the end.
  auto& next = next_look_[pane.id];
  if (now < next) return;
  auto process = proc::read(fg);
  auto detected = process ? proc::agent_kind(*process) : std::nullopt;
  // The group leader alone is the cheap case. Only when it isn't an agent itself is the pane's
  // process tree walked, to find an agent run by a launcher.
  if (process && !detected) detected = proc::group_kind(fg, pane.pid());
  // A program just recognised may have drawn its screen before: read it.
  if (detected != pane.track.detected) pane.unread = true;
  pane.track.detected = std::move(detected);
  pane.agent_cwd = process ? process->cwd : std::nullopt;
  // Until a program is recognised it may still be starting up, so look again soon.
  next = now + (pane.track.detected ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(200));
}

void Registry::settle(Pane& pane) {
  // The counter is shared by all panes and handed on to agents::settle() along with the track.
  // When neither the kind nor the status changed, nothing is queued, so calling this often is
  // harmless.
  agents::Settled settled = agents::settle(pane.track, state_counter_);
  if (!settled.kind_changed && !settled.status_changed) return;
  json data = {{"pane_id", pane.id}};
  // After an agent has gone the entry has only the pane's id and perhaps its name; the lack of
  // "agent" is what tells that none runs there.
  if (pane.track.kind) {
    data["agent"] = *pane.track.kind;
    data["agent_status"] = *pane.track.status;
    data["state_change_seq"] = pane.track.state_change_seq;
    data["completion_seq"] = pane.track.completion_seq;
  }
  if (auto name = name_of(pane)) data["name"] = *name;
  // The first flag is set only when a kind has appeared or been replaced, not when it has gone;
  // the second follows any change of status.
  changes_.push_back(
      Change{pane.id, settled.kind_changed && pane.track.kind.has_value(), settled.status_changed, std::move(data)});
}

// Agents that report their own state are left to their reports.
void Registry::read_state(Pane& pane) {
  static const std::string kSource = "screen";
  if (!pane.track.detected) return;
  // A single report from any other source is enough to keep the screen from being read for this
  // pane.
  for (const auto& [source, r] : pane.track.reports)
    if (source != kSource) return;
  auto state = states::from_screen(*pane.track.detected, pane.screen.read(Source::Visible, std::nullopt, false));
  if (!state) return;
  // The same state for the same agent isn't reported again, so a screen that is redrawn without a
  // change of state uses up no sequence number.
  auto last = pane.track.reports.find(kSource);
  if (last != pane.track.reports.end() && last->second.state == *state && last->second.agent == *pane.track.detected)
    return;
  agents::report(pane.track, kSource, *pane.track.detected, *state, ++pane.screen_seq, ++report_count_);
  settle(pane);
}

// Reads the screens that have been quiet long enough and returns when the next one will be, or
// nothing if none is waiting. With a quiet time of 50 ms and output last seen at 1000 ms, a call
// at 1020 ms skips the pane and returns 1050 ms; new output moves that time on.
std::optional<Clock::time_point> Registry::read_screens(Clock::time_point now, Clock::duration quiet) {
  std::optional<Clock::time_point> next;
  // Output stirs its pane, so only stirred panes hold unread screens.
  for (const auto& [pane, until] : stirred_) {
    if (!pane->unread) continue;
    const auto due = pane->last_output + quiet;
    if (due > now) {
      next = next ? std::min(*next, due) : due;
      continue;
    }
    // Cleared whether or not a state can be made out, so the same screen isn't read again until
    // something marks it unread.
    pane->unread = false;
    read_state(*pane);
  }
  return next;
}

// Brings each stirred pane up to date: held bytes first, then its folder, its foreground program
// and the resulting state. Panes that have been still for longer than kStirredFor cost nothing
// here.
void Registry::tick(Clock::time_point now) {
  for (auto it = stirred_.begin(); it != stirred_.end();) {
    Pane& pane = *it->first;
    // Typing may call the pane's callback, which writes to the map being walked. That is harmless
    // because the pane already has its entry: only the time in it changes, and no iterator is
    // lost.
    pane.type_due(now);
    // If the folder can't be read, the last one known stays.
    if (auto cwd = proc::cwd_of(pane.pid())) pane.own_cwd = std::move(cwd);
    observe(pane, now);
    settle(pane);
    // The time is compared after the work, so a pane whose time has run out still gets one last
    // look before it leaves the map.
    it = it->second <= now ? stirred_.erase(it) : std::next(it);
  }
  // Past its deadline a start no longer makes the pane busy or holds its name.
  std::erase_if(starting_, [&](const auto& entry) { return entry.second <= now; });
}

// Removes a pane and all that refers to it. It doesn't end the pane's program by a call of its
// own; workspace_close() does that before coming here. An unknown id is ignored.
void Registry::close_pane(const std::string& id) {
  auto it = std::find_if(panes_.begin(), panes_.end(), [&](const auto& pane) { return pane->id == id; });
  if (it == panes_.end()) return;
  Pane& pane = **it;
  // Queued while the track still exists. Only a pane with an agent leaves an entry, which has the
  // id alone and so says that the agent is gone.
  if (pane.track.kind) changes_.push_back(Change{id, false, true, json{{"pane_id", id}}});
  std::erase_if(names_, [&](const auto& entry) { return entry.second == id; });
  for (auto& workspace : workspaces_) std::erase(workspace.panes, id);
  // A workspace lives only as long as it has panes. Callers must not use a reference to it after
  // closing its last one.
  std::erase_if(workspaces_, [](const Workspace& w) { return w.panes.empty(); });
  starting_.erase(id);
  next_look_.erase(id);
  // This map is keyed by the pane's address, so the entry must go before the pane is destroyed;
  // tick() would otherwise follow a pointer to freed memory.
  stirred_.erase(&pane);
  panes_.erase(it);
  // Goes up when a pane is opened or closed, so comparing two values tells whether the set of
  // panes has changed.
  ++generation_;
}

void Registry::end_all(bool hard) {
  // Only signals the programs: the panes stay in the registry until they are closed one by one.
  for (auto& pane : panes_) pane->end(hard);
}

// ---- workspaces ----

Outcome Registry::workspace_create(const json& params, Clock::time_point) {
  Reader r{params};
  std::string cwd = r.text("cwd");
  std::string label = r.maybe_text("label").value_or("");
  bool focus = r.flag("focus", true);
  if (r.error) return *r.error;
  if (!is_directory(cwd)) return Error{"invalid_cwd", fmt::format("{} isn't a folder.", cwd)};

  // Counted up before the start is tried, so a failed start uses up its number and ids are never
  // given twice: after %1 fails, the next pane is %2.
  std::string pane_id = fmt::format("%{}", ++pane_count_);
  Spawn spawn{cwd, {settings_.shell}, {}, settings_.config.rows, settings_.config.cols};
  // The program and what it starts can learn from these which pane they are in and where the
  // server listens.
  spawn.env = {{"PANEX_PANE_ID", pane_id},
               {"PANEX_SOCKET", settings_.socket_path},
               {"TERM", "xterm-256color"},
               {"COLORTERM", "truecolor"}};
  auto started = Pane::start(spawn);
  // Nothing has been added to the registry yet, so a failed start leaves no empty workspace
  // behind.
  if (!started) return started.error();
  Workspace workspace{fmt::format("@{}", ++workspace_count_), label, {pane_id}};
  (*started)->id = pane_id;
  (*started)->workspace_id = workspace.id;
  // Taken before the owner is moved into the list below; moving it doesn't move the pane, so the
  // pointer held by the callback stays right.
  Pane* opened = started->get();
  // Stirring again pushes the end of the time back: a pane that draws at 0 s and at 2 s is looked
  // at until 5 s. The callback holds `this`, so the registry must stay at its address while panes
  // are open.
  opened->stirred = [this, opened] { stirred_[opened] = Clock::now() + kStirredFor; };
  opened->stirred();  // its program starts
  panes_.push_back(std::move(*started));
  ++generation_;
  workspaces_.push_back(workspace);
  // The first pane takes the focus even when the client asked for none, so that there is one to
  // fall back on.
  if (focus || focus_.empty()) focus_ = pane_id;
  return json{{"workspace", {{"workspace_id", workspace.id}, {"label", label}}},
              {"root_pane", {{"pane_id", pane_id}, {"cwd", cwd}}}};
}

Outcome Registry::workspace_close(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("workspace_id");
  if (r.error) return *r.error;
  auto it = std::find_if(workspaces_.begin(), workspaces_.end(), [&](const Workspace& w) { return w.id == id; });
  if (it == workspaces_.end()) return Error{"workspace_not_found", fmt::format("There is no workspace {}.", id)};
  // Walks a copy because close_pane() removes each id from the workspace's own list and, after the
  // last, the workspace itself; `it` must not be used past that point.
  for (const std::string& pane_id : std::vector<std::string>(it->panes)) {
    // The lookup can't come back empty: close_pane() takes a pane out of its workspace as it
    // closes, so listed ids are open panes.
    find(pane_id)->end(false);
    close_pane(pane_id);
  }
  return ok();
}

// ---- panes ----

Outcome Registry::pane_list(const json&, Clock::time_point) {
  return many(
      "panes", panes_, [](const Pane&) { return true; },
      [this](std::string& out, const Pane& pane) { pane_record(out, pane); });
}

Outcome Registry::pane_get(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  return one("pane", pane_record(**found));
}

Outcome Registry::pane_current(const json& params, Clock::time_point) {
  Reader r{params};
  auto caller = r.maybe_text("caller_pane");
  if (r.error) return *r.error;
  const Pane* current = caller ? find(*caller) : nullptr;
  // Tries the caller's pane, then the focused one, then the one opened last. An unknown caller is
  // no error, and focus_ may still name a pane that has closed, which is why each step looks the
  // pane up.
  if (current == nullptr) current = find(focus_);
  if (current == nullptr && !panes_.empty()) current = panes_.back().get();
  if (current == nullptr) return Error{"no_current_pane", "No pane is open: create a workspace first."};
  return one("pane", pane_record(*current));
}

Outcome Registry::pane_layout(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  json laid = json::array();
  for (const auto& workspace : workspaces_) {
    if (workspace.id != (*found)->workspace_id) continue;
    for (const std::string& member : workspace.panes) {
      const Pane* p = find(member);
      // Panes aren't tiled: each is reported at the origin with its own full size.
      laid.push_back({{"pane_id", member},
                      {"rect", {{"x", 0}, {"y", 0}, {"width", p->screen.cols()}, {"height", p->screen.rows()}}}});
    }
  }
  return json{{"layout", {{"workspace_id", (*found)->workspace_id}, {"panes", laid}}}};
}

Outcome Registry::pane_process_info(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  json processes = json::array();
  pid_t fg = (*found)->foreground();
  // A foreground of 0 means it couldn't be told, and gives an empty list instead of a search for
  // group 0.
  for (const auto& process : fg > 0 ? proc::group(fg, {(*found)->pid()}) : std::vector<proc::Process>{}) {
    json entry = {{"pid", process.pid}, {"name", process.name}, {"argv", process.argv}};
    if (process.cwd) entry["cwd"] = *process.cwd;
    processes.push_back(entry);
  }
  return json{{"process_info", {{"pane_id", id}, {"foreground_pgrp", fg}, {"foreground_processes", processes}}}};
}

namespace {

// The screen as asked: `format` "ansi" keeps colours unless `strip_ansi`.
Outcome read_screen(const Pane& pane, Reader& r) {
  // Continues with the Reader its caller used for the pane, so the remaining params are checked in
  // the same way. Words that aren't known are refused, not replaced by the default.
  std::string source_word = r.maybe_text("source").value_or("visible");
  std::string format = r.maybe_text("format").value_or("text");
  bool strip = r.flag("strip_ansi", false);
  auto lines = r.maybe_number("lines");
  if (r.error) return *r.error;
  auto source = source_named(source_word);
  if (!source)
    return Error{"invalid_params", fmt::format("\"{}\" isn't a source: use visible, recent, recent-unwrapped or "
                                               "detection.",
                                               source_word)};
  if (format != "text" && format != "ansi")
    return Error{"invalid_params", fmt::format("\"{}\" isn't a format: use text or ansi.", format)};
  // Checked before the cast below, which would quietly turn 4294967296 into 0.
  if (lines && *lines > UINT32_MAX) return Error{"invalid_params", "\"lines\" is too large."};
  std::optional<uint32_t> count;
  if (lines) count = static_cast<uint32_t>(*lines);
  std::string text = pane.screen.read(*source, count, format == "ansi" && !strip);
  return json{{"read", {{"pane_id", pane.id}, {"source", source_word}, {"text", text}}}};
}

}  // namespace

// Takes in waiting output before it reads, so the reply includes what the program has written but
// the server hadn't picked up yet. One pump is bounded, so a very busy program may have more to
// come.
Outcome Registry::pane_read(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  (*found)->pump();
  return read_screen(**found, r);
}

std::expected<void, Error> Registry::type_keys(Pane& pane, const std::vector<std::string>& keys) {
  if (keys.empty()) return std::unexpected(Error{"invalid_params", "Name at least one key."});
  // All names are parsed before any key is turned into bytes: with a bad third name, the first two
  // aren't typed either.
  std::vector<KeyPress> presses;
  for (const auto& name : keys) {
    auto press = parse_key(name);
    if (!press) return std::unexpected(press.error());
    presses.push_back(*press);
  }
  std::string bytes;
  for (const auto& press : presses) bytes += pane.screen.press(press);
  // Typed in one call, so the keys of one request stay together.
  pane.type(bytes);
  return {};
}

Outcome Registry::pane_send_keys(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  auto keys = r.words("keys");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  if (auto typed = type_keys(**found, keys); !typed) return typed.error();
  return ok();
}

// Types the text exactly as given: no Enter is added and it isn't marked as a paste, unlike a
// prompt for an agent.
Outcome Registry::pane_send_text(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  std::string text = r.text("text");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  (*found)->type(text);
  return ok();
}

Outcome Registry::pane_run(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  // The handler adds a carriage return, which is what the Enter key sends, so the command should
  // come without one.
  std::string command = r.text("command");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  (*found)->type(command + "\r");
  return ok();
}

Outcome Registry::pane_resize(const json& params, Clock::time_point) {
  Reader r{params};
  std::string id = r.text("pane_id");
  uint64_t width = r.number("width");
  uint64_t height = r.number("height");
  if (r.error) return *r.error;
  // Checked while the values are still 64 bits wide, so the casts to int can't overflow. Note the
  // order below: the request names the width first, but resize() takes rows before columns.
  if (width < 1 || width > 1000 || height < 1 || height > 1000)
    return Error{"invalid_params", "A pane is 1 to 1000 cells wide and high."};
  auto found = pane(id);
  if (!found) return found.error();
  (*found)->resize(static_cast<int>(height), static_cast<int>(width));
  return one("pane", pane_record(**found));
}

Outcome Registry::pane_report_agent(const json& params, Clock::time_point now) {
  Reader r{params};
  std::string id = r.text("pane_id");
  std::string source = r.text("source");
  std::string agent = r.text("agent");
  std::string state = r.text("state");
  uint64_t seq = r.number("seq");
  if (r.error) return *r.error;
  // All params are checked before the pane is touched, so a bad report leaves the pane's state
  // alone.
  if (!valid_word(source) || !valid_word(agent))
    return Error{"invalid_params",
                 "\"source\" and \"agent\" are words of letters, digits, \"-\", \"_\", \":\" and \".\"."};
  if (!agents::valid_state(state))
    return Error{"invalid_params",
                 fmt::format("\"{}\" isn't a state: use idle, working, blocked, done or unknown.", state)};
  auto found = pane(id);
  if (!found) return found.error();
  Pane& p = **found;
  // The program draws before it reports: take in its output and its place in
  // the foreground first, so that readers woken by this report see both.
  p.pump();
  observe(p, now);
  // report_count_ is shared by all panes and also raised by read_state(), so it orders reports
  // across sources, while `seq` is the sender's own number.
  bool applied = agents::report(p.track, source, agent, state, seq, ++report_count_);
  settle(p);
  // A report that wasn't applied is still answered as a success; the sender has to look at
  // "applied".
  return json{{"applied", applied}, {"pane_id", id}};
}

// Takes the same steps as a report, in the same order: output, foreground, release, then settle()
// so that the change is queued before the reply.
Outcome Registry::pane_release_agent(const json& params, Clock::time_point now) {
  Reader r{params};
  std::string id = r.text("pane_id");
  std::string source = r.text("source");
  std::string agent = r.text("agent");
  uint64_t seq = r.number("seq");
  if (r.error) return *r.error;
  auto found = pane(id);
  if (!found) return found.error();
  Pane& p = **found;
  p.pump();
  observe(p, now);
  bool applied = agents::release(p.track, source, agent, seq);
  settle(p);
  return json{{"applied", applied}, {"pane_id", id}};
}

// ---- agents ----

Outcome Registry::agent_start(const json& params, Clock::time_point now) {
  Reader r{params};
  std::string name = r.text("name");
  std::string kind = r.text("kind");
  std::string id = r.text("pane_id");
  uint64_t timeout_ms = r.maybe_number("timeout_ms").value_or(30000);
  auto args = r.words("args");
  if (r.error) return *r.error;
  if (!known_kind(kind))
    return Error{"unknown_kind",
                 fmt::format("panex can't start \"{}\": use claude, codex, opencode, vibe or grok.", kind)};
  auto found = pane(id);
  if (!found) return found.error();
  Pane& p = **found;
  // The last look may be old, so the foreground is taken in again before the pane is judged free.
  observe(p, now);
  pid_t fg = p.foreground();
  // Free means that no agent is known, no other start is under way and the pane's own program has
  // the terminal. A foreground of 0 doesn't count as busy.
  if (p.track.kind || (fg != 0 && fg != p.pid()) || starting_.count(id))
    return Error{"agent_pane_busy", fmt::format("Pane {} is busy: a program already runs in it.", id)};
  // Comes before the typing, so a name that is invalid or taken starts nothing.
  if (auto bound = bind_name(p, name); !bound) return bound.error();

  // Each word is quoted on its own, so the shell hands over the arguments as they came: claude
  // with "-p" and "a b" is typed as claude -p 'a b'.
  std::string command = shell_quote(kind);
  for (const auto& arg : args) command += " " + shell_quote(arg);
  p.type(command + "\r");
  auto deadline = now + std::chrono::milliseconds(timeout_ms);
  // From here until the start is settled or its deadline passes, a second start in this pane is
  // refused and the name can't be taken by another pane.
  starting_[id] = deadline;
  return Wait{Wait::Kind::Start, id, name, "idle", deadline, static_cast<int64_t>(timeout_ms)};
}

Outcome Registry::agent_wait(const json& params, Clock::time_point now) {
  Reader r{params};
  std::string target_name = r.text("target");
  std::string until = r.maybe_text("until").value_or("idle");
  uint64_t timeout_ms = r.maybe_number("timeout_ms").value_or(30000);
  if (r.error) return *r.error;
  if (!agents::valid_state(until))
    return Error{"invalid_params",
                 fmt::format("\"{}\" isn't a state: use idle, working, blocked, done or unknown.", until)};
  if (auto found = target(target_name); !found) return found.error();
  Wait wait{Wait::Kind::Until,
            target_name,
            "",
            until,
            now + std::chrono::milliseconds(timeout_ms),
            static_cast<int64_t>(timeout_ms)};
  // Tried once at once: a state already reached is answered without waiting, and a timeout of 0
  // makes the request a plain question, since its deadline has then passed.
  if (auto settled = check(wait, now)) return *settled;
  return wait;
}

// Settles a wait if it can and returns nothing while it must go on. Success is looked at before
// lateness, so an agent that is ready exactly at the deadline still counts.
std::optional<Outcome> Registry::check(const Wait& wait, Clock::time_point now) {
  bool late = now >= wait.deadline;
  if (wait.kind == Wait::Kind::Start) {
    Pane* p = find(wait.target);
    // A start waits on a pane id, so a missing pane means it has closed.
    if (p == nullptr) {
      starting_.erase(wait.target);
      return Error{"agent_not_found", fmt::format("The pane of {} closed while it started.", wait.name)};
    }
    bool asking = p->track.status == "blocked";  // it came up with a question: no use waiting
    if (!reached(p->track.status, "idle") && !asking && !late) return std::nullopt;
    // Every way out below ends the start, so the mark is removed here, once, and the pane can be
    // used again.
    starting_.erase(wait.target);
    if (reached(p->track.status, "idle")) return one("agent", agent_record(*p));
    if (asking)
      return Error{"agent_not_ready",
                   fmt::format("{} started and is asking something before it takes a prompt.", wait.name)};
    if (p->track.kind)
      return Error{"agent_not_ready",
                   fmt::format("{} started but wasn't ready within {} ms.", wait.name, wait.timeout_ms)};
    return Error{"agent_start_timeout", fmt::format("{} didn't come up within {} ms.", wait.name, wait.timeout_ms)};
  }
  // Looked up afresh on each check, so the wait follows the name if it moves to another pane, and
  // fails once the name is gone.
  auto found = target(wait.target);
  if (!found) return found.error();
  if (reached((*found)->track.status, wait.until)) return one("agent", agent_record(**found));
  if (late)
    return Error{"timeout", fmt::format("{} wasn't {} within {} ms.", wait.target, wait.until, wait.timeout_ms)};
  return std::nullopt;
}

Outcome Registry::agent_list(const json&, Clock::time_point) {
  return many(
      "agents", panes_, [](const Pane& pane) { return pane.track.kind.has_value(); },
      [this](std::string& out, const Pane& pane) { agent_record(out, pane); });
}

Outcome Registry::agent_get(const json& params, Clock::time_point) {
  Reader r{params};
  std::string name = r.text("target");
  if (r.error) return *r.error;
  // Uses target(), not active(), so a named pane whose agent has ended still gets a record, only
  // without the agent's own members.
  auto found = target(name);
  if (!found) return found.error();
  return one("agent", agent_record(**found));
}

Outcome Registry::agent_read(const json& params, Clock::time_point) {
  Reader r{params};
  std::string name = r.text("target");
  if (r.error) return *r.error;
  auto found = target(name);
  if (!found) return found.error();
  (*found)->pump();
  return read_screen(**found, r);
}

Outcome Registry::agent_send_keys(const json& params, Clock::time_point) {
  Reader r{params};
  std::string name = r.text("target");
  auto keys = r.words("keys");
  if (r.error) return *r.error;
  auto found = active(name);
  if (!found) return found.error();
  if (auto typed = type_keys(**found, keys); !typed) return typed.error();
  return ok();
}

Outcome Registry::agent_prompt(const json& params, Clock::time_point now) {
  Reader r{params};
  std::string name = r.text("target");
  std::string text = r.text("text");
  if (r.error) return *r.error;
  auto found = active(name);
  if (!found) return found.error();
  Pane& p = **found;
  // Typing a prompt into a question would pick its options.
  if (p.track.status == "blocked")
    return Error{"agent_blocked", fmt::format("{} is waiting on a question; answer it first.", name)};
  // The Enter goes a moment after the paste: Claude Code takes an Enter
  // that comes with the pasted text as a line break in it.
  p.type(p.screen.paste(text));
  // tick() types this, and it visits only stirred panes. The paste has just stirred this one, so
  // the delay must stay shorter than kStirredFor.
  p.type_later(p.screen.press(KeyPress{.key = VTERM_KEY_ENTER}), now + kEnterAfterPaste);
  return ok();
}

Outcome Registry::agent_rename(const json& params, Clock::time_point) {
  Reader r{params};
  std::string old_name = r.text("target");
  std::string name = r.text("name");
  if (r.error) return *r.error;
  // The target may also be a pane id, which is how an agent that was started by hand gets its
  // first name.
  auto found = target(old_name);
  if (!found) return found.error();
  if (!(*found)->track.kind) return Error{"agent_not_found", fmt::format("No agent runs in pane {}.", (*found)->id)};
  if (auto bound = bind_name(**found, name); !bound) return bound.error();
  return one("agent", agent_record(**found));
}

Outcome Registry::reload_config(const json&, Clock::time_point) {
  LoadedConfig loaded = load_config(settings_.config_path, false);
  // Any problem refuses the whole file: the settings in use and the panes stay as they are, and
  // the reply lists all problems at once, joined by "; ".
  if (!loaded.problems.empty()) {
    std::string joined;
    for (const auto& problem : loaded.problems) joined += (joined.empty() ? "" : "; ") + problem;
    return Error{"config_invalid", fmt::format("{} has problems: {}", settings_.config_path, joined)};
  }
  settings_.config = loaded.config;
  // Open panes take the new size too, which replaces a size set earlier by pane.resize.
  for (auto& pane : panes_) pane->resize(loaded.config.rows, loaded.config.cols);
  return json{{"cols", loaded.config.cols}, {"rows", loaded.config.rows}};
}

}  // namespace panex
