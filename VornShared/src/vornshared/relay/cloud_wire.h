// What a phone gets to reach the cloud machine's own relay room: the Mac
// hands it an offer (the machine's room, key and relay, and a "pair_ok"
// the machine sealed for this phone), which the phone opens into a pairing.
// Also the notice that such a room is gone and the machine's presence as
// the relay reports it.
//
//   auto pairing = offer.open(phonePrivate);   // HostPairing or HostOffer::Failure
#pragma once

#include "common/hpke.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/envelope.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace VornShared {

// Published for the phone app, which applies them to a session paired
// with a cloud machine.
namespace CloudWire {
inline constexpr std::int64_t answerHold = 90;     // seconds an envelope to the machine lives
inline constexpr std::int64_t phoneWaits = 100;    // seconds the phone waits for the machine's ack
inline constexpr std::int64_t requestMost = 2000;  // characters of a task request
inline constexpr std::int64_t hereEvery = 60;      // seconds between "here" messages
}  // namespace CloudWire

struct CloudHost {
  std::string kind;  // "cloud" for the cloud machine
  std::string name;
  std::string room;
  std::string key;    // base64 of the machine's X25519 public key
  std::string relay;  // without a scheme, as in an invite
  bool operator==(const CloudHost&) const = default;
};

struct HostPairing {
  std::string name;
  std::string room;
  hpke::Key hostKey{};
  std::string relay;  // the relay's base URL
  std::string deviceId;
  std::string token;
  std::uint64_t hostSeq = 0;  // the sealed pair_ok's seq: the last one seen from the machine
  bool operator==(const HostPairing&) const = default;
};

struct HostOffer {
  enum class Failure { badOffer, cantOpen };

  CloudHost host;
  Envelope envelope;  // a pair_ok sealed by the machine for one phone

  // Checks the offer before anything is decrypted (badOffer), then opens
  // the envelope in authenticated mode with the host's key (cantOpen).
  // Touches neither the network nor any store.
  std::expected<HostPairing, Failure> open(const hpke::Key& phonePrivate) const;
  bool operator==(const HostOffer&) const = default;
};

struct HostRemoved {
  std::string room;
  bool operator==(const HostRemoved&) const = default;
};

struct HostPresence {
  bool here = false;    // the machine is connected to its room
  bool waking = false;  // it is being woken
  std::optional<std::string> state;
  bool operator==(const HostPresence&) const = default;
};

inline auto json_record(const CloudHost*) {
  using H = CloudHost;
  return json::record("CloudHost", json::required("kind", &H::kind), json::required("name", &H::name),
                      json::required("room", &H::room), json::required("key", &H::key),
                      json::required("relay", &H::relay));
}
inline auto json_record(const HostOffer*) {
  return json::record("HostOffer", json::required("host", &HostOffer::host),
                      json::required("envelope", &HostOffer::envelope));
}
inline auto json_record(const HostRemoved*) {
  return json::record("HostRemoved", json::required("room", &HostRemoved::room));
}

}  // namespace VornShared
