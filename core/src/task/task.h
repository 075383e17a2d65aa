// The tasks the person started: one request given to one agent in one
// folder, with the folder's snapshot and listing taken before any agent is
// told anything. The records live in memory only, in insertion order,
// behind the "tasks lock"; every operation takes it for one copy, append,
// replacement or removal and never across a snapshot, a walk or a start.
// A recap reads and changes the record itself in one hold, listing the
// folder between two, so concurrent starts, recaps and listings lose
// nothing.
//
// The folder and model checks and the preferences file `tasks.json` are
// in task/folders.h.
//
//   auto started = task::start(params);        // the record, or a sentence
//   auto recap = task::recap_now(started->task_id, seen, clock.now());
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/json/decode.h"
#include "snapshot/snapshot.h"
#include "task/folders.h"

namespace task {

inline constexpr std::size_t kListLimit = 20'000;  // entries a listing holds at most

struct Start {
  std::string folder;
  std::string prompt;
  std::string agent_kind;
  std::optional<std::string> reuse;
  std::optional<std::string> model;
};
inline auto json_record(const Start*) {
  return json::record("Start", json::required("folder", &Start::folder), json::required("prompt", &Start::prompt),
                      json::required("agent_kind", &Start::agent_kind), json::field("reuse", &Start::reuse),
                      json::field("model", &Start::model));
}

// One file a task changed, and how ("added", "edited" or "deleted").
struct Change {
  std::string path;  // relative to the task's folder
  std::string how;
  bool operator==(const Change&) const = default;
};
// {"path", "how"}.
void to_json(nlohmann::json& out, const Change& change);

// Relative path to (size in bytes, modification time in ns since 1970).
using Listing = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

// The frozen end of a task.
struct Finished {
  std::string line;
  std::vector<Change> changes;
  std::optional<std::string> open;
  std::uint64_t changed = 0;
  bool failed = false;
};

// One task in memory.
struct Task {
  std::optional<Listing> listing;  // absent when the folder held too many files
  std::string id;                  // "t{seconds}-{n}"
  std::string agent;               // the agent running it; empty until known
  std::string folder;              // the checked folder
  std::string prompt;              // what the person asked
  std::string kind;
  std::optional<std::string> model;
  std::optional<Finished> finished;
  std::optional<clocks::Steady> started;  // when an already running agent got it
  bool undo = false;
  bool seen_working = false;
  bool seen_present = false;
};

// The reply of task.start and task.retry.
struct Started {
  std::string task_id;
  std::string agent;
  snapshot::Taken snapshot;
  std::string how;  // "new", "ready" or "reused"
};
// {"agent", "how", "snapshot", "task_id"}.
void to_json(nlohmann::json& out, const Started& started);

enum class State { working, needs_you, done };
inline auto json_enum(const State*) {
  return json::words<State>({{"working", State::working}, {"needs_you", State::needs_you}, {"done", State::done}});
}

// What the app shows of one task.
struct Recap {
  std::string task_id;
  std::string agent;
  std::string folder;
  State state = State::working;
  std::string line;
  std::uint64_t changed = 0;
  std::optional<std::string> open;
  bool undo = false;
  bool failed = false;
  std::optional<nlohmann::json> git;  // the commit facts, when the handler has some
};
// "open", "failed" (when true) and "git" only when present.
void to_json(nlohmann::json& out, const Recap& recap);

// What the recap's caller saw of the task's agent just now.
struct Seen {
  std::vector<std::string> files;  // what its session says it touched
  std::optional<std::string> failure;
  std::optional<std::string> said;
  bool starting = false;
  bool needs_you = false;
  bool working = false;
  bool gone = false;
};

// Checks the request (folder against HOME, prompt, kind, model), takes the
// snapshot and the listing, and records the task with no agent; how "new".
// A refusal is a sentence for the person and records nothing.
std::expected<Started, std::string> start(const Start& params);

// The records ("tasks lock"). `update` changes the current record of that
// id under the lock (none: nothing), so what others wrote meanwhile stays;
// `forget` says whether one went.
void remember(Task record);
void update(std::string_view id, const std::function<void(Task&)>& change);
bool forget(std::string_view id);
std::optional<Task> find(std::string_view id);
std::vector<std::string> ids();

// The folder's files, never entering ".git" or more than seven levels;
// none past `kListLimit` entries.
std::optional<Listing> list(const std::filesystem::path& folder);

// Whether `path` lies in or is the root, both resolved, by whole
// components; never inside an empty or blank root.
bool inside(const std::string& path, const std::string& root);

// The snapshot's changes in the task's words ("added", "edited", "deleted").
std::vector<Change> from_snapshot(const std::vector<snapshot::tree::Change>& changes);
// The task's changed files since its start: from the snapshot when undo is
// on, else from its listing; none when they can't be known.
std::optional<std::vector<Change>> changes_now(const Task& record);

// The recap of the record given what was seen; it may set the seen flags
// and `finished` in the record.
Recap recap_of(Task& record, const Seen& seen, clocks::Steady now);
// The same of the record of that id, read and changed under "tasks lock"
// so what other recaps marked meanwhile counts and stays; the folder is
// listed for the task's changes outside it. None: no such task.
std::optional<Recap> recap_now(std::string_view id, const Seen& seen, clocks::Steady now);

// The first sentence of an agent's reply as one line of at most 140
// characters, without heading and list marks, bold or code quotes; none
// when the text has no words.
std::optional<std::string> first_sentence(std::string_view text);

// Whether a request names nothing risky (English and French words).
bool low_risk_words(std::string_view text);
// Lower-case French accents folded to their letters.
std::string unaccented(std::string_view text);

}  // namespace task
