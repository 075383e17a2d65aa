/*
 * Turns an offer into a pairing by matching the plain header against the host, then the sealed
 * content against the header.
 */
#include "vornshared/relay/cloud_wire.h"

#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/sealing.h"

#include <algorithm>

namespace VornShared {

std::expected<HostPairing, HostOffer::Failure> HostOffer::open(const hpke::Key& phonePrivate) const {
  // The machine takes the Mac's part in its own room, so its envelope must say "mac" too.
  if (host.kind != "cloud" || envelope.room != host.room || envelope.from != "mac")
    return std::unexpected(Failure::badOffer);
  auto hostKey = Sealing::keyOf(host.key);
  if (!hostKey) return std::unexpected(Failure::badOffer);
  auto relay = RelayAddress::of(host.relay);
  if (!relay) return std::unexpected(Failure::badOffer);

  auto message = Sealing::open(envelope, phonePrivate, &*hostKey);
  if (!message) return std::unexpected(Failure::cantOpen);
  const auto* ok = std::get_if<PairOK>(&message->body);
  // The sealed device id must equal the plain address on the envelope.
  if (!ok || ok->deviceId != envelope.to) return std::unexpected(Failure::cantOpen);
  return HostPairing{host.name, host.room, *hostKey, std::move(*relay), ok->deviceId, ok->deviceToken, message->seq};
}

}  // namespace VornShared
