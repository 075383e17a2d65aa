// A pairing request as the Mac room takes it from the relay's mailbox: the
// input is the sealed plaintext (sealed here for the room's fixed key, so
// the reader sees it whole) and, past the first byte, also the envelope
// itself as it arrives; a request that is taken has a name fit to show.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json/read.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/room/pair_intake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const hpke::Key roomKey = hpke::derive_private("fuzz room");
  static const hpke::Key roomPublic = *hpke::public_of(roomKey);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto sealed = VornShared::Sealing::sealBytes(text, "0123456789abcdef0123456789abcdef", "pairing:p", "mac", 600, "id",
                                               roomPublic, nullptr);
  if (sealed) {
    auto taken = VornShared::PairIntake::read(*sealed, roomKey);
    if (taken && VornShared::PairIntake::shownName(taken->request.deviceName) != taken->request.deviceName)
      std::abort();
  }
  if (auto parsed = json::parse(text, json::Duplicates::refuse))
    if (auto arrived = VornShared::Envelope::fromValue(*parsed)) (void)VornShared::PairIntake::read(*arrived, roomKey);
  return 0;
}
