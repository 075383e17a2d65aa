/*
 * Turns words into kinds by a linear search of one constant list, and kinds into words by direct
 * indexing, so the order of that list must match the enum's values.
 */
#include "agent_kind/agent_kind.h"

#include <algorithm>

namespace agent_kind {

// word() and name() index the list by the kind.
static_assert(std::ranges::all_of(kinds, [](const Facts& f) { return &f - kinds.data() == static_cast<int>(f.kind); }));

std::optional<Kind> parse(std::string_view word) {
  auto found = std::ranges::find(kinds, word, &Facts::word);
  if (found == kinds.end()) return std::nullopt;
  return found->kind;
}

Kind parse_or_claude(std::string_view word) { return parse(word).value_or(Kind::claude); }

// The parameter hides the list of the same name, so the search covers the caller's kinds; an
// unknown word matches none of them.
bool is(std::string_view word, std::initializer_list<Kind> kinds) {
  auto kind = parse(word);
  return kind && std::ranges::find(kinds, *kind) != kinds.end();
}

std::string_view word(Kind kind) { return kinds[static_cast<std::size_t>(kind)].word; }

std::string_view name(Kind kind) { return kinds[static_cast<std::size_t>(kind)].name; }

}  // namespace agent_kind
