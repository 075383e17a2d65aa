#include "opencode/opencode.h"

#include "question/parse.h"
#include "text/text.h"
#include "text/ansi.h"
#include "vibe_names/vibe_names.h"

namespace opencode {

std::string move_name(std::string_view name, std::string_view session_id) {
  if (vibe::usable_name(name)) return std::string(name);
  const std::size_t chars = text::chars(session_id);
  std::string_view tail = session_id;
  for (std::size_t skip = chars > 8 ? chars - 8 : 0; skip > 0; --skip) tail.remove_prefix(text::first(tail)->size);
  return "opencode-" + text::ascii_lower(tail);
}

StartState start_state(std::string_view screen) {
  if (question::parse_with(question::Agent::opencode, screen)) return StartState::asking;
  const std::string plain = text::strip_ansi(screen);
  for (std::string_view line : text::lines(plain))
    if (line.find("ctrl+p commands") != std::string_view::npos) return StartState::ready;
  return StartState::starting;
}

}  // namespace opencode
