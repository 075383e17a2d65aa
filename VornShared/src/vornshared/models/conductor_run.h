// The conductor's runs as "conductor.list" lists them, and a run's changed
// files by project ("conductor.changes").
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// One run with its parts, the repositories they work in and a tally of states. Parts refer to one
// another by part number, which is also what the person is shown, so the lists of numbers must not
// be taken for indexes into parts.
struct ConductorRun {
  // How many parts are in each state.
  struct Counts {
    // ConductorWords::summary shows these tallies as they are while the run isn't done, leaving
    // out those below 1. A "held" part has no tally of its own here.
    std::int64_t waiting = 0;
    std::int64_t working = 0;
    std::int64_t needsYou = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    // Compares member by member, so a member added later takes part in the comparison by itself.
    // The same goes for the other defaulted comparisons here.
    bool operator==(const Counts&) const = default;
  };

  struct Part {
    // Printed as it is in phrases such as "Waits for part 2"; lookup through ConductorRun::part
    // goes by agent instead.
    std::int64_t part = 0;  // the part's number
    std::string title;
    std::string kind;
    std::string folder;
    std::string instruction;
    // For a "held" part these are also the parts named as having changed the same lines.
    std::vector<std::int64_t> after;     // the parts it builds on
    // ConductorWords::line has wording of its own for "waiting" and "held"; for the others it
    // passes on the line below.
    std::string state;                   // "held", "working", "done", "waiting", "needs_you" or "failed"
    std::string line;                    // the service's one-line status, in English
    // Empty while the state is "waiting" means the part is about to run and reads as "Starting…",
    // unless blocked is set.
    std::vector<std::int64_t> waitsFor;  // the parts it still waits for
    // Changes the wording only while the state is "waiting", where it goes before the test for an
    // empty waitsFor.
    bool blocked = false;                // a part it waits for didn't finish
    std::optional<std::string> taskId;
    // The key ConductorRun::part searches by; while there is none, the part can't be found that
    // way.
    std::optional<std::string> agent;  // the agent that runs it
    std::optional<std::string> branch;
    std::optional<std::string> tree;  // its worktree
    std::int64_t changed = 0;
    std::optional<std::string> sent;
    // Shown for a "held" part; none is treated there like an empty list.
    std::optional<std::vector<std::string>> conflict;  // files in conflict
    std::optional<std::string> note;
    bool operator==(const Part&) const = default;
  };

  // The result of bringing a project's part branches together.
  struct Together {
    // Its presence, not the state word beside it, makes ConductorWords::together say that nothing
    // was merged.
    struct Conflict {
      std::vector<std::int64_t> parts;  // the parts that clashed
      std::vector<std::string> files;   // the paths both changed
      bool operator==(const Conflict&) const = default;
    };
    std::string state;
    std::string branch;
    // A number of files, unlike the list of paths of the same name in Conflict; shown when there
    // is no conflict.
    std::int64_t files = 0;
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
    // While there is none, ConductorWords::together gives no phrase for the project.
    std::optional<Together> together;
    bool operator==(const Project&) const = default;
  };

  std::string runId;
  std::string goal;
  std::string name;
  // "done" switches the summary from the tallies to the totals; any other word keeps the tallies.
  std::string state;  // "done" or "running"
  Counts counts;
  // In the summary of a finished run, a value below 1 drops the mention of files: 4 parts and 0
  // changed read "All 4 parts done".
  std::int64_t changed = 0;
  // The summary of a finished run takes its number of parts from this list's size, not from
  // counts. Where several parts name the same agent, the order decides which one is found.
  std::vector<Part> parts;
  std::vector<Project> projects;
  std::int64_t started = 0;  // seconds since 1970

  // The first part run by the agent of that name.
  std::optional<Part> part(std::string_view of) const;
  bool operator==(const ConductorRun&) const = default;
};

// A reply of its own, separate from the run: its Project lists the changed files one by one and
// says nothing of merging, so it is not interchangeable with ConductorRun::Project.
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

// The unnamed pointer only selects the overload by type and is never read. Each record ties the
// reply's keys to members, so a key such as "needs_you" may differ from its member's name.
inline auto json_record(const ConductorRun::Counts*) {
  return json::record("Counts", json::required("waiting", &ConductorRun::Counts::waiting),
                      json::required("working", &ConductorRun::Counts::working),
                      json::required("needs_you", &ConductorRun::Counts::needsYou),
                      json::required("done", &ConductorRun::Counts::done),
                      json::required("failed", &ConductorRun::Counts::failed));
}
// In the records of this header json::field goes with the std::optional members and json::required
// with all others. A new member needs an entry here too, or the reply's value never reaches it.
inline auto json_record(const ConductorRun::Part*) {
  return json::record(
      "Part", json::required("part", &ConductorRun::Part::part), json::required("title", &ConductorRun::Part::title),
      json::required("kind", &ConductorRun::Part::kind), json::required("folder", &ConductorRun::Part::folder),
      json::required("instruction", &ConductorRun::Part::instruction),
      json::required("after", &ConductorRun::Part::after), json::required("state", &ConductorRun::Part::state),
      json::required("line", &ConductorRun::Part::line), json::required("waits_for", &ConductorRun::Part::waitsFor),
      json::required("blocked", &ConductorRun::Part::blocked), json::field("task_id", &ConductorRun::Part::taskId),
      json::field("agent", &ConductorRun::Part::agent), json::field("branch", &ConductorRun::Part::branch),
      json::field("tree", &ConductorRun::Part::tree), json::required("changed", &ConductorRun::Part::changed),
      json::field("sent", &ConductorRun::Part::sent), json::field("conflict", &ConductorRun::Part::conflict),
      json::field("note", &ConductorRun::Part::note));
}
// "files" is a list here but a number in the enclosing Together record, so the two entries can't
// be swapped.
inline auto json_record(const ConductorRun::Together::Conflict*) {
  return json::record("Conflict", json::required("parts", &ConductorRun::Together::Conflict::parts),
                      json::required("files", &ConductorRun::Together::Conflict::files));
}
inline auto json_record(const ConductorRun::Together*) {
  return json::record("Together", json::required("state", &ConductorRun::Together::state),
                      json::required("branch", &ConductorRun::Together::branch),
                      json::required("files", &ConductorRun::Together::files),
                      json::field("conflict", &ConductorRun::Together::conflict));
}
inline auto json_record(const ConductorRun::Project*) {
  return json::record(
      "Project", json::required("root", &ConductorRun::Project::root),
      json::required("name", &ConductorRun::Project::name), json::required("base", &ConductorRun::Project::base),
      json::required("branch", &ConductorRun::Project::branch), json::required("ready", &ConductorRun::Project::ready),
      json::field("together", &ConductorRun::Project::together));
}
// The nested counts, parts and projects have records of their own above, each describing just its
// own level.
inline auto json_record(const ConductorRun*) {
  return json::record("ConductorRun", json::required("run_id", &ConductorRun::runId),
                      json::required("goal", &ConductorRun::goal), json::required("name", &ConductorRun::name),
                      json::required("state", &ConductorRun::state), json::required("counts", &ConductorRun::counts),
                      json::required("changed", &ConductorRun::changed), json::required("parts", &ConductorRun::parts),
                      json::required("projects", &ConductorRun::projects),
                      json::required("started", &ConductorRun::started));
}
inline auto json_record(const ConductorChanges::Project::Change*) {
  return json::record("Change", json::required("path", &ConductorChanges::Project::Change::path),
                      json::required("how", &ConductorChanges::Project::Change::how));
}
inline auto json_record(const ConductorChanges::Project*) {
  return json::record("Project", json::required("root", &ConductorChanges::Project::root),
                      json::required("name", &ConductorChanges::Project::name),
                      json::required("branch", &ConductorChanges::Project::branch),
                      json::required("changes", &ConductorChanges::Project::changes));
}
// The reply is an object with the list under "projects", not a bare array.
inline auto json_record(const ConductorChanges*) {
  return json::record("ConductorChanges", json::required("projects", &ConductorChanges::projects));
}

}  // namespace VornShared
