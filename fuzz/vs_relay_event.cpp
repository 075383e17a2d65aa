// The relay's frames on a member's socket as the relay link reads them.
#include <cstdint>
#include <string_view>

#include "vornshared/relay/relay_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)VornShared::RelayEvent::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
