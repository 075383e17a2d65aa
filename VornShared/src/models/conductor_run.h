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

struct ConductorRun {
  // How many parts are in each state.
  struct Counts {
    std::int64_t waiting = 0;
    std::int64_t working = 0;
    std::int64_t needsYou = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    bool operator==(const Counts&) const = default;
  };

  struct Part {
    std::int64_t part = 0;  // the part's number
    std::string title;
    std::string kind;
    std::string folder;
    std::string instruction;
    std::vector<std::int64_t> after;     // the parts it builds on
    std::string state;                   // "held", "working", "done", "waiting", "needs_you" or "failed"
    std::string line;                    // the service's one-line status, in English
    std::vector<std::int64_t> waitsFor;  // the parts it still waits for
    bool blocked = false;                // a part it waits for didn't finish
    std::optional<std::string> taskId;
    std::optional<std::string> agent;  // the agent that runs it
    std::optional<std::string> branch;
    std::optional<std::string> tree;  // its worktree
    std::int64_t changed = 0;
    std::optional<std::string> sent;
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
    std::optional<Together> together;
    bool operator==(const Project&) const = default;
  };

  std::string runId;
  std::string goal;
  std::string name;
  std::string state;  // "done" or "running"
  Counts counts;
  std::int64_t changed = 0;
  std::vector<Part> parts;
  std::vector<Project> projects;
  std::int64_t started = 0;  // seconds since 1970

  // The first part run by the agent of that name.
  std::optional<Part> part(std::string_view of) const;
  bool operator==(const ConductorRun&) const = default;
};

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

void decodeFields(Fields& f, ConductorRun::Counts& c);
void decodeFields(Fields& f, ConductorRun::Part& p);
void decodeFields(Fields& f, ConductorRun::Together::Conflict& c);
void decodeFields(Fields& f, ConductorRun::Together& t);
void decodeFields(Fields& f, ConductorRun::Project& p);
void decodeFields(Fields& f, ConductorRun& r);
void decodeFields(Fields& f, ConductorChanges::Project::Change& c);
void decodeFields(Fields& f, ConductorChanges::Project& p);
void decodeFields(Fields& f, ConductorChanges& c);

}  // namespace VornShared
