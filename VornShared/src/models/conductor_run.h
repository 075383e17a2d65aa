// The conductor's runs as "conductor.list" lists them, and a run's changed
// files by project ("conductor.changes").
#pragma once

#include "client/json_decode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// One run with its parts and the repositories they work in. The counts and the changed total are
// taken from the reply as sent, not worked out from parts, so code that edits parts has to update
// them itself. ConductorWords turns this data into the sentences shown.
struct ConductorRun {
  // How many parts are in each state.
  struct Counts {
    // ConductorWords::summary mentions a count only from 1 up, so the zero defaults add no words.
    std::int64_t waiting = 0;
    std::int64_t working = 0;
    std::int64_t needsYou = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    bool operator==(const Counts&) const = default;
  };

  // One piece of the work. The std::optional members match keys the service may leave out; the
  // others must be sent, even when a list is empty or a number is 0.
  struct Part {
    std::int64_t part = 0;  // the part's number
    std::string title;
    std::string kind;
    std::string folder;
    std::string instruction;
    // Also named in the "held" line as the parts that changed the same lines.
    std::vector<std::int64_t> after;     // the parts it builds on
    std::string state;                   // "held", "working", "done", "waiting", "needs_you" or "failed"
    // Shown for states other than "waiting" and "held", which get sentences built from the other
    // fields.
    std::string line;                    // the service's one-line status, in English
    // An empty list in a part that is "waiting" and not blocked reads as "Starting…".
    std::vector<std::int64_t> waitsFor;  // the parts it still waits for
    // ConductorWords::line looks at this only while the state is "waiting", where it outranks an
    // empty waitsFor.
    bool blocked = false;                // a part it waits for didn't finish
    std::optional<std::string> taskId;
    // What ConductorRun::part searches by; a part without one is never found that way.
    std::optional<std::string> agent;  // the agent that runs it
    std::optional<std::string> branch;
    std::optional<std::string> tree;  // its worktree
    std::int64_t changed = 0;
    std::optional<std::string> sent;
    // Read for a "held" part; when absent, the sentence names no files.
    std::optional<std::vector<std::string>> conflict;  // files in conflict
    std::optional<std::string> note;
    bool operator==(const Part&) const = default;
  };

  // The result of bringing a project's part branches together.
  struct Together {
    struct Conflict {
      std::vector<std::int64_t> parts;  // the parts that clashed
      std::vector<std::string> files;   // the paths both changed
      bool operator==(const Conflict&) const = default;
    };
    std::string state;
    std::string branch;
    std::int64_t files = 0;
    // When set, ConductorWords::together reports the clash and leaves out branch and files,
    // whatever state says.
    std::optional<Conflict> conflict;
    bool operator==(const Together&) const = default;
  };

  // A repository the run's parts work in.
  struct Project {
    std::string root;
    std::string name;
    std::string base;  // the base branch
    std::string branch;
    bool ready = false;
    // When absent, there is no sentence about bringing the branches together.
    std::optional<Together> together;
    bool operator==(const Project&) const = default;
  };

  std::string runId;
  std::string goal;
  std::string name;
  // Values other than "done" all make the summary list the counts.
  std::string state;  // "done" or "running"
  Counts counts;
  // Below 1, the summary of a finished run leaves the file count out.
  std::int64_t changed = 0;
  // Its size is the total in "All 4 parts done", and its order settles which part is found if two
  // share an agent.
  std::vector<Part> parts;
  std::vector<Project> projects;
  std::int64_t started = 0;  // seconds since 1970

  // The first part run by the agent of that name.
  std::optional<Part> part(std::string_view of) const;
  // Compares every member, nested lists included, so a new status line in one part makes two runs
  // unequal.
  bool operator==(const ConductorRun&) const = default;
};

// Grouped by project and without a run id, so whoever asks must remember which run the answer is
// for.
struct ConductorChanges {
  struct Project {
    struct Change {
      std::string path;
      std::string how;  // the kind of change, in the service's words
      bool operator==(const Change&) const = default;
    };
    std::string root;
    std::string name;
    std::string branch;
    std::vector<Change> changes;
    bool operator==(const Project&) const = default;
  };
  std::vector<Project> projects;
  bool operator==(const ConductorChanges&) const = default;
};

// The pointer is a type tag that selects the overload; its value is never read.
inline auto jsonRecord(const ConductorRun::Counts*) {
  return record(required("waiting", &ConductorRun::Counts::waiting),
                required("working", &ConductorRun::Counts::working),
                required("needs_you", &ConductorRun::Counts::needsYou), required("done", &ConductorRun::Counts::done),
                required("failed", &ConductorRun::Counts::failed));
}
// Which keys are optional here must match decodeFields for the same type in conductor.cpp, where
// "task_id" is asked for as "taskId".
inline auto jsonRecord(const ConductorRun::Part*) {
  return record(required("part", &ConductorRun::Part::part), required("title", &ConductorRun::Part::title),
                required("kind", &ConductorRun::Part::kind), required("folder", &ConductorRun::Part::folder),
                required("instruction", &ConductorRun::Part::instruction),
                required("after", &ConductorRun::Part::after), required("state", &ConductorRun::Part::state),
                required("line", &ConductorRun::Part::line), required("waits_for", &ConductorRun::Part::waitsFor),
                required("blocked", &ConductorRun::Part::blocked), optional("task_id", &ConductorRun::Part::taskId),
                optional("agent", &ConductorRun::Part::agent), optional("branch", &ConductorRun::Part::branch),
                optional("tree", &ConductorRun::Part::tree), required("changed", &ConductorRun::Part::changed),
                optional("sent", &ConductorRun::Part::sent), optional("conflict", &ConductorRun::Part::conflict),
                optional("note", &ConductorRun::Part::note));
}
inline auto jsonRecord(const ConductorRun::Together::Conflict*) {
  return record(required("parts", &ConductorRun::Together::Conflict::parts),
                required("files", &ConductorRun::Together::Conflict::files));
}
inline auto jsonRecord(const ConductorRun::Together*) {
  return record(required("state", &ConductorRun::Together::state), required("branch", &ConductorRun::Together::branch),
                required("files", &ConductorRun::Together::files),
                optional("conflict", &ConductorRun::Together::conflict));
}
inline auto jsonRecord(const ConductorRun::Project*) {
  return record(required("root", &ConductorRun::Project::root), required("name", &ConductorRun::Project::name),
                required("base", &ConductorRun::Project::base), required("branch", &ConductorRun::Project::branch),
                required("ready", &ConductorRun::Project::ready),
                optional("together", &ConductorRun::Project::together));
}
// No key is optional: a run with no parts still needs "parts" as an empty list.
inline auto jsonRecord(const ConductorRun*) {
  return record(required("run_id", &ConductorRun::runId), required("goal", &ConductorRun::goal),
                required("name", &ConductorRun::name), required("state", &ConductorRun::state),
                required("counts", &ConductorRun::counts), required("changed", &ConductorRun::changed),
                required("parts", &ConductorRun::parts), required("projects", &ConductorRun::projects),
                required("started", &ConductorRun::started));
}
inline auto jsonRecord(const ConductorChanges::Project::Change*) {
  return record(required("path", &ConductorChanges::Project::Change::path),
                required("how", &ConductorChanges::Project::Change::how));
}
inline auto jsonRecord(const ConductorChanges::Project*) {
  return record(required("root", &ConductorChanges::Project::root), required("name", &ConductorChanges::Project::name),
                required("branch", &ConductorChanges::Project::branch),
                required("changes", &ConductorChanges::Project::changes));
}
// "projects" is required even when nothing changed; the list is then empty.
inline auto jsonRecord(const ConductorChanges*) { return record(required("projects", &ConductorChanges::projects)); }

}  // namespace VornShared
