#include "talk/talk.h"

#include <cstdlib>

#include "common/profile.h"

namespace talk {

std::filesystem::path dir() {
  std::string suffix = profile::suffix();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return std::filesystem::path(config) / ("wendle" + suffix);
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home != nullptr ? home : ".";
  return base / "Library" / "Application Support" / ("Vorn" + suffix);
}

void to_json(nlohmann::json& out, const Message& message) { out = {{"from", {{"name", message.from}}}}; }

Talk Talk::open(const std::filesystem::path&) { return {}; }

std::vector<Message> Talk::waiting() const { return {}; }
std::vector<Thread> Talk::untold_changes() const { return {}; }
std::string Talk::line(const Thread&) const { return {}; }
nlohmann::json Talk::active(std::uint64_t) const { return nlohmann::json::array(); }

namespace {
const char* const kNotBuilt = "Agents can't talk to each other in this version of Vorn yet.";
}

std::expected<Asked, std::string> Talk::ask_for_user(const AgentRef&, const AgentRef&, const std::string&,
                                                     std::uint64_t) {
  return std::unexpected(kNotBuilt);
}

std::expected<void, std::string> Talk::decide_from(std::uint64_t, const Decision&, const std::string&, std::uint64_t) {
  return std::unexpected(kNotBuilt);
}

Tokens Tokens::load(const std::filesystem::path&) { return {}; }

void deliver_forever(locks::Shared<Talk>, locks::Shared<inbox::Inbox>, service::Flockets) {}

}  // namespace talk
