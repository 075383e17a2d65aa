/*
 * Edits a split goal in place and judges whether it can start. Parts are plain vector entries
 * whose waits refer to positions, so removing one has to rewrite the waits of the rest. An edit
 * that goes through empties the notes, while one refused for its range or the part limit changes
 * nothing.
 */
#include "vornkit/tasks/conductor_draft.h"

#include "vornkit/helpers/plain_text.h"
#include "vornshared/models/agent_kinds.h"
#include "vornshared/words/localized.h"

#include <algorithm>
#include <set>

namespace VornKit {

using VornShared::L;

ConductorDraft::ConductorDraft(std::string goal, std::string name, std::vector<VornShared::ConductorPlan> parts,
                               std::vector<VornShared::ConductorFolder> folders, std::vector<std::string> kinds,
                               std::optional<std::string> note, bool proposed)
    : goal(std::move(goal)),
      name(std::move(name)),
      parts(std::move(parts)),
      folders(std::move(folders)),
      kinds(std::move(kinds)),
      note(std::move(note)),
      proposed(proposed) {}

ConductorDraft::ConductorDraft(const VornShared::ConductorSplit& split, std::string goal)
    : ConductorDraft(std::move(goal), split.name, split.parts, split.folders, split.kinds, split.note,
                     split.mode == "model") {}

void ConductorDraft::add() {
  // At six parts the call does nothing.
  if (parts.size() >= mostParts) return;
  // The kind and folder are copied out before the vector grows, because growth can move the last
  // part they come from.
  std::string kind = !parts.empty()   ? parts.back().kind
                     : !kinds.empty() ? kinds.front()
                                      : std::string(VornShared::kindFacts(VornShared::KnownKind::claude).word);
  std::string folder = !parts.empty() ? parts.back().folder : !folders.empty() ? folders.front().path : "";
  parts.emplace_back("", std::move(kind), std::move(folder), "", std::vector<std::int64_t>{});
  notes.clear();
}

void ConductorDraft::drop(std::ptrdiff_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= parts.size()) return;
  parts.erase(parts.begin() + index);
  auto number = static_cast<std::int64_t>(index) + 1;
  // The dropped number must go before the higher ones shift. Dropping index 1 removes number 2, so
  // waits of {1, 2, 3} become {1, 3} and then {1, 2}; shifting first would turn 3 into 2 and lose
  // it.
  for (auto& part : parts) {
    std::erase(part.after, number);
    for (auto& n : part.after)
      if (n > number) --n;
  }
  notes.clear();
}

void ConductorDraft::toggleWait(std::ptrdiff_t part, std::ptrdiff_t other) {
  auto count = static_cast<std::ptrdiff_t>(parts.size());
  // A part can't wait for itself, and an index out of range is ignored.
  if (part < 0 || other < 0 || part >= count || other >= count || part == other) return;
  auto& after = parts[static_cast<std::size_t>(part)].after;
  auto number = static_cast<std::int64_t>(other) + 1;
  if (std::find(after.begin(), after.end(), number) != after.end()) {
    std::erase(after, number);
  } else {
    after.push_back(number);
    // Sorting keeps equal sets of waits equal as vectors, whatever order they were ticked in.
    std::sort(after.begin(), after.end());
  }
  notes.clear();
}

std::optional<std::string> ConductorDraft::whyNot() const {
  if (parts.size() < fewestParts) return L("A split needs two parts or more. Add a part, or start it as one task.");
  // The first part with a blank instruction is the one named, counted from 1 as the waits are.
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (PlainText::trimmed(parts[i].instruction).empty())
      return L("Part %lld has no words: say what it should do, or drop it.", {static_cast<long long>(i + 1)});
  return std::nullopt;
}

std::optional<std::string> ConductorDraft::firstBranch() const {
  std::set<std::string> git;
  for (const auto& folder : folders)
    if (folder.git) git.insert(folder.path);
  for (const auto& part : parts)
    if (git.contains(part.folder)) return "vorn/" + name + "-1";
  return std::nullopt;
}

}  // namespace VornKit
