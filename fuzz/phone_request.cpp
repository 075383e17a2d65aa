// What reaches vorn-phone's page: the input is a request head up to its
// blank line and, after a NUL, a form body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "phone_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto split = input.find('\0');
  (void)VornPhone::decodeHead(input.substr(0, split));
  if (split != std::string_view::npos) (void)VornPhone::decodeForm(input.substr(split + 1));
  (void)VornPhone::loopbackHost(input.substr(0, split), 8080);
  return 0;
}
