#include <cstdlib>
#include <system_error>

#include "session/files.h"

#include "files/files.h"

namespace session::files {

std::optional<std::string> read(const std::filesystem::path& path, std::uintmax_t limit) {
  return ::files::read(path, static_cast<std::size_t>(limit));
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home() {
  if (const char* value = std::getenv("HOME")) return std::filesystem::path(value);
  if (const char* value = std::getenv("USERPROFILE")) return std::filesystem::path(value);
  return std::nullopt;
}

bool hex_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-')) return false;
  return true;
}

}  // namespace session::files
