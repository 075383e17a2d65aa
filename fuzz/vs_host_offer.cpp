// A host offer as the Mac hands it on (a JSON value from the service's
// reply or a "host_offer" message), opened with a fixed phone key.
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "vornshared/relay/cloud_wire.h"
#include "vornshared/relay/relay_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const hpke::Key phone = hpke::derive_private("host offer fuzz phone");
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  auto value = VornShared::RelayJSON::readKeys(*parsed);
  if (!value) return 0;
  if (auto offer = VornShared::decode<VornShared::HostOffer>(*value)) (void)offer->open(phone);
  return 0;
}
