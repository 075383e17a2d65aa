/*
 * Filters out overlaps that were already announced and builds the sentences shown about the rest.
 * The filter changes the watch it is called on, so a caller working on a copy must store that copy
 * back or the same overlaps come up again. The lookups by agent name give one agent's side of an
 * overlap, and the card text uses them to name the opposite agent.
 */
#include "vornkit/agents/overlap_watch.h"

#include "vornshared/words/localized.h"

namespace VornKit {

using VornShared::L;
using VornShared::Overlap;

// With "a" in told, the ids a, b, c give b and c, and told then holds all three.
std::vector<Overlap> OverlapWatch::newly(const std::vector<Overlap>& overlaps) {
  std::vector<Overlap> out;
  for (const auto& overlap : overlaps)
    if (!told.contains(overlap.id)) out.push_back(overlap);
  // Ids added after the pass, so an id listed twice in one reply comes twice.
  for (const auto& overlap : out) told.insert(overlap.id);
  return out;
}

std::string other(const Overlap& overlap, const std::string& name) {
  for (const auto& agent : overlap.agents)
    if (agent != name) return agent;
  // Reached when the list is empty or holds nothing but this name, so callers always have a name
  // to show.
  return name;
}

std::optional<std::string> words(const Overlap& overlap, const std::string& name) {
  for (const auto& wait : overlap.wait)
    if (wait.agent == name) return wait.words;
  return std::nullopt;
}

namespace OverlapWords {

std::string line(const Overlap& overlap) {
  // front() and back() are undefined on an empty list, hence the test. Of three agents a, b, c the
  // line names a and c.
  std::string first = overlap.agents.empty() ? "" : overlap.agents.front();
  std::string last = overlap.agents.empty() ? "" : overlap.agents.back();
  if (overlap.files.size() == 1) return L("%@ and %@ are both editing %@", {first, last, overlap.files.front().name});
  return L("%@ and %@ are both editing %lld files", {first, last, static_cast<std::int64_t>(overlap.files.size())});
}

std::string paths(const Overlap& overlap) {
  std::vector<std::string> all;
  for (const auto& file : overlap.files) all.push_back(file.path);
  return VornShared::joined(all, ", ");
}

std::string tag(const std::string& name) { return L("Same file as %@", {name}); }

std::string card(const Overlap& overlap, const std::string& name) {
  auto them = other(overlap, name);
  if (overlap.files.size() == 1) return L("%@ is editing %@ too", {them, overlap.files.front().name});
  return L("%@ is editing these %lld files too", {them, static_cast<std::int64_t>(overlap.files.size())});
}

std::string open(const std::string& name) { return L("Open %@", {name}); }
std::string askToWait(const std::string& name) { return L("Ask %@ to wait", {name}); }
std::string asked(const std::string& name) { return L("Asked %@ to wait", {name}); }
std::string sendTo(const std::string& name) { return L("Send to %@", {name}); }

const std::string& hide() {
  // Initialised once and kept until the program ends, so the returned reference stays valid.
  static const std::string text = L("Hide this warning");
  return text;
}

}  // namespace OverlapWords
}  // namespace VornKit
