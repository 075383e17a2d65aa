// away.json: one compact object, read once when the log opens and written
// whole at each change.
#include <algorithm>

#include "common/atomic_file.h"
#include "away/away.h"
#include "base/json/decode.h"
#include "base/json/state_file.h"
#include "base/json/write.h"
#include "settings/settings.h"

namespace away {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One table for both directions: word() searches it by state when the log is written, decode_log
// by word when it is read, so a state added here can be stored and read back.
constexpr std::pair<std::string_view, Now> kWords[] = {
    {"working", Now::working}, {"needs_you", Now::needs_you}, {"done", Now::done}, {"idle", Now::idle}};

std::string_view word(Now now) {
  for (const auto& [w, n] : kWords)
    if (n == now) return w;
  return "idle";
}

template <class J>
J files_json(const std::vector<task::Change>& files) {
  J out = J::array();
  for (const auto& f : files) out.push_back({{"path", f.path}, {"how", f.how}});
  return out;
}

// The keys of a finished turn or task, those with nothing to say left out.
template <class J>
void put_finished(J& out, const What::Finished& f) {
  // The count is written beside the list because the list may have been cut to kFilesKept; a
  // reader must not take the list's length for it.
  out["line"] = f.line;
  out["changed"] = f.changed;
  if (!f.files.empty()) out["files"] = files_json<J>(f.files);
  if (f.task_id) out["task_id"] = *f.task_id;
  if (f.folder) out["folder"] = *f.folder;
  if (f.failed) out["failed"] = true;
}

Json event_json(const Event& e) {
  Json out;
  out["at"] = e.at;
  out["agent"] = e.agent;
  if (e.project) out["project"] = *e.project;
  if (std::holds_alternative<What::Worked>(e.what.value)) {
    out["what"] = "worked";
  } else if (const auto* asked = std::get_if<What::Asked>(&e.what.value)) {
    out["what"] = "asked";
    out["question"] = asked->question;
  } else {
    // The last branch takes what is left: std::get throws if a further kind is added to What
    // without a branch of its own here.
    out["what"] = "finished";
    put_finished(out, std::get<What::Finished>(e.what.value));
  }
  return out;
}

// Reads `key` into `into`; a missing key leaves `into` as it is unless
// it is `required`.
template <class T>
bool read(const nlohmann::json& object, std::string_view key, T& into, std::string& error, bool required = false) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) error = "missing field `" + std::string(key) + "`";
    return !required;
  }
  // Decoded into a value of its own first, so the target keeps what it had when the JSON has the
  // wrong type.
  auto value = json::decode<T>(*it);
  if (!value) {
    error = std::string(key) + ": " + value.error();
    return false;
  }
  into = std::move(*value);
  return true;
}

json::Result<task::Change> change_of(const nlohmann::json& c) {
  task::Change out;
  std::string error;
  if (!c.is_object()) return std::unexpected("files: " + json::invalid_type(c, "a change"));
  if (!read(c, "path", out.path, error, true) || !read(c, "how", out.how, error, true)) return std::unexpected(error);
  return out;
}

// The word under "what" picks the alternative and with it the further keys: an "asked" event fails
// without "question", a "finished" one without "line".
json::Result<Event> event_of(const nlohmann::json& e) {
  if (!e.is_object()) return std::unexpected("events: " + json::invalid_type(e, "an event"));
  Event out;
  std::string what;
  std::string error;
  // The chain stops at the first failed read, so the error holds that one's message. The project
  // isn't required and stays unset when its key is absent.
  if (!read(e, "at", out.at, error, true) || !read(e, "agent", out.agent, error, true) ||
      !read(e, "project", out.project, error) || !read(e, "what", what, error, true))
    return std::unexpected(error);
  if (what == "worked") {
    out.what.value = What::Worked{};
  } else if (what == "asked") {
    What::Asked asked;
    if (!read(e, "question", asked.question, error, true)) return std::unexpected(error);
    out.what.value = std::move(asked);
  } else if (what == "finished") {
    What::Finished f;
    std::vector<nlohmann::json> files;
    // The keys put_finished leaves out are optional here, so an event without "files" gets an
    // empty list.
    if (!read(e, "line", f.line, error, true) || !read(e, "changed", f.changed, error) ||
        !read(e, "files", files, error) || !read(e, "task_id", f.task_id, error) ||
        !read(e, "folder", f.folder, error) || !read(e, "failed", f.failed, error))
      return std::unexpected(error);
    for (const auto& c : files) {
      auto change = change_of(c);
      if (!change) return std::unexpected(change.error());
      f.files.push_back(std::move(*change));
    }
    out.what.value = std::move(f);
  } else {
    return std::unexpected("unknown event `" + what + "`");
  }
  return out;
}

// All or nothing: one bad event or state word fails the whole log. Missing top-level keys are
// fine, so {} gives an empty log.
json::Result<Log> decode_log(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::last_wins);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected(json::invalid_type(*value, "an object"));
  Log log;
  std::vector<nlohmann::json> events;
  std::map<std::string, std::string> agents;
  std::vector<std::string> told;
  std::string error;
  if (!read(*value, "events", events, error) || !read(*value, "agents", agents, error) ||
      !read(*value, "told", told, error))
    return std::unexpected(error);
  for (const auto& e : events) {
    auto event = event_of(e);
    if (!event) return std::unexpected(event.error());
    log.events.push_back(std::move(*event));
  }
  for (const auto& [name, state] : agents) {
    auto known = std::find_if(std::begin(kWords), std::end(kWords), [&](const auto& w) { return w.first == state; });
    if (known == std::end(kWords)) return std::unexpected("agents: unknown state `" + state + "`");
    log.agents[name] = known->second;
  }
  log.told.insert(told.begin(), told.end());
  return log;
}

}  // namespace

// When load_state gives no value, the log starts empty. The path is set afterwards because
// decode_log doesn't fill it, and save() writes nothing without it.
Log Log::open(const fs::path& path) {
  Log log = json::load_state<Log>(path, "away", decode_log).value_or(Log{});
  log.path = path;
  return log;
}

std::string Log::text() const {
  Json out;
  // Made an array before the loop, as a log without events would otherwise write null here;
  // "agents" is made an object for the same reason.
  out["events"] = Json::array();
  for (const Event& e : events) out["events"].push_back(event_json(e));
  out["agents"] = Json::object();
  for (const auto& [name, now] : agents) out["agents"][name] = word(now);
  out["told"] = told;
  return json::compact(out);
}

// A log without a path lives in memory only, and saving it succeeds.
std::expected<void, std::string> Log::save() const {
  if (!path) return {};
  std::error_code ec;
  if (path->has_parent_path()) fs::create_directories(path->parent_path(), ec);
  // The code stays clear when the folder already exists or the path names none, so only a real
  // failure to make it stops the write.
  if (ec) return std::unexpected(ec.message());
  if (auto written = atomic_file::write(*path, text(), 0600); !written)
    return std::unexpected(written.error().message());
  return {};
}

void to_json(nlohmann::json& out, const Summary& s) {
  nlohmann::json waiting = nlohmann::json::array();
  for (const Waiting& w : s.waiting) {
    nlohmann::json one = {{"agent", w.agent}, {"question", w.question}, {"new", w.is_new}};
    if (w.project) one["project"] = *w.project;
    waiting.push_back(std::move(one));
  }
  nlohmann::json finished = nlohmann::json::array();
  for (const Finished& f : s.finished) {
    nlohmann::json one = {{"agent", f.agent}, {"at", f.at}, {"turns", f.turns}};
    if (f.project) one["project"] = *f.project;
    // Packed into a What::Finished so the summary and the log share one writer; the order here
    // must follow that struct's fields.
    put_finished(one, {f.line, f.changed, f.files, f.task_id, f.folder, f.failed});
    finished.push_back(std::move(one));
  }
  out = {{"since", s.since},     {"until", s.until}, {"happened", s.happened},           {"waiting", waiting},
         {"finished", finished}, {"ran", s.ran},     {"still_working", s.still_working}, {"files", s.files}};
}

// Opened once, at the first call, even when threads race for it. The object is never deleted, so a
// thread still running at exit doesn't find it destroyed.
locks::Named<Log>& shared() {
  static auto* log = new locks::Named<Log>("away lock", Log::open(settings::path().replace_filename("away.json")));
  return *log;
}

}  // namespace away
