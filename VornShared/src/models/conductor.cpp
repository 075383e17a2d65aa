/*
 * Turns conductor data into what goes out and what is shown: plans become JSON, runs and their
 * parts become short localized sentences, and the decodeFields overloads fill the structs from
 * replies. The wording works from those structs, so the state strings compared here must match the
 * service's spelling exactly. Keys reach decodeFields already converted to camelCase, which is why
 * "waits_for" is asked for as "waitsFor".
 */
#include "models/conductor_run.h"
#include "models/conductor_split.h"
#include "models/conductor_words.h"

#include "words/formats.h"
#include "words/localized.h"
#include "words/words.h"

namespace VornShared {
ConductorPlan::ConductorPlan(std::string title, std::string kind, std::string folder, std::string instruction,
                             std::vector<std::int64_t> after, std::optional<std::string> model)
    : title(std::move(title)),
      kind(std::move(kind)),
      folder(std::move(folder)),
      instruction(std::move(instruction)),
      after(std::move(after)),
      model(std::move(model)) {}

// Builds the parameters for one part. "where" is fixed to "mac"; encode below leaves that key out.
nlohmann::json ConductorPlan::params() const {
  nlohmann::json out = {{"title", title}, {"kind", kind},  {"folder", folder}, {"instruction", instruction},
                        {"after", after}, {"where", "mac"}};
  // Without a model the key is absent, not null.
  if (model) out["model"] = *model;
  return out;
}

// ordered_json keeps the keys as they are inserted, so the order of these lines is the order of
// the output.
nlohmann::ordered_json encode(const ConductorPlan& plan) {
  nlohmann::ordered_json out;
  out["title"] = plan.title;
  out["kind"] = plan.kind;
  out["folder"] = plan.folder;
  out["instruction"] = plan.instruction;
  out["after"] = plan.after;
  if (plan.model) out["model"] = *plan.model;
  return out;
}

// Parts without an agent are skipped, and the result is a copy, so changing it does not alter the
// run.
std::optional<ConductorRun::Part> ConductorRun::part(std::string_view of) const {
  for (const auto& each : parts)
    if (each.agent && *each.agent == of) return each;
  return std::nullopt;
}

namespace ConductorWords {

std::string numbers(const std::vector<std::int64_t>& numbers) {
  std::vector<std::string> texts;
  texts.reserve(numbers.size());
  for (auto n : numbers) texts.push_back(std::to_string(n));
  return Formats::listPhrase(texts);
}

// A finished run gets its total from the parts list; any other state is described by the service's
// counts, leaving out those below 1. One needing you, two working and none in the other states
// gives "1 needs you · 2 working" in English.
std::string summary(const ConductorRun& run) {
  auto parts = static_cast<std::int64_t>(run.parts.size());
  if (run.state == "done") {
    if (run.changed < 1) return L("All %lld parts done", {parts});
    return L("All %lld parts done · %lld files changed", {parts, run.changed});
  }
  const auto& c = run.counts;
  std::vector<std::string> pieces;
  if (c.needsYou >= 1) pieces.push_back(L("%lld needs you", {c.needsYou}));
  if (c.working >= 1) pieces.push_back(L("%lld working", {c.working}));
  if (c.waiting >= 1) pieces.push_back(L("%lld waiting", {c.waiting}));
  if (c.done >= 1) pieces.push_back(L("%lld done", {c.done}));
  if (c.failed >= 1) pieces.push_back(L("%lld didn't finish", {c.failed}));
  return joined(pieces, " · ");
}

std::string line(const ConductorRun::Part& part) {
  if (part.state == "waiting") {
    // blocked is tested first, because the part would otherwise read as merely waiting, or as
    // starting if its list is empty.
    if (part.blocked) return L("Waits for part %@, which didn't finish", {numbers(part.waitsFor)});
    if (part.waitsFor.empty()) return L("Starting…");
    return L("Waits for part %@", {numbers(part.waitsFor)});
  }
  // A held part names the parts it builds on, from after and not waitsFor; a missing conflict list
  // counts as empty.
  if (part.state == "held")
    return L("Parts %@ changed the same lines in %@",
             {numbers(part.after), joined(part.conflict.value_or(std::vector<std::string>{}), ", ")});
  // Any other state shows the service's own line, passed through CoreWords::say.
  return CoreWords::say(part.line);
}

std::optional<std::string> together(const ConductorRun::Project& project) {
  if (!project.together) return std::nullopt;
  const auto& together = *project.together;
  // The conflict decides, not together.state: when it is present, the branch and the file count go
  // unmentioned.
  if (together.conflict)
    return L("Parts %@ changed the same lines in %@. Nothing was merged.",
             {numbers(together.conflict->parts), joined(together.conflict->files, ", ")});
  return L("Brought together on %@ · %lld files", {together.branch, together.files});
}

std::string tag(const ConductorMark& mark) { return L("Part %lld of %lld", {mark.part, mark.of}); }

}  // namespace ConductorWords
}  // namespace VornShared

namespace VornShared {

// Only kind and folder must be present; a plan may come without a title, an instruction or the
// list of earlier parts.
void decodeFields(Fields& f, ConductorPlan& p) {
  f.optional("title", p.title);
  f.required("kind", p.kind);
  f.required("folder", p.folder);
  f.optional("instruction", p.instruction);
  f.optional("after", p.after);
  f.optional("model", p.model);
}

void decodeFields(Fields& f, ConductorFolder& c) {
  f.required("path", c.path);
  f.required("why", c.why);
  f.required("git", c.git);
}

void decodeFields(Fields& f, ConductorSplit& s) {
  f.required("mode", s.mode);
  f.required("name", s.name);
  f.required("parts", s.parts);
  f.required("folders", s.folders);
  f.required("kinds", s.kinds);
  f.optional("note", s.note);
}

// No key is required, so an empty object is accepted too.
void decodeFields(Fields& f, ConductorStarted& s) {
  f.optional("outcome", s.outcome);
  f.optional("notes", s.notes);
  f.optional("runId", s.runId);
}

void decodeFields(Fields& f, ConductorRun::Counts& c) {
  f.required("waiting", c.waiting);
  f.required("working", c.working);
  f.required("needsYou", c.needsYou);
  f.required("done", c.done);
  f.required("failed", c.failed);
}

// The split into required and optional must agree with the ConductorRun::Part record in
// conductor_run.h, which spells the same keys in snake_case.
void decodeFields(Fields& f, ConductorRun::Part& p) {
  f.required("part", p.part);
  f.required("title", p.title);
  f.required("kind", p.kind);
  f.required("folder", p.folder);
  f.required("instruction", p.instruction);
  f.required("after", p.after);
  f.required("state", p.state);
  f.required("line", p.line);
  f.required("waitsFor", p.waitsFor);
  f.required("blocked", p.blocked);
  f.optional("taskId", p.taskId);
  f.optional("agent", p.agent);
  f.optional("branch", p.branch);
  f.optional("tree", p.tree);
  f.required("changed", p.changed);
  f.optional("sent", p.sent);
  f.optional("conflict", p.conflict);
  f.optional("note", p.note);
}

void decodeFields(Fields& f, ConductorRun::Together::Conflict& c) {
  f.required("parts", c.parts);
  f.required("files", c.files);
}

void decodeFields(Fields& f, ConductorRun::Together& t) {
  f.required("state", t.state);
  f.required("branch", t.branch);
  f.required("files", t.files);
  f.optional("conflict", t.conflict);
}

// together may be missing, and ConductorWords::together then returns nothing.
void decodeFields(Fields& f, ConductorRun::Project& p) {
  f.required("root", p.root);
  f.required("name", p.name);
  f.required("base", p.base);
  f.required("branch", p.branch);
  f.required("ready", p.ready);
  f.optional("together", p.together);
}

// The parts and projects lists must be present even when they are empty.
void decodeFields(Fields& f, ConductorRun& r) {
  f.required("runId", r.runId);
  f.required("goal", r.goal);
  f.required("name", r.name);
  f.required("state", r.state);
  f.required("counts", r.counts);
  f.required("changed", r.changed);
  f.required("parts", r.parts);
  f.required("projects", r.projects);
  f.required("started", r.started);
}

void decodeFields(Fields& f, ConductorChanges::Project::Change& c) {
  f.required("path", c.path);
  f.required("how", c.how);
}

void decodeFields(Fields& f, ConductorChanges::Project& p) {
  f.required("root", p.root);
  f.required("name", p.name);
  f.required("branch", p.branch);
  f.required("changes", p.changes);
}

void decodeFields(Fields& f, ConductorChanges& c) { f.required("projects", c.projects); }

}  // namespace VornShared
