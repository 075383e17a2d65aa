// The conductor: one goal split into parts, each run by its own agent (a
// task), parts waiting for other parts, and each part inside a git
// repository working in a worktree and on a branch of its own, brought
// together at the person's word. Runs live in memory only; the tasks,
// worktrees and branches they made outlive the service.
//
// The store of runs sits behind `RUNS` ("runs lock"), held only to copy,
// replace, insert or remove a run and never across git or `Hands`. Every
// operation that changes a run holds `BUSY` from reading the run to writing
// it back, git and task starts included; `BUSY` is always taken before
// `RUNS`. Git goes through conductor/git.h, the goal splitter is
// conductor/model/model.h.
//
//   auto begun = conductor::begin(goal, name, plans, home, confirm, hands);
//   conductor::advance_all(hands);                    // every 2 s
//   auto merged = conductor::together(run_id);
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/decode.h"
#include "snapshot/diff/diff.h"
#include "task/task.h"

namespace conductor {

// One planned part as the splitter proposes it and the app sends it back.
struct PartPlan {
  std::string title;
  std::string kind;
  std::string folder;
  std::string instruction;
  std::vector<uint64_t> after;  // numbers (from 1) of the parts it waits for
  std::optional<std::string> model;
  std::string where = "mac";
  bool operator==(const PartPlan&) const = default;
};
inline auto json_record(const PartPlan*) {
  return json::record("PartPlan", json::field("title", &PartPlan::title), json::required("kind", &PartPlan::kind),
                      json::required("folder", &PartPlan::folder), json::field("instruction", &PartPlan::instruction),
                      json::field("after", &PartPlan::after), json::field("model", &PartPlan::model),
                      json::field("where", &PartPlan::where));
}
// "model" only when set.
void to_json(nlohmann::json& out, const PartPlan& plan);

// The part of a split goal that one agent runs, shown on its inbox entry.
struct Mark {
  std::string run;
  std::string goal;
  std::uint32_t part = 0;
  std::uint32_t of = 0;
  bool operator==(const Mark&) const = default;
};
// {"goal", "of", "part", "run"}.
inline void to_json(nlohmann::json& out, const Mark& mark) {
  out = {{"goal", mark.goal}, {"of", mark.of}, {"part", mark.part}, {"run", mark.run}};
}

// Where a part is.
struct Stage {
  enum Is { Waiting, Working, Done, Failed, Held };
  Is is = Waiting;
  std::string sentence;            // Failed: why
  std::vector<std::string> files;  // Held: the files its merge conflicted on
  bool operator==(const Stage&) const = default;
};

// A part's place inside a repository.
struct Tree {
  std::string root;    // the repository's top folder
  std::string path;    // its worktree, under root/.vorn/worktrees
  std::string branch;  // "vorn/<run name>-<n>"
  std::string folder;  // the part's folder relative to root; "" for root
  bool operator==(const Tree&) const = default;
};

struct Part {
  PartPlan plan;
  Stage stage;
  std::optional<std::string> task_id;
  std::optional<std::string> agent;
  std::optional<std::string> sent;
  std::optional<Tree> tree;
  std::optional<std::string> tip;   // the commit holding its work
  std::optional<std::string> note;  // its work couldn't be committed
  std::optional<task::Recap> recap;
};

struct Conflict {
  std::vector<std::uint32_t> parts;
  std::vector<std::string> files;
  bool operator==(const Conflict&) const = default;
};

struct Together {
  std::string state;  // "merged" or "conflict"
  std::string branch;
  std::uint64_t files = 0;
  std::optional<Conflict> conflict;
  bool operator==(const Together&) const = default;
};
void to_json(nlohmann::json& out, const Together& together);

// One repository of a run.
struct Project {
  std::string root;
  std::string base;  // HEAD's full commit id when the run started
  std::optional<Together> together;
};

struct Run {
  std::string run_id;  // "c<seconds>-<n>"
  std::string goal;
  std::string name;
  std::vector<Part> parts;
  std::vector<Project> projects;
  std::uint64_t started = 0;
};

// How the conductor starts and follows tasks; the service implements it.
struct Begun {
  std::string task_id;
  std::string agent;
};
class Hands {
 public:
  virtual ~Hands() = default;
  virtual std::expected<Begun, std::string> start(const std::string& folder, const std::string& prompt,
                                                  const std::string& kind, const std::optional<std::string>& model) = 0;
  // None when the task is no longer known.
  virtual std::optional<task::Recap> recap(const std::string& task_id) = 0;
  virtual std::expected<Begun, std::string> retry(const std::string& task_id) = 0;
  virtual std::vector<std::string> changed(const std::string& task_id) = 0;
  virtual void forget(const std::string& task_id) = 0;
  // Ends a part's agent, unless another task has taken it; only in the
  // service's own terminals.
  virtual void end(const std::string& agent) = 0;
};

// The locks.
extern std::mutex BUSY;

// The store.
std::expected<Run, std::string> find(std::string_view run_id);
// Replaces the run of that id; a run dismissed meanwhile stays gone.
void put(const Run& run);
void insert(Run run);
// Whether a run of that id was there.
bool remove(std::string_view run_id);
std::vector<std::string> run_ids();
std::vector<std::string> run_names();
// The views of every run, newest first.
nlohmann::json list();
std::optional<Mark> mark_of(std::string_view agent);
// The next value of the run counter (1 first).
std::uint64_t next_counter();

// What the app sees of a run.
nlohmann::json view(const Run& run);

// Text rules.
std::string slug(std::string_view text);
std::string clip(std::string_view text, std::size_t max);
std::string one_line(std::string_view text);
std::string numbers(const std::vector<std::uint32_t>& list);
// `utf8::without_controls` of the text made valid, line breaks and tabs
// removed too: for other agents' words typed into an agent.
std::string without_controls(std::string_view text);
// The run's name: the slug, else "<slug>-2".."<slug>-99", else
// "<slug>-<seconds>", free of runs, branches and worktrees.
std::string free_name(const std::string& slug, std::size_t parts, const std::vector<std::string>& roots);

// Waits.
bool waits_for(const std::vector<PartPlan>& plans, std::size_t from, std::size_t target);
// The numbers (ascending) of the parts that can never start, if any.
std::optional<std::vector<std::uint32_t>> waits_in_a_loop(const std::vector<PartPlan>& plans);

// Starting a run: its view, a refusal, or the notes to confirm first.
struct Notes {
  std::vector<std::string> notes;
};
std::expected<std::variant<nlohmann::json, Notes>, std::string> begin(const std::string& goal, const std::string& name,
                                                                      std::vector<PartPlan> parts,
                                                                      const std::string& home, bool confirm,
                                                                      Hands& hands);

// Advancing runs.
void advance_all(Hands& hands);
std::optional<std::string> advance(std::string_view run_id, Hands& hands);
void step(Run& run, Hands& hands);
// Whether every part the part at `position` waits for is done.
bool waits_over(const Run& run, std::size_t position);

// Starting one part (the caller holds BUSY); every failure becomes its stage.
void start_part(Run& run, std::size_t position, bool merge, Hands& hands);
std::expected<nlohmann::json, std::string> start_anyway(std::string_view run_id, std::uint64_t part, Hands& hands);
std::expected<nlohmann::json, std::string> retry(std::string_view run_id, std::uint64_t part, Hands& hands);
// The prompt for the part at `position`.
std::string prompt_of(const Run& run, std::size_t position, bool merge, Hands& hands);

// Bringing the parts together, what that changed, and ending a run.
std::expected<nlohmann::json, std::string> together(std::string_view run_id);
std::expected<nlohmann::json, std::string> changes(std::string_view run_id);
std::expected<snapshot::diff::FileDiff, std::string> diff(std::string_view run_id, const std::string& root,
                                                          const std::string& path);
std::expected<nlohmann::json, std::string> dismiss(std::string_view run_id, Hands& hands);

}  // namespace conductor
