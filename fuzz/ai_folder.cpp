// The AI service's folder reply: any bytes are read or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "router_ask/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  static const std::vector<router::Folder> folders = {{"/tmp/shop", "a project"}, {"/home/me/x", "this"}};
  (void)router::read_folder(*reply, folders);
  return 0;
}
