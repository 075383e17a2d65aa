// The machine record the control service hands the Mac: its recent aways
// read, and its `pairing` invitation opened with a fixed vault and its
// pairing link's parameters read, as the client's loop does before it
// asks the relay anything.
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/json/read.h"
#include "cloud/client/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const cloud::store::Vault vault{1, "ZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGQ=", std::nullopt};
  auto record = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  client.known.lock()->machine = *record;
  (void)client.recent_aways();
  auto pairing = record->is_object() && record->contains("pairing") ? (*record)["pairing"] : nlohmann::json();
  auto link = cloud::client::invite_text(vault, pairing);
  if (!link) return 0;
  for (auto name : {"room", "otc", "mac", "exp", "relay"}) (void)cloud::client::field(*link, name);
  (void)cloud::client::relay_of(*link);
  return 0;
}
