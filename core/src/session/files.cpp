#include <cstdlib>
#include <fstream>
#include <system_error>

#include "session/files.h"

namespace session::files {

std::optional<std::string> read(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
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
