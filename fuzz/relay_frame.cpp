// What the relay may send a member: a text frame read as JSON and checked
// for `ready`, and the same text as a pairing poll's reply body read for
// its envelope.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/relay/relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto frame = cloud::relay::frame(text);
  if (!frame) return 0;
  (void)cloud::relay::is_ready(*frame);
  for (unsigned status : {200u, 204u, 404u}) (void)cloud::relay::pairing_reply({status, *frame});
  return 0;
}
