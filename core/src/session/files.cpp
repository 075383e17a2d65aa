/*
 * Passes file reads and environment lookups on to the base helpers, and checks the ids that become
 * part of a path.
 */
#include <system_error>

#include "session/files.h"

#include "base/files/files.h"

namespace session::files {

std::optional<std::string> read(const std::filesystem::path& path, std::uintmax_t limit) {
  return ::files::read(path, static_cast<std::size_t>(limit));
}

std::optional<std::string> env(const char* name, const ::env::Env& env) { return env.value(name); }

// Neither a dot nor a slash passes, so an accepted id stays a single folder name.
bool hex_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-')) return false;
  return true;
}

}  // namespace session::files
