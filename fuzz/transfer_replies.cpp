// The transfer service's replies: slots (of transfers and of objects),
// their parts' check, and a refusal's words. The first two bytes are the
// status of a refusing reply.
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "transfer/service/service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned status = 400 + (data[0] << 8 | data[1]) % 200;
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto value = json::parse(text, json::Duplicates::last_wins);
  if (!value) return 0;
  (void)transfer::service::service_refusal(status, *value);
  if (auto slots = transfer::service::slots_of(*value))
    (void)transfer::service::check_parts(*slots, slots->size.value_or(0));
  (void)transfer::service::object_slots(*value);
  return 0;
}
