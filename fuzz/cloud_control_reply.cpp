// An answer of the cloud-control service: its status (the first two bytes)
// and its body, read as the control client reads every answer.
#include <cstdint>
#include <string_view>

#include "cloud/control/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned status = (data[0] << 8 | data[1]) % 600;
  auto answer = cloud::control::answer_of(status, std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  if (!answer) (void)answer.error().text();
  return 0;
}
