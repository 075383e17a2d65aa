// The Mac room's saved state as the secret store hands it back (damaged,
// older or written by hand): read, and when it reads, written and read
// back to the same state.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornshared/room/mac_room_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto state = VornShared::MacRoomState::read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!state) return 0;
  if (VornShared::MacRoomState::read(state->json()) != *state) std::abort();
  return 0;
}
