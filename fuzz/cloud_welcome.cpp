// The cloud welcome's stored text as it may be found in the preferences:
// any bytes. What reads writes and reads again as the same welcome, and
// its walk goes on from there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornkit/cloud_kit/cloud_welcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto welcome = VornKit::CloudWelcome::decoded(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!welcome) return 0;
  auto again = VornKit::CloudWelcome::decoded(welcome->encoded());
  if (!again || *again != *welcome) std::abort();
  (void)welcome->pending();
  (void)welcome->step.number();
  welcome->back();
  welcome->forward();
  welcome->noteSent("/tmp/x");
  return 0;
}
