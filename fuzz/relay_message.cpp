// The app side's reading of what arrives through the relay: the bytes as a
// relay message (written back when they read), and as an envelope opened
// in both modes with fixed keys.
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "vornshared/relay/sealing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto message = VornShared::RelayMessage::from(text)) (void)VornShared::RelayMessage::from(message->json());
  auto parsed = json::parse(text, json::Duplicates::refuse);
  if (!parsed) return 0;
  if (auto envelope = VornShared::Envelope::fromValue(*parsed)) {
    static const hpke::Key own = hpke::derive_private("relay fuzz own");
    static const hpke::Key peer = *hpke::public_of(hpke::derive_private("relay fuzz peer"));
    (void)VornShared::Sealing::open(*envelope, own);
    (void)VornShared::Sealing::open(*envelope, own, &peer);
  }
  return 0;
}
