/*
 * Looks a kind up in two small fixed tables, one for symbols and one for names, each with its own
 * answer for a kind it doesn't hold. The tables are separate, so a new kind may need an entry in
 * both.
 */
#include "vornshared/phonekit/kinds.h"

#include "vornshared/words/localized.h"

#include <array>
#include <utility>

namespace VornShared {

std::string AgentIcon::symbol(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> symbols{{
      {"claude", "terminal"},
      {"codex", "chevron.left.forwardslash.chevron.right"},
      {"vibe", "wind"},
      {"opencode", "curlybraces"},
      {"grok", "sparkle"},
      {"task", "checklist"},
      {"request", "bubble.left.and.bubble.right"},
  }};
  for (const auto& [k, name] : symbols)
    if (k == kind) return std::string(name);
  return "cpu";
}

// A kind can have a symbol without a name here: "task" is drawn as a checklist but comes back as
// "task". "request" stays out of the table because its word is localized when asked for.
std::string KindName::of(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> names{{
      {"claude", "Claude Code"},
      {"codex", "Codex"},
      {"vibe", "Mistral Vibe"},
      {"opencode", "OpenCode"},
      {"grok", "Grok"},
  }};
  for (const auto& [k, name] : names)
    if (k == kind) return std::string(name);
  if (kind == "request") return L("talking");
  return std::string(kind);
}

}  // namespace VornShared
