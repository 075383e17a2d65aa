#include "talk/talk.h"

#include <cstdlib>

#include "profile.h"

namespace talk {

std::filesystem::path dir() {
  std::string suffix = profile::suffix();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return std::filesystem::path(config) / ("wendle" + suffix);
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home != nullptr ? home : ".";
  return base / "Library" / "Application Support" / ("Vorn" + suffix);
}

Talk Talk::open(const std::filesystem::path&) { return {}; }

Tokens Tokens::load(const std::filesystem::path&) { return {}; }

void deliver_forever(locks::Shared<Talk>, locks::Shared<inbox::Inbox>, service::Flockets) {}

}  // namespace talk
