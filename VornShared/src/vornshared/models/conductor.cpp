/*
 * Turns the conductor's models into what leaves them: a plan into the JSON that starts one part,
 * and a run, part, project or mark into a localized phrase. The phrases are chosen by the state
 * words, flags and counts in the reply, and the counts are taken as sent, not recomputed from the
 * parts.
 */
#include "vornshared/models/conductor_run.h"
#include "vornshared/models/conductor_split.h"
#include "vornshared/models/conductor_words.h"

#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

namespace VornShared {

ConductorPlan::ConductorPlan(std::string title, std::string kind, std::string folder, std::string instruction,
                             std::vector<std::int64_t> after, std::optional<std::string> model)
    : title(std::move(title)),
      kind(std::move(kind)),
      folder(std::move(folder)),
      instruction(std::move(instruction)),
      after(std::move(after)),
      model(std::move(model)) {}

nlohmann::json ConductorPlan::params() const {
  nlohmann::json out = {{"title", title}, {"kind", kind},  {"folder", folder}, {"instruction", instruction},
                        {"after", after}, {"where", "mac"}};
  // Without a model the key is left out altogether, not sent as null.
  if (model) out["model"] = *model;
  return out;
}

// Gives a copy, so changing it leaves the run as it was. A part without an agent never matches,
// not even for an empty name.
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

std::string summary(const ConductorRun& run) {
  auto parts = static_cast<std::int64_t>(run.parts.size());
  // A finished run is summed up by its totals alone; its counts are not looked at.
  if (run.state == "done") {
    if (run.changed < 1) return L("All %lld parts done", {parts});
    return L("All %lld parts done · %lld files changed", {parts, run.changed});
  }
  const auto& c = run.counts;
  std::vector<std::string> pieces;
  // Counts below 1 add no piece, and what needs the person comes first: needsYou 1, working 2 and
  // done 3 give "1 needs you · 2 working · 3 done".
  if (c.needsYou >= 1) pieces.push_back(L("%lld needs you", {c.needsYou}));
  if (c.working >= 1) pieces.push_back(L("%lld working", {c.working}));
  if (c.waiting >= 1) pieces.push_back(L("%lld waiting", {c.waiting}));
  if (c.done >= 1) pieces.push_back(L("%lld done", {c.done}));
  if (c.failed >= 1) pieces.push_back(L("%lld didn't finish", {c.failed}));
  return joined(pieces, " · ");
}

std::string line(const ConductorRun::Part& part) {
  if (part.state == "waiting") {
    // Tested before the plain wait, or a part held up by one that didn't finish would look as if
    // it could still start.
    if (part.blocked) return L("Waits for part %@, which didn't finish", {numbers(part.waitsFor)});
    if (part.waitsFor.empty()) return L("Starting…");
    return L("Waits for part %@", {numbers(part.waitsFor)});
  }
  // The clash is between the parts this one builds on, hence after and not waitsFor. A missing
  // file list counts as an empty one.
  if (part.state == "held")
    return L("Parts %@ changed the same lines in %@",
             {numbers(part.after), joined(part.conflict.value_or(std::vector<std::string>{}), ", ")});
  // The other states, and any unknown one, show the service's own line.
  return CoreWords::say(part.line);
}

std::optional<std::string> together(const ConductorRun::Project& project) {
  if (!project.together) return std::nullopt;
  const auto& together = *project.together;
  // The conflict's presence decides the phrase; the state word is not consulted.
  if (together.conflict)
    return L("Parts %@ changed the same lines in %@. Nothing was merged.",
             {numbers(together.conflict->parts), joined(together.conflict->files, ", ")});
  return L("Brought together on %@ · %lld files", {together.branch, together.files});
}

std::string tag(const ConductorMark& mark) { return L("Part %lld of %lld", {mark.part, mark.of}); }

}  // namespace ConductorWords
}  // namespace VornShared
