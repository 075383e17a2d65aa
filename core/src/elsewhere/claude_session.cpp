/*
 * Turns the text of one session file into a record, and tells from the record whether its session
 * is taken and what name may be shown for it.
 */
#include "elsewhere/claude_session.h"

#include "text/text.h"

namespace elsewhere {

std::expected<ClaudeSession, std::string> read_claude_session(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::refuse);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected(json::invalid_type(*value, "struct ClaudeSession"));
  return json::decode<ClaudeSession>(*value);
}

bool interactive(const ClaudeSession& session) { return !session.kind || *session.kind == "interactive"; }

std::optional<std::string> shown_name(const ClaudeSession& session) {
  if (!session.name) return std::nullopt;
  if (session.nameSource && *session.nameSource != "user" && *session.nameSource != "peer") return std::nullopt;
  // Trimmed before the cut, so blanks in front use up none of the 80 characters; a name of blanks
  // alone ends as none.
  const std::string_view name = text::first_chars(text::trim(*session.name), 80);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace elsewhere
