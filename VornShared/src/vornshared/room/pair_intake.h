// A phone's pairing request as the Mac room takes it from the relay's
// pairing mailbox: opened with the room's key, read as a "pair_request",
// its two keys checked, its name made fit to show. Anything else is none,
// and gets no reply.
//
//   if (auto asked = PairIntake::read(envelope, roomKey)) ... asked->request.otc
#pragma once

#include "common/hpke.h"
#include "vornshared/relay/envelope.h"
#include "vornshared/relay/pairing.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

struct PairIntake {
  // A phone's name is shown and kept with at most this many characters.
  static constexpr std::size_t nameMost = 64;

  PairRequest request;  // its device name as shown
  hpke::Key phoneKey{};
  std::string signingKey;  // the P-256 public key, uncompressed SEC1 (65 bytes)

  static std::optional<PairIntake> read(const Envelope& envelope, const hpke::Key& roomKey);
  // Without control characters (a terminal or a log would take them as
  // keys), cut after `nameMost` user-perceived characters.
  static std::string shownName(std::string_view name);
};

}  // namespace VornShared
