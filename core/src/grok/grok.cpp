/*
 * Borrows the naming of vibe::move_name and swaps the first "vibe-" in its result for "grok-".
 */
#include "grok/grok.h"

#include "vibe_names/vibe_names.h"

namespace grok {

std::string move_name(std::string_view name, std::string_view session_id) {
  std::string made = vibe::move_name(name, session_id);
  // An unchanged name is kept even if it contains "vibe-".
  if (made == name) return made;
  if (auto at = made.find("vibe-"); at != std::string::npos) made.replace(at, 5, "grok-");
  return made;
}

}  // namespace grok
