// The phone's reading of a scanned pairing invite: the text as an invite,
// then its relay address and its text written again and read back.
#include <cstdint>
#include <string_view>

#include "vornshared/relay/pairing_invite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto invite = VornShared::PairingInvite::parse(text)) {
    (void)invite->relayURL();
    (void)VornShared::PairingInvite::parse(invite->text());
  }
  (void)VornShared::RelayAddress::of(text);
  return 0;
}
