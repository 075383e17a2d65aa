// The agent kinds the service drives, in one list: the word the service
// names a kind by, the name the person reads, who makes it and the account
// one signs in to. A kind is read from its word here (fromRawValue) and
// nowhere else. Constant values, callable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "vornshared/codable/enum_words.h"

namespace VornShared {

enum class KnownKind { claude, codex, vibe, opencode, grok };

struct KindFacts {
  KnownKind kind;
  std::string_view word;  // as the service sends it
  std::string_view name;
  std::string_view maker;
  std::string_view account;
};

// In the order the app lists them.
inline constexpr std::array<KindFacts, 5> knownKinds{{
    {KnownKind::claude, "claude", "Claude Code", "Anthropic", "Claude"},
    {KnownKind::codex, "codex", "Codex", "OpenAI", "ChatGPT"},
    {KnownKind::vibe, "vibe", "Mistral Vibe", "Mistral AI", "Mistral"},
    {KnownKind::opencode, "opencode", "OpenCode", "OpenCode", "OpenCode"},
    {KnownKind::grok, "grok", "Grok", "xAI", "Grok"},
}};

constexpr auto json_enum(const KnownKind*) {
  json::Words<KnownKind, knownKinds.size()> out{};
  for (std::size_t i = 0; i < knownKinds.size(); ++i) out.list[i] = {knownKinds[i].word, knownKinds[i].kind};
  return out;
}

// The kind a word names, Claude Code for any other word (what an agent of
// an unknown kind is taken for).
constexpr KnownKind kindOrClaude(std::string_view word) {
  return fromRawValue<KnownKind>(word).value_or(KnownKind::claude);
}

constexpr const KindFacts& kindFacts(KnownKind kind) { return knownKinds[static_cast<std::size_t>(kind)]; }
static_assert([] {
  for (std::size_t i = 0; i < knownKinds.size(); ++i)
    if (static_cast<std::size_t>(knownKinds[i].kind) != i) return false;
  return true;
}());

}  // namespace VornShared
