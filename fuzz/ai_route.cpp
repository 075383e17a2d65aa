// The AI service's route reply: any bytes are read or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "router_ask/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  static const std::vector<router::AgentView> agents = {{"ada", std::nullopt, "claude", "/tmp/a", "idle"}};
  (void)router::read_route(*reply, agents);
  return 0;
}
