#include "agent_api/agent_api.h"

#include <cstdlib>
#include <filesystem>

#include "common/profile.h"
#include "service/socket.h"
#include "common/utf8.h"

namespace agent_api {

std::string socket_path() {
  const char* own = std::getenv("VORN_AGENT_SOCKET");
  if (own != nullptr && *own != '\0') return utf8::lossy(own);
  std::filesystem::path app = service::socket_path();
  return (app.parent_path() / ("wendle-agents" + profile::suffix() + ".sock")).string();
}

std::expected<void, std::string> AgentApi::listen(locks::Shared<talk::Talk>, locks::Shared<talk::Tokens>,
                                                  locks::Shared<inbox::Inbox>) {
  return {};
}

}  // namespace agent_api
