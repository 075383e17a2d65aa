/*
 * Tests a proposed agent name against a fixed pattern and, when it fails, builds a replacement
 * from the session id.
 */
#include "vibe_names/vibe_names.h"

#include <algorithm>

#include "text/text.h"

namespace vibe {

bool usable_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name[0] < 'a' || name[0] > 'z') return false;
  return std::ranges::all_of(
      name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

std::string move_name(std::string_view name, std::string_view session_id) {
  if (usable_name(name)) return std::string(name);
  // "My Agent" with session id "3F2A9C71-04" gives "vibe-3f2a9c71".
  return "vibe-" + text::ascii_lower(text::first_chars(session_id, 8));
}

}  // namespace vibe
