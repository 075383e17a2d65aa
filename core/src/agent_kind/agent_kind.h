// The agent kinds Vorn drives, in one list: the word the pane server, the
// inbox, the requests and the stored files name a kind by, and the name the
// person reads. A kind is read from its word here and nowhere else. Pure
// values, callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace agent_kind {

enum class Kind : std::uint8_t { claude = 0, codex = 1, vibe = 2, opencode = 3, grok = 4 };

struct Facts {
  Kind kind;
  std::string_view word;  // as on the wire and in files
  std::string_view name;  // for the person
};

// In the order the app lists them.
inline constexpr std::array<Facts, 5> kinds{{
    {Kind::claude, "claude", "Claude Code"},
    {Kind::codex, "codex", "Codex"},
    {Kind::vibe, "vibe", "Mistral Vibe"},
    {Kind::opencode, "opencode", "OpenCode"},
    {Kind::grok, "grok", "Grok"},
}};

// The kind a word names exactly; none for any other word.
std::optional<Kind> parse(std::string_view word);
// The kind a word names, Claude Code for any other word (the kind an agent
// whose word Vorn doesn't know is read and started as).
Kind parse_or_claude(std::string_view word);
// Whether the word names one of `kinds`.
bool is(std::string_view word, std::initializer_list<Kind> kinds);
std::string_view word(Kind kind);
std::string_view name(Kind kind);

}  // namespace agent_kind
