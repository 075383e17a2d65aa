#include "agent_api/agent_api.h"

#include <cstdlib>
#include <filesystem>

#include "common/profile.h"
#include "common/socket_path.h"
#include "common/utf8.h"

namespace agent_api {

std::expected<std::string, std::string> socket_path() {
  const char* own = std::getenv("VORN_AGENT_SOCKET");
  if (own != nullptr && *own != '\0') return utf8::lossy(own);
  auto app = socket_path::app();
  if (!app) return app;
  return (std::filesystem::path(*app).parent_path() / ("wendle-agents" + profile::suffix() + ".sock")).string();
}

}  // namespace agent_api
